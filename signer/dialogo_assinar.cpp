/*
 * Runs the signing dialog. Once its event loop starts, a queued call fills the list with the
 * store's entries that pass the root filter. It keeps them in linhas_ in the same order as the
 * rows, so a row index picks the entry to sign or view. Listing and signing run on the GUI thread
 * under a wait cursor, reporting through a status label and a progress bar that are repainted at
 * once. Failures go to texto_erro_ and codigo_resultado_, and the dialog ends with Accepted only
 * after a signature succeeds.
 */
#include "signer/dialogo_assinar.hpp"

#include "platform/gui/prompt.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "signer/assinar_arquivo.hpp"
#include "signer/certificado.hpp"
#include "signer/erros.hpp"
#include "signer/exibir.hpp"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace qnd::signer {

namespace {

using qnd::gui::from_latin1;

// Texts are kept as Latin-1 and turned into QString by from_latin1 only when shown.
constexpr auto kTitulo = qnd::latin1(u8"Assinar Declaração");
constexpr auto kGrupo = qnd::latin1(u8" Selecione o certificado a ser utilizado para assinar a declaração ");
constexpr auto kEmitidoPara = qnd::latin1(u8"Emitido para");
constexpr auto kEmitidoPor = qnd::latin1(u8"Emitido por");
constexpr auto kValidoAte = qnd::latin1(u8"Válido até");
constexpr auto kBotaoExibir = qnd::latin1(u8"&Exibir");
constexpr auto kBotaoAssinar = qnd::latin1(u8"&Assinar");
constexpr auto kBotaoCancelar = qnd::latin1(u8"&Cancelar");
constexpr auto kConstruindo = qnd::latin1(u8"Construindo a lista de certificados disponíveis...");
constexpr auto kValidando = qnd::latin1(u8"Validando certificado selecionado...");
constexpr auto kSemCertificados = qnd::latin1(u8"Não existem certificados instalados neste computador.");
constexpr auto kSemCertificadosIcp =
    qnd::latin1(u8"Não existem certificados da ICP-Brasil instalados neste computador.");
constexpr auto kSelecioneAssinar = qnd::latin1(u8"Selecione um certificado na lista!");
constexpr auto kSelecioneExibir = qnd::latin1(u8"Selecione um certificado na lista.");
constexpr auto kInesperadoComTexto = qnd::latin1(
    u8"Ocorreu um erro inesperado durante a pesquisa dos certificados instalados neste computador.\n(%s)\n\nTente "
    u8"novamente.");
constexpr auto kInesperado = qnd::latin1(
    u8"Ocorreu um erro inesperado durante a pesquisa dos certificados instalados neste computador.\nTente "
    u8"novamente.");

// Result codes read through codigo_resultado(): -1 on cancel, 3 when no row could be offered, 30
// when the store could not be opened and 33 when its authorities could not be loaded;
// confere_filtro and assinar_arquivo may set codes of their own.
constexpr int kCancelado = -1;
constexpr int kSemCertificado = 3;
constexpr int kRepositorioFechado = 30;
constexpr int kListaFalhou = 33;

// Steps the bar while the list is built, whose length is not known ahead:
// past its end it starts again, so the user sees work going on.
void avancar_barra(QProgressBar* barra) {
    // With the range 1..20 set while listing, a value of 20 goes back to 1, and any lower value
    // rises by one.
    barra->setValue(barra->value() >= barra->maximum() ? barra->minimum() : barra->value() + 1);
}

// Latin-1 as typed into UTF-8 as PKCS#12 takes it, without a second copy left
// behind.
void para_utf8(const SecretText& latin1, SecretText& utf8) {
    // Reserving twice the input length means push_back never reallocates, since each input byte
    // yields at most two; a reallocation would leave an unwiped copy of the secret in freed
    // memory.
    std::vector<char> bytes;
    bytes.reserve(latin1.size() * 2);
    for (const char c : latin1.view()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            bytes.push_back(c);
        } else {
            // A Latin-1 byte is the code point of the same value, so it takes two UTF-8 bytes:
            // 0xE9 gives 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
            bytes.push_back(static_cast<char>(0xC0 | (u >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    utf8.assign(std::string_view(bytes.data(), bytes.size()));
    // The scratch buffer is wiped before it is freed; explicit_bzero is used so the write is not
    // dropped as a dead store.
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

// Relays the signing steps to the dialog's label and bar; repaint() draws at once because the work
// runs on the GUI thread and no events are handled until it returns.
class EtapasDoDialogo final : public EtapasAssinatura {
public:
    EtapasDoDialogo(QLabel* situacao, QProgressBar* barra) : situacao_(situacao), barra_(barra) {}
    void situacao(const std::string& texto) override {
        situacao_->setText(from_latin1(texto));
        situacao_->repaint();
    }
    void avancar() override {
        avancar_barra(barra_);
        barra_->repaint();
    }

private:
    QLabel* situacao_;
    QProgressBar* barra_;
};

// The wait cursor for as long as one lives.
class CursorEspera {
public:
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace

CAssinarDlg::CAssinarDlg(QWidget* owner, std::filesystem::path arquivo, int natureza_declarante,
                         std::string ni_contribuinte, FiltroRaiz filtro, std::filesystem::path pasta)
    : QDialog(owner),
      arquivo_(std::move(arquivo)),
      natureza_declarante_(natureza_declarante),
      ni_contribuinte_(std::move(ni_contribuinte)),
      filtro_(std::move(filtro)),
      repositorio_(std::move(pasta)) {
    setObjectName(QStringLiteral("CAssinarDlg"));
    setWindowTitle(from_latin1(kTitulo));
    setModal(true);

    auto* grupo = new QGroupBox(from_latin1(kGrupo), this);
    lista_ = new QTreeWidget(grupo);
    lista_->setObjectName(QStringLiteral("lista"));
    lista_->setColumnCount(3);
    lista_->setHeaderLabels({from_latin1(kEmitidoPara), from_latin1(kEmitidoPor), from_latin1(kValidoAte)});
    lista_->setColumnWidth(0, 270);
    lista_->setColumnWidth(1, 290);
    lista_->setColumnWidth(2, 130);
    lista_->setRootIsDecorated(false);
    lista_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_->setAllColumnsShowFocus(true);
    exibir_ = new QPushButton(from_latin1(kBotaoExibir), grupo);
    exibir_->setObjectName(QStringLiteral("exibir"));
    auto* linha_exibir = new QHBoxLayout;
    linha_exibir->addStretch();
    linha_exibir->addWidget(exibir_);
    auto* dentro = new QVBoxLayout(grupo);
    dentro->addWidget(lista_);
    dentro->addLayout(linha_exibir);

    situacao_ = new QLabel(this);
    situacao_->setObjectName(QStringLiteral("situacao"));
    progresso_ = new QProgressBar(this);
    progresso_->setObjectName(QStringLiteral("progresso"));
    progresso_->setTextVisible(false);
    assinar_ = new QPushButton(from_latin1(kBotaoAssinar), this);
    assinar_->setObjectName(QStringLiteral("assinar"));
    assinar_->setDefault(true);
    cancelar_ = new QPushButton(from_latin1(kBotaoCancelar), this);
    cancelar_->setObjectName(QStringLiteral("cancelar"));
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(assinar_);
    botoes->addWidget(cancelar_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grupo);
    layout->addWidget(situacao_);
    layout->addWidget(progresso_);
    layout->addLayout(botoes);
    resize(740, 360);

    // Label and bar stay hidden and all three buttons disabled until preencher_lista ends, so
    // nothing can be clicked while the list is still being built.
    mostrar_trabalho(false);
    habilitar_botoes(false);
    QObject::connect(assinar_, &QPushButton::clicked, this, [this] { assinar(); });
    QObject::connect(cancelar_, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(exibir_, &QPushButton::clicked, this, [this] { exibir(); });
    // A double click on a row opens the viewer the same way as the Exibir button.
    QObject::connect(lista_, &QTreeWidget::itemDoubleClicked, this, [this] { exibir(); });
    // The list is filled once the dialog's loop runs.
    QMetaObject::invokeMethod(this, [this] { preencher_lista(); }, Qt::QueuedConnection);
}

CAssinarDlg::~CAssinarDlg() = default;

// Esc and the Cancelar button both arrive here, so -1 is set before the dialog closes; paths that
// call done() directly keep whatever code they set.
void CAssinarDlg::reject() {
    codigo_resultado_ = kCancelado;
    done(QDialog::Rejected);
}

void CAssinarDlg::mostrar_trabalho(bool visivel) {
    situacao_->setVisible(visivel);
    progresso_->setVisible(visivel);
}

void CAssinarDlg::habilitar_botoes(bool sim) {
    assinar_->setEnabled(sim);
    cancelar_->setEnabled(sim);
    exibir_->setEnabled(sim);
}

void CAssinarDlg::avisar(const std::string& texto) {
    Prompt p;
    p.caption = "Quendaloft";
    p.text = texto;
    p.icon = Icon::Error;
    p.owner = this;
    (void)ask(p);
}

bool CAssinarDlg::pedir_senha(const std::string& texto, SecretText& senha) {
    SecretPrompt p;
    p.caption = "Quendaloft";
    p.text = texto;
    p.owner = this;
    SecretText digitada;
    // False when the user dismisses the prompt; otherwise the Latin-1 text typed is converted into
    // senha as UTF-8.
    if (!ask_secret(p, digitada)) return false;
    para_utf8(digitada, senha);
    return true;
}

// Row index of the selected item, or -1 if none; with single selection the first selected item is
// the only one, and the index addresses linhas_ directly.
int CAssinarDlg::linha_escolhida() const {
    const QList<QTreeWidgetItem*> escolhidas = lista_->selectedItems();
    if (escolhidas.isEmpty()) return -1;
    return lista_->indexOfTopLevelItem(escolhidas.front());
}

void CAssinarDlg::preencher_lista() {
    {
        // The wait cursor lives only in this block, so it is gone before the dialog may close
        // below.
        const CursorEspera espera;
        texto_erro_.clear();
        const PedirSenha pedir = [this](const std::string& texto, SecretText& senha) { return pedir_senha(texto, senha); };
        try {
            if (!repositorio_.acessivel()) {
                // The text is built from errno as acessivel() left it, read before any other call.
                texto_erro_ = texto_erro_plataforma(static_cast<std::uint32_t>(errno), std::strerror(errno));
                codigo_resultado_ = kRepositorioFechado;
            } else {
                std::vector<EntradaRepositorio> entradas = repositorio_.listar(pedir);
                if (entradas.empty()) {
                    texto_erro_ = kSemCertificados.str();
                    codigo_resultado_ = kSemCertificado;
                } else {
                    progresso_->setRange(1, 20);
                    progresso_->setValue(1);
                    situacao_->setText(from_latin1(kConstruindo));
                    mostrar_trabalho(true);
                    // The authorities are kept in autoridades_ so the viewer can build chains
                    // later; a null store sets code 33 and makes the loop below stop before its
                    // first entry.
                    autoridades_ = repositorio_.autoridades();
                    X509_STORE* autoridades = autoridades_.get();
                    if (autoridades == nullptr) {
                        texto_erro_ = texto_erro_openssl({});
                        codigo_resultado_ = kListaFalhou;
                    }
                    for (EntradaRepositorio& entrada : entradas) {
                        if (!autoridades) break;
                        avancar_barra(progresso_);
                        int codigo = 0;
                        // Entries failing the filter are skipped; a nonzero code from the filter
                        // replaces the result code, zero keeps the earlier one, and the filter may
                        // write texto_erro_.
                        if (!confere_filtro(entrada.certificado.get(), entrada.outros.get(), autoridades, filtro_,
                                            texto_erro_, codigo)) {
                            if (codigo != 0) codigo_resultado_ = codigo;
                            continue;
                        }
                        const std::string para = nome_titular(entrada.certificado.get());
                        const std::string por = nome_emissor(entrada.certificado.get());
                        // The row is added and the entry moved into linhas_ in the same step,
                        // keeping row i and linhas_[i] the same certificate; entradas is not read
                        // after this loop.
                        auto* item = new QTreeWidgetItem(lista_);
                        item->setText(0, from_latin1(para));
                        item->setText(1, from_latin1(por));
                        item->setText(2, from_latin1(validade_texto(entrada.certificado.get())));
                        linhas_.push_back(std::move(entrada));
                    }
                }
            }
        } catch (const std::exception& e) {
            // An exception keeps any text already set and otherwise supplies its own, with
            // e.what() filled into the %s.
            if (texto_erro_.empty()) texto_erro_ = fill_model(kInesperadoComTexto.view(), {e.what()});
        } catch (...) {
            if (texto_erro_.empty()) texto_erro_ = kInesperado.str();
        }
        mostrar_trabalho(false);
        habilitar_botoes(true);
    }
    // An empty list ends the dialog with code 3 and the ICP-Brasil text, replacing what the steps
    // above set; done() is called rather than reject(), so the code does not become -1.
    if (linhas_.empty()) {
        texto_erro_ = kSemCertificadosIcp.str();
        codigo_resultado_ = kSemCertificado;
        done(QDialog::Rejected);
    }
}

void CAssinarDlg::assinar() {
    const int linha = linha_escolhida();
    // Nothing chosen: a warning, and the dialog stays as it was.
    if (linha < 0) {
        avisar(kSelecioneAssinar.str());
        return;
    }
    texto_erro_.clear();
    // Buttons stay disabled while signing so no second signature or cancel can start; they come
    // back whatever the outcome.
    habilitar_botoes(false);
    bool assinado = false;
    {
        const CursorEspera espera;
        // Seven steps for the bar while signing; EtapasDoDialogo advances it and a success sets it
        // to the end.
        progresso_->setRange(1, 7);
        progresso_->setValue(1);
        mostrar_trabalho(true);
        EtapasDoDialogo etapas(situacao_, progresso_);
        etapas.situacao(kValidando.str());
        const PedirSenha pedir = [this](const std::string& texto, SecretText& senha) { return pedir_senha(texto, senha); };
        // The chosen row indexes linhas_; assinar_arquivo returns an empty optional on success or
        // the text and code of the failure, and receives identidade_ for the caller to read.
        const auto falha = assinar_arquivo(linhas_[static_cast<std::size_t>(linha)], arquivo_, pedir, etapas, identidade_);
        if (falha) {
            texto_erro_ = falha->texto;
            codigo_resultado_ = falha->codigo;
        } else {
            progresso_->setValue(progresso_->maximum());
            assinado = true;
        }
        mostrar_trabalho(false);
    }
    // The message box comes after the cursor block ends, so the user sees a normal pointer; on
    // failure the dialog stays open for another choice.
    if (!texto_erro_.empty()) avisar(texto_erro_);
    habilitar_botoes(true);
    if (assinado) done(QDialog::Accepted);
}

void CAssinarDlg::exibir() {
    const int linha = linha_escolhida();
    if (linha < 0) {
        lista_->setFocus();
        avisar(kSelecioneExibir.str());
        return;
    }
    try {
        // The viewer gets the stored authorities so it can show the certificate's chain.
        exibir_certificado(linhas_[static_cast<std::size_t>(linha)], autoridades_.get(), this);
    } catch (...) {
        // The viewer's failures are dropped without a message.
    }
}

}  // namespace qnd::signer
