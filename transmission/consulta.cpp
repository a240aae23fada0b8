#include "transmission/consulta.hpp"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"
#include "transmission/quadro.hpp"

namespace kv {

namespace {

constexpr auto kTitulo = qnd::latin1(u8"Inicialização");
constexpr auto kVerificando = qnd::latin1(u8"Verificando versão de componentes de validação...");
constexpr int kProximoEndereco = 1010;
constexpr int kErroProtocolo = 1009;

}  // namespace

std::string montar_registro_consulta(int tentativa) {
    char registro[64];
    std::snprintf(registro, sizeof registro, "205231430;99999;Z;0;0:%d:255.255.255.255:0:0:0", tentativa);
    return registro;
}

// ---------------------------------------------------------------- session

CSessaoConsulta::CSessaoConsulta(CInicializacaoDlg& dlg, const FuncoesCripto& funcoes,
                                 const ConfiguracaoRecepcao& config)
    : CSessaoSocket(funcoes, config), dlg_(dlg) {}

int CSessaoConsulta::Cancelado() {
    return dlg_.cancelado();
}

void CSessaoConsulta::EncerrarSemCrc() {
    dlg_.Encerrar(1500);
}

bool CSessaoConsulta::MontarCabecalho() {
    const std::string registro = montar_registro_consulta(dlg_.tentativa());
    std::memcpy(quadro_, registro.data(), registro.size());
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

void CSessaoConsulta::Reconectar() {
    dlg_.ProximaTentativa();
}

void CSessaoConsulta::Conectado() {
    dlg_.conectado();
}

void CSessaoConsulta::Finalizar(int codigo) {
    dlg_.copiar_erro(erro_);
    if (codigo == kProximoEndereco) {
        dlg_.ProximaTentativa();
    } else {
        dlg_.Encerrar(codigo);
    }
}

// ----------------------------------------------------------------- dialog

CInicializacaoDlg::CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                                     QWidget* parent)
    : CDialogoProgresso(kTitulo, kVerificando, parent), funcoes_(funcoes), config_(config) {}

CInicializacaoDlg::~CInicializacaoDlg() {
    sessao_.reset();
}

int CInicializacaoDlg::exec() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    animacao_->Abrir(kClipConsulta);
    progresso_->setRange(0, 100);
    progresso_->setValue(0);
    tentativas_ = 0;
    ProximaTentativa();
    const int codigo = QDialog::exec();
    animacao_->Parar();
    QApplication::restoreOverrideCursor();
    sessao_.reset();
    return codigo;
}

void CInicializacaoDlg::ProximaTentativa() {
    // From the event loop: the session that asked may be destroyed there.
    QTimer::singleShot(0, this, [this] {
        if (terminado_) return;
        const int r = ConectarServidor();
        if (r != 0) Encerrar(r);
    });
}

int CInicializacaoDlg::ConectarServidor() {
    ++tentativas_;
    if (tentativas_ > 3) return 1005;
    if (tentativas_ == 1) {
        for (int i = 0; i < 3; ++i) {
            const std::string& e = config_.consulta[static_cast<std::size_t>(i)];
            std::memset(enderecos_[i], 0, sizeof enderecos_[i]);
            std::memcpy(enderecos_[i], e.data(), std::min(e.size(), sizeof enderecos_[i] - 1));
        }
    }
    sessao_.reset();
    sessao_ = std::make_unique<CSessaoConsulta>(*this, funcoes_, config_);
    if (!sessao_->Conectar(enderecos_[tentativas_ - 1], config_.porta)) {
        // An address that cannot even be tried counts as a failed attempt.
        copiar_erro(sessao_->texto_erro());
        ProximaTentativa();
    }
    return 0;
}

void CInicializacaoDlg::Encerrar(int codigo) {
    if (terminado_) return;
    terminado_ = true;
    animacao_->Parar();
    done(codigo);
}

void CInicializacaoDlg::copiar_erro(const char* texto) {
    std::memset(erro_, 0, sizeof erro_);
    if (texto != nullptr) std::memcpy(erro_, texto, strnlen(texto, sizeof erro_ - 1));
}

void CInicializacaoDlg::conectado() {
    progresso_->setValue(50);
    update();
}

void CInicializacaoDlg::respondido(const std::string& texto) {
    texto_resposta = texto;
    progresso_->setValue(100);
}

void CInicializacaoDlg::Cancelar() {
    cancelado_ = 1;
    copiar_erro("1004");
    Encerrar(1004);
}

ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config) {
    CInicializacaoDlg dlg(funcoes, config);
    ResultadoConsulta r;
    r.codigo = dlg.exec();
    r.texto = dlg.texto_resposta;
    r.erro = dlg.texto_erro();
    return r;
}

}  // namespace kv
