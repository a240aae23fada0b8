#include "transmission/consulta.hpp"

#include <QApplication>
#include <QProgressBar>

#include <cstdio>
#include <cstring>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"
#include "transmission/quadro.hpp"

namespace kv {

namespace {

constexpr auto kTitulo = qnd::latin1(u8"Inicialização");
constexpr auto kVerificando = qnd::latin1(u8"Verificando versão de componentes de validação...");

}  // namespace

std::string montar_registro_consulta(int tentativa) {
    char registro[64];
    std::snprintf(registro, sizeof registro, "205231430;99999;Z;0;0:%d:255.255.255.255:0:0:0", tentativa);
    return registro;
}

// ---------------------------------------------------------------- session

CSessaoConsulta::CSessaoConsulta(CInicializacaoDlg& dlg, const FuncoesCripto& funcoes,
                                 const ConfiguracaoRecepcao& config)
    : CSessaoTentativa(dlg, funcoes, config), dlg_(dlg) {}

bool CSessaoConsulta::MontarCabecalho() {
    const std::string registro = montar_registro_consulta(dlg_.tentativa());
    std::memcpy(quadro_.data(), registro.data(), registro.size());
    pendente_ = registro.size();
    return true;
}

void CSessaoConsulta::EnviarCabecalho() {
    MontarCabecalho();
    deslocamento_ = 0;
    if (EnviarQuadro() < 0) return;
    estado_ = 301;
}

void CSessaoConsulta::TratarResposta(int codigo, const std::string& texto) {
    switch (codigo) {
    case 303:
        EnviarCabecalho();
        break;
    case 401:
        Abortar(1011);
        break;
    case 542: {
        std::time_t t = 0;
        if (!ler_data_hora(texto, t)) {
            // Without its fourteen digits the answer cannot be used, and
            // nothing else will come on this connection.
            definir_erro(std::to_string(kErroProtocolo));
            Abortar(kErroProtocolo);
            break;
        }
        dlg_.respondido(texto);
        Abortar(200);
        break;
    }
    case 543:
        Abortar(1012);
        break;
    default:
        // Anything else, a frame that failed its check included: keep
        // waiting for the answer.
        break;
    }
}

void CSessaoConsulta::Conectado() {
    dlg_.conectado();
}

// ----------------------------------------------------------------- dialog

CInicializacaoDlg::CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                                     QWidget* parent)
    : CDialogoProgresso(kTitulo, kVerificando, parent),
      CTentativasServidor(static_cast<QObject&>(*this)),
      funcoes_(funcoes),
      config_(config) {}

CInicializacaoDlg::~CInicializacaoDlg() {
    sessao_.reset();
}

int CInicializacaoDlg::exec() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    animacao_->Abrir(kClipConsulta);
    progresso_->setRange(0, 100);
    progresso_->setValue(0);
    recomecar();
    ProximaTentativa();
    const int codigo = QDialog::exec();
    animacao_->Parar();
    QApplication::restoreOverrideCursor();
    sessao_.reset();
    return codigo;
}

std::array<std::string, 3> CInicializacaoDlg::EnderecosServidor() const { return config_.consulta; }

int CInicializacaoDlg::ConectarServidor() {
    const std::string* endereco = ProximoEndereco();
    if (endereco == nullptr) return kEnderecosEsgotados;
    sessao_.reset();
    sessao_ = std::make_unique<CSessaoConsulta>(*this, funcoes_, config_);
    IniciarSessao(*sessao_, *endereco, config_.porta);
    return 0;
}

void CInicializacaoDlg::AoEncerrar(int codigo) {
    animacao_->Parar();
    done(codigo);
}

void CInicializacaoDlg::conectado() {
    progresso_->setValue(50);
    update();
}

void CInicializacaoDlg::respondido(const std::string& texto) {
    texto_resposta_ = texto;
    progresso_->setValue(100);
}

ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config) {
    CInicializacaoDlg dlg(funcoes, config);
    ResultadoConsulta r;
    r.codigo = dlg.exec();
    r.texto = dlg.texto_resposta();
    r.erro = dlg.texto_erro();
    return r;
}

}  // namespace kv
