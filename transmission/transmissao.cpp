#include "transmission/transmissao.hpp"
#include "platform/gui/qt_text.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"
#include "transmission/cabecalho.hpp"
#include "transmission/respostas.hpp"

namespace kv {

namespace {

constexpr auto kTitulo = qnd::latin1(u8"Transmissão da Declaração");
constexpr auto kConectando = qnd::latin1(u8"Conectando-se à Tolmira Vovarur");
constexpr auto kConectado = qnd::latin1(u8"Conectado à Tolmira Vovarur");
constexpr auto kTotalTransmitido = qnd::latin1(u8"Total Transmitido");
constexpr auto kCancelar = qnd::latin1(u8"&Cancelar");
constexpr auto kAutoridade = qnd::latin1(u8"Tolmira Vovarur");

constexpr long kArquivoGrande = 20000000;
constexpr int kTicksLimite = 7;
// The upload's piece: 32 frame lengths, read, enciphered and sent at once.
constexpr std::size_t kBlocoEnvio = 32 * kTamanhoQuadro;
// Pieces sent per write notification before the dialog's events get a turn (1 MiB).
constexpr int kBlocosPorVez = 16;
// The upload bar repaints at once (QProgressBar::setValue paints before it
// returns), which costs as much as enciphering a few hundred kilobytes: it
// shows the count at most this often, and the last count within this time.
constexpr std::chrono::milliseconds kPausaBarra{40};

}  // namespace

// ---------------------------------------------------------------- session

CSessaoTransmissao::CSessaoTransmissao(CTransmissaoDlg& dlg, const FuncoesCripto& funcoes,
                                       const ConfiguracaoRecepcao& config)
    : CSessaoTentativa(dlg, funcoes, config), dlg_(dlg) {}

CSessaoTransmissao::~CSessaoTransmissao() {
    if (bloco_) OPENSSL_cleanse(bloco_.get(), kBlocoEnvio);
}

bool CSessaoTransmissao::MontarCabecalho() {
    const PedidoTransmissao& p = dlg_.pedido();
    DadosCabecalho d;
    d.remetente = p.remetente;
    d.tipo_declaracao = p.tipo_declaracao;
    d.origem = p.origem;
    d.argumento7 = p.argumento7;
    d.servidor_fixo = p.servidor_fixo;
    d.tentativa = dlg_.tentativa();
    d.endereco_local = p.endereco_local;
    d.tamanho_arquivo = dlg_.tamanho_arquivo();
    d.ni_contribuinte = p.ni_contribuinte;
    d.identificacao = p.identificacao;
    const auto registro = montar_registro_cabecalho(d);
    if (!registro) return false;
    std::memcpy(quadro_.data(), registro->data(), registro->size());
    pendente_ = registro->size();
    return true;
}

void CSessaoTransmissao::EnviarCabecalho() {
    if (!MontarCabecalho()) {
        // A record that does not fit one frame cannot be framed.
        EncerrarSemCrc();
        return;
    }
    deslocamento_ = 0;
    if (EnviarQuadro() < 0) return;
    estado_ = kEsperaArquivo;
}

void CSessaoTransmissao::TratarResposta(int codigo, const std::string& texto) {
    const Decisao d = decidir_resposta(codigo, estado_, enviando_);
    if (d.parar_timer) dlg_.PararTimer();
    switch (d.destino) {
    case Destino::TextoErro: definir_erro(texto); break;
    case Destino::TextoMensagem: dlg_.definir_texto_mensagem(texto); break;
    case Destino::TextoRecibo: dlg_.definir_texto_recibo(texto); break;
    case Destino::Nenhum: break;
    }
    switch (d.acao) {
    case Acao::EnviarCabecalho: EnviarCabecalho(); break;
    case Acao::EnviarArquivo: EnviarArquivo(); break;
    case Acao::Abortar: Abortar(d.resultado); break;
    }
}

void CSessaoTransmissao::Reconectar() {
    // A reply timer started by this connection's last block would otherwise
    // run on into the next attempt's upload.
    dlg_.PararTimer();
    dlg_.definir_status(qnd::gui::from_latin1(kConectando));
    dlg_.barra_conexao()->setValue(dlg_.tentativa());
    CSessaoTentativa::Reconectar();
}

void CSessaoTransmissao::Conectado() {
    arquivo_ = std::fopen(caminho_.c_str(), "rb");
    if (arquivo_ == nullptr) {
        Abortar(1002);
        return;
    }
    dlg_.definir_status(qnd::gui::from_latin1(kConectado));
    std::fseek(arquivo_, 0, SEEK_END);
    dlg_.definir_tamanho_arquivo(std::ftell(arquivo_));
    std::fseek(arquivo_, 0, SEEK_SET);
    dlg_.conexao_completa();
}

void CSessaoTransmissao::FecharArquivo() {
    if (arquivo_ != nullptr) {
        std::fclose(arquivo_);
        arquivo_ = nullptr;
        cripto_.FinalizarRc4(kEnvio);
    }
    enviando_ = false;
}

void CSessaoTransmissao::EnviarArquivo() {
    if (arquivo_ == nullptr) {
        Abortar(1002);
        return;
    }
    dlg_.iniciar_envio(dlg_.tamanho_arquivo());
    if (!bloco_) bloco_ = std::make_unique<unsigned char[]>(kBlocoEnvio);
    // One key stream for the whole file.
    if (cripto_.IniciarRc4(kEnvio) != 0) {
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return;
    }
    enviando_ = true;
    ContinuarEnvio();
}

void CSessaoTransmissao::EscritaLivre() {
    if (enviando_) ContinuarEnvio();
}

void CSessaoTransmissao::ContinuarEnvio() {
    int blocos = 0;
    int kilobytes = 0;
    // The bar is moved once per batch: moving it per block repaints it per block.
    struct Progresso {
        CTransmissaoDlg& dlg;
        int& kb;
        ~Progresso() {
            if (kb > 0) dlg.avancar_envio(kb);
        }
    } progresso{dlg_, kilobytes};
    while (enviando_ && !encerrada()) {
        if (pendente_ == 0) {
            // The last block is in the socket: from here on the server's
            // receipt is what the session waits for, even if it comes
            // before this function returns to the event loop.
            if (fim_arquivo_) {
                enviando_ = false;
                kilobytes = 0;
                cripto_.FinalizarRc4(kEnvio);
                parar_vigia();
                dlg_.IniciarTimer();
                estado_ = kEsperaRecibo;
                dlg_.concluir_envio();
                return;
            }
            if (blocos >= kBlocosPorVez) {
                // Let the dialog breathe; the write notification resumes.
                aguardar_escrita(true);
                return;
            }
            const std::size_t lidos = std::fread(bloco_.get(), 1, kBlocoEnvio, arquivo_);
            if (std::ferror(arquivo_)) {
                definir_erro("1002");
                Abortar(1002);
                return;
            }
            // A short piece is the file's last; a file that ends on a piece's
            // end is found ended by the next read, which gives nothing.
            if (lidos < kBlocoEnvio) fim_arquivo_ = true;
            if (lidos == 0) continue;
            // A piece whose encipherment failed never leaves: it would go in the clear.
            if (cripto_.CifrarRc4(kEnvio, bloco_.get(), bloco_.get(), static_cast<std::uint32_t>(lidos)) != 1) {
                OPENSSL_cleanse(bloco_.get(), kBlocoEnvio);
                definir_erro(std::to_string(kErroProtocolo));
                Abortar(kErroProtocolo);
                return;
            }
            origem_envio_ = bloco_.get();
            pendente_ = lidos;
            deslocamento_ = 0;
            kilobytes += static_cast<int>(lidos / 1024);
            ++blocos;
        }
        if (EnviarPendente() < 0) return;
        if (pendente_ > 0) {
            aguardar_escrita(true);
            return;
        }
    }
}

void CSessaoTransmissao::Finalizar(int codigo) {
    dlg_.PararTimer();
    CSessaoTentativa::Finalizar(codigo);
}

// ----------------------------------------------------------------- dialog

CTransmissaoDlg::CTransmissaoDlg(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                 const ConfiguracaoRecepcao& config, QWidget* parent)
    : QDialog(parent),
      CTentativasServidor(static_cast<QObject&>(*this)),
      pedido_(pedido),
      funcoes_(funcoes),
      config_(config) {
    setWindowTitle(qnd::gui::from_latin1(kTitulo));
    const char primeiro = pedido_.origem.empty() ? '\0' : pedido_.origem[0];
    centralizado_ = primeiro == '\0' || std::strchr("ABRU", primeiro) != nullptr;

    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    auto* autoridade = new QLabel(qnd::gui::from_latin1(kAutoridade), this);
    QFont negrito = autoridade->font();
    negrito.setBold(true);
    autoridade->setFont(negrito);
    animacao_ = new CAnimacao(this);
    status_ = new QLabel(qnd::gui::from_latin1(kConectando), this);
    conexao_ = new QProgressBar(this);
    conexao_->setTextVisible(false);
    total_ = new QLabel(qnd::gui::from_latin1(kTotalTransmitido), this);
    envio_ = new QProgressBar(this);
    envio_->setRange(0, 1);
    envio_->setValue(0);
    cancelar_ = new QPushButton(qnd::gui::from_latin1(kCancelar), this);
    cancelar_->setDefault(true);
    QObject::connect(cancelar_, &QPushButton::clicked, this, [this] { Cancelar(); });

    auto* topo = new QHBoxLayout;
    topo->addWidget(icone);
    topo->addWidget(autoridade, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(cancelar_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(animacao_, 0, Qt::AlignHCenter);
    layout->addWidget(status_);
    layout->addWidget(conexao_);
    layout->addWidget(total_);
    layout->addWidget(envio_);
    layout->addLayout(botoes);

    timer_ = new QTimer(this);
    timer_->setInterval(config_.intervalo_timer);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
    pausa_barra_ = new QTimer(this);
    pausa_barra_->setSingleShot(true);
    pausa_barra_->setInterval(kPausaBarra);
    QObject::connect(pausa_barra_, &QTimer::timeout, this, [this] {
        if (envio_->value() == enviados_kb_) return;
        envio_->setValue(enviados_kb_);
        pausa_barra_->start();
    });
}

CTransmissaoDlg::~CTransmissaoDlg() {
    sessao_.reset();
}

int CTransmissaoDlg::exec() {
    animacao_->Abrir(CAnimacao::kClipConexao);
    total_->setEnabled(false);
    conexao_->setRange(0, 3);
    conexao_->setValue(0);
    PrimeiraTentativa();
    if (antes_de_mostrar_) antes_de_mostrar_();
    if (!centralizado_) setWindowState(windowState() | Qt::WindowMinimized);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int codigo = QDialog::exec();
    QApplication::restoreOverrideCursor();
    animacao_->Parar();
    PararTimer();
    sessao_.reset();
    return codigo;
}

std::array<std::string, 3> CTransmissaoDlg::EnderecosServidor() const {
    // From the entry of the taxpayer number's last digit on (9 without one).
    int digito = 9;
    for (auto it = pedido_.ni_contribuinte.rbegin(); it != pedido_.ni_contribuinte.rend(); ++it) {
        if (*it >= '0' && *it <= '9') {
            digito = *it - '0';
            break;
        }
    }
    std::array<std::string, 3> enderecos;
    for (std::size_t i = 0; i < enderecos.size(); ++i) {
        enderecos[i] = config_.servidores[(static_cast<std::size_t>(digito) + i) % config_.servidores.size()];
    }
    return enderecos;
}

int CTransmissaoDlg::ConectarServidor() {
    const std::string* slot = ProximoEndereco();
    if (slot == nullptr) return kEnderecosEsgotados;
    conexao_->setValue(std::min(tentativa(), conexao_->maximum()));
    std::string endereco = *slot;

    std::FILE* f = std::fopen(pedido_.caminho.c_str(), "rb");
    if (f == nullptr) return 1002;
    std::fseek(f, 0, SEEK_END);
    tamanho_arquivo_ = std::ftell(f);
    std::fclose(f);
    if (tamanho_arquivo_ > kArquivoGrande) {
        endereco = config_.servidor_grande;
    } else if (pedido_.servidor_fixo != 0) {
        endereco = config_.servidor_fixo;
    }

    sessao_.reset();
    sessao_ = std::make_unique<CSessaoTransmissao>(*this, funcoes_, config_);
    sessao_->definir_caminho(pedido_.caminho);
    IniciarSessao(*sessao_, endereco, config_.porta);
    return 0;
}

void CTransmissaoDlg::AoEncerrar(int codigo) {
    PararTimer();
    animacao_->Parar();
    done(codigo);
}

void CTransmissaoDlg::IniciarTimer() {
    ticks_ = 0;
    atividade_tick_ = sessao_ ? sessao_->atividade_par() : AtividadePar{};
    timer_->start();
}

void CTransmissaoDlg::PararTimer() {
    ticks_ = 0;
    timer_->stop();
}

void CTransmissaoDlg::Tick() {
    // The timer starts once the last block is in the socket, while the
    // socket's buffers may still hold megabytes the server has to read: a
    // tick in which the server was still taking them is not silence.
    const AtividadePar atividade = sessao_ ? sessao_->atividade_par() : atividade_tick_;
    if (atividade != atividade_tick_) {
        atividade_tick_ = atividade;
        ticks_ = 0;
        return;
    }
    if (++ticks_ >= kTicksLimite) Encerrar(1001);
}

void CTransmissaoDlg::definir_status(const QString& texto) {
    status_->setText(texto);
}

void CTransmissaoDlg::conexao_completa() {
    conexao_->setValue(conexao_->maximum());
}

void CTransmissaoDlg::iniciar_envio(long tamanho) {
    animacao_->Abrir(CAnimacao::kClipEnvio);
    total_->setEnabled(true);
    envio_->setRange(0, static_cast<int>(std::min<long>(tamanho / 1024, 0x7fffffff)));
    envio_->setValue(0);
    enviados_kb_ = 0;
    pausa_barra_->stop();
}

void CTransmissaoDlg::avancar_envio(int kilobytes) {
    enviados_kb_ = std::min(enviados_kb_ + kilobytes, envio_->maximum());
    if (pausa_barra_->isActive()) return;  // its end shows the count
    envio_->setValue(enviados_kb_);
    pausa_barra_->start();
}

void CTransmissaoDlg::concluir_envio() {
    enviados_kb_ = envio_->maximum();
    pausa_barra_->stop();
    envio_->setValue(envio_->maximum());
}

void CTransmissaoDlg::reject() {
    Cancelar();
}

void CTransmissaoDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    Cancelar();
}

ResultadoTransmissao transmitir(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                const ConfiguracaoRecepcao& config,
                                const std::function<void()>& antes_de_mostrar) {
    CTransmissaoDlg dlg(pedido, funcoes, config);
    dlg.definir_antes_de_mostrar(antes_de_mostrar);
    ResultadoTransmissao r;
    r.codigo = dlg.exec();
    r.recibo = dlg.texto_recibo();
    r.mensagem = dlg.texto_mensagem();
    r.erro = dlg.texto_erro();
    return r;
}

}  // namespace kv
