/*
 * Builds the transmission page as a passive view for ControladorEnvio. The constructor gathers the
 * services from the application's environment, creates the controller with this page as its
 * VistaEnvio, lays out the controls and connects user input to the controller. Control then loops:
 * the controller changes its state and calls atualizar, which copies the whole state into the
 * controls with their signals blocked. The wizard's callbacks pass straight on to the controller.
 * Work is deferred with zero-delay timers, and each deferred task checks first that the sheet or
 * page is still the one showing.
 */
#include "client/enviar_page.hpp"

#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "client/rotulo_colorido.hpp"
#include "client/texts.hpp"
#include "client/textos_envio.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/text/fill.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace qnd::client {

namespace {

// Paths are the file system's bytes; the record keeps them as they are.
QString caminho_para_qt(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
// Paths go back to the controller as the file system's bytes, not as Latin-1.
std::string caminho_de_qt(const QString& texto) { return QFile::encodeName(texto).toStdString(); }

// Wraps one widget in an untitled group box with tight margins. The callers then give each box its
// caption.
QGroupBox* grupo_com(QWidget* conteudo, QWidget* pai) {
    auto* g = new QGroupBox(pai);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(6, 2, 6, 4);
    l->addWidget(conteudo);
    return g;
}

// Visibility and check state both come from the controller's state.
void mostrar_caixa(QCheckBox* c, const CaixaMarcacao& estado) {
    c->setVisible(estado.visivel);
    c->setChecked(estado.marcada);
}

}  // namespace

CEnviarDlg::CEnviarDlg(CQuendaloftDlg& folha) : CPaginaAssistente(folha) {
    CQuendaloftApp& app = folha_.app();
    const AmbienteInicio& amb = app.ambiente();
    ServicosEnvio servicos;
    servicos.nucleo = amb.nucleo;
    servicos.transmissao = amb.transmissao;
    servicos.dialogos = amb.dialogos;
    // Volumes are replaced only when the environment supplies them; otherwise ServicosEnvio keeps
    // its own.
    if (amb.volumes) servicos.volumes = amb.volumes;
    VistaEnvio& vista = *this;
    // The controller gets this page through its private VistaEnvio base, so only the controller
    // sees those view methods.
    controlador_ = std::make_unique<ControladorEnvio>(app, std::move(servicos), vista, amb.diretorio_trabalho);

    versao_ = new CRotuloColorido(this);
    autoridade_ = new CRotuloColorido(this);
    ambiente_ = new CRotuloColorido(this);
    // The environment label stays hidden unless tipo_ambiente() is nonzero, below.
    ambiente_->hide();

    rotulo_lista_ = new QLabel(gui::from_latin1(texto::kSelecioneUnidade), this);
    lista_unidades_ = new QComboBox(this);
    lista_unidades_->setMinimumWidth(80);

    grupo_arquivo_ = new QGroupBox(gui::from_latin1(texto::kGrupoArquivo), this);
    edicao_arquivo_ = new QLineEdit(grupo_arquivo_);
    pesquisar_ = new QPushButton(gui::from_latin1(texto::kPesquisar), grupo_arquivo_);
    auto* linha_arquivo = new QHBoxLayout(grupo_arquivo_);
    linha_arquivo->setContentsMargins(6, 2, 6, 4);
    linha_arquivo->addWidget(edicao_arquivo_, 1);
    linha_arquivo->addWidget(pesquisar_);

    grupo_identificacao_ = new QGroupBox(this);
    texto_ni_ = new QLabel(grupo_identificacao_);
    texto_resumo_ = new QLabel(grupo_identificacao_);
    texto_controle_ = new QLabel(grupo_identificacao_);
    edicao_nome_ = new QLineEdit(grupo_identificacao_);
    edicao_nome_->setReadOnly(true);
    edicao_nome_->setFrame(false);
    // Shown only with a name: an empty panel has no lone white field, and
    // the panel keeps its height either way.
    QSizePolicy guarda_lugar = edicao_nome_->sizePolicy();
    // The hidden name field still takes up its space, so the panel does not change height when a
    // name appears.
    guarda_lugar.setRetainSizeWhenHidden(true);
    edicao_nome_->setSizePolicy(guarda_lugar);
    grupo_ni_ = grupo_com(texto_ni_, grupo_identificacao_);
    grupo_resumo_ = grupo_com(texto_resumo_, grupo_identificacao_);
    grupo_controle_ = grupo_com(texto_controle_, grupo_identificacao_);
    grupo_nome_ = grupo_com(edicao_nome_, grupo_identificacao_);
    auto* grade = new QGridLayout(grupo_identificacao_);
    grade->setContentsMargins(6, 2, 6, 4);
    grade->addWidget(grupo_ni_, 0, 0);
    grade->addWidget(grupo_resumo_, 0, 1);
    grade->addWidget(grupo_controle_, 1, 0);
    grade->addWidget(grupo_nome_, 1, 1);
    // Column 1 (summary and name) gets two shares of the extra width and column 0 gets one.
    grade->setColumnStretch(1, 2);
    grade->setColumnStretch(0, 1);

    validar_especial_ = new QCheckBox(gui::from_latin1(texto::kValidarEspecial), this);
    nao_criticar_cadastro_ = new QCheckBox(gui::from_latin1(texto::kNaoCriticarCadastro), this);
    nao_criticar_original_ = new QCheckBox(gui::from_latin1(texto::kNaoCriticarOriginal), this);
    sem_certificado_ = new QCheckBox(gui::from_latin1(texto::kSemCertificado), this);
    assinar_ = new QCheckBox(gui::from_latin1(texto::kAssinar), this);
    status_ = new QLabel(this);
    barra_ = new QProgressBar(this);
    barra_->setTextVisible(false);
    barra_->setFixedHeight(14);

    // The labels of the initialisation.
    const std::string versao = fill_model(texto::kVersaoModelo, {texto::kVersao.view()});
    versao_->setText(gui::from_latin1(versao));
    versao_->DefinirNegrito(true);
    versao_->DefinirTamanho(13);
    if (app.tipo_ambiente() != 0) {
        ambiente_->setText(gui::from_latin1(std::string(texto::texto_ambiente(app.tipo_ambiente())) +
                                            texto::kDataVersao.str()));
        ambiente_->DefinirNegrito(true);
        ambiente_->DefinirTamanho(9);
        ambiente_->DefinirCorPiscar1(QColor(255, 255, 255));
        ambiente_->DefinirCorPiscar2(QColor(0, 0, 0));
        // The label blinks between the white and black set just above.
        ambiente_->Piscar(300);
        ambiente_->show();
    }
    autoridade_->setText(gui::from_latin1(texto::kAutoridade));
    autoridade_->DefinirTamanho(9);
    autoridade_->DefinirNegrito(true);
    autoridade_->DefinirCorTexto(QColor(0, 0, 128));

    auto* topo = new QHBoxLayout;
    topo->addWidget(versao_);
    topo->addStretch(1);
    topo->addWidget(autoridade_);
    auto* linha_lista = new QHBoxLayout;
    linha_lista->addWidget(rotulo_lista_);
    linha_lista->addWidget(lista_unidades_);
    linha_lista->addStretch(1);
    auto* caixas = new QGridLayout;
    caixas->setVerticalSpacing(0);
    caixas->addWidget(validar_especial_, 0, 0);
    caixas->addWidget(nao_criticar_cadastro_, 0, 1);
    caixas->addWidget(nao_criticar_original_, 1, 0);
    caixas->addWidget(sem_certificado_, 1, 1);
    caixas->addWidget(assinar_, 2, 0, 1, 2);
    auto* tudo = new QVBoxLayout(this);
    tudo->setContentsMargins(12, 8, 12, 6);
    tudo->setSpacing(4);
    tudo->addLayout(topo);
    tudo->addWidget(ambiente_, 0, Qt::AlignLeft);
    tudo->addLayout(linha_lista);
    tudo->addWidget(grupo_arquivo_);
    tudo->addWidget(grupo_identificacao_);
    tudo->addLayout(caixas);
    tudo->addStretch(1);
    tudo->addWidget(status_);
    tudo->addWidget(barra_);

    // activated fires only on the user's choice, not on setCurrentIndex, so atualizar's own
    // changes are not sent back.
    connect(lista_unidades_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { controlador_->unidade_escolhida(i); });
    connect(pesquisar_, &QPushButton::clicked, this, [this] { escolher_arquivo(); });
    // textEdited ignores setText, so only typing reaches the controller.
    connect(edicao_arquivo_, &QLineEdit::textEdited, this,
            [this](const QString& t) { controlador_->definir_nome_arquivo(caminho_de_qt(t)); });
    // Each box is paired with its EstadoPaginaEnvio member, and marcar_caixa gets that member
    // pointer to know which box changed.
    const std::pair<QCheckBox*, CaixaMarcacao EstadoPaginaEnvio::*> ligacoes[] = {
        {validar_especial_, &EstadoPaginaEnvio::validar_especial},
        {nao_criticar_cadastro_, &EstadoPaginaEnvio::nao_criticar_cadastro},
        {nao_criticar_original_, &EstadoPaginaEnvio::nao_criticar_original},
        {sem_certificado_, &EstadoPaginaEnvio::sem_certificado},
        {assinar_, &EstadoPaginaEnvio::assinar},
    };
    for (const auto& [c, membro] : ligacoes) {
        // toggled also fires on setChecked; atualizar blocks these signals so its updates do not
        // loop back.
        connect(c, &QCheckBox::toggled, this, [this, m = membro](bool v) { controlador_->marcar_caixa(m, v); });
    }

    // Runs last: atualizar uses every control pointer, so every control must exist before the
    // controller can update the view.
    controlador_->inicializar();
}

CEnviarDlg::~CEnviarDlg() {
    while (cursores_ > 0) cursor_espera(false);
}

// The numbers map to the controls listed in the header; any other number gives nullptr.
QCheckBox* CEnviarDlg::caixa(int id) const {
    switch (id) {
        case 1052: return validar_especial_;
        case 1056: return nao_criticar_cadastro_;
        case 1055: return nao_criticar_original_;
        case 1057: return sem_certificado_;
        case 1026: return assinar_;
        default: return nullptr;
    }
}

QGroupBox* CEnviarDlg::grupo(int id) const {
    switch (id) {
        case 1009: return grupo_controle_;
        case 1010: return grupo_nome_;
        case 1011: return grupo_ni_;
        case 1012: return grupo_resumo_;
        case 1013: return grupo_identificacao_;
        case 1029: return grupo_arquivo_;
        default: return nullptr;
    }
}

QLabel* CEnviarDlg::texto(int id) const {
    switch (id) {
        case 1006: return texto_ni_;
        case 1007: return texto_controle_;
        case 1053: return texto_resumo_;
        case 1017: return status_;
        default: return nullptr;
    }
}

CRotuloColorido* CEnviarDlg::rotulo(int id) const {
    switch (id) {
        case 1005: return ambiente_;
        case 1022: return autoridade_;
        case 1027: return versao_;
        default: return nullptr;
    }
}

void CEnviarDlg::on_set_active() {
    folha_.definir_legenda_botao(CQuendaloftDlg::kVoltar, texto::kVoltar.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::kAjuda, texto::kAjuda.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::kSair, texto::kSair.str());
    // Print mode is any nonzero modo_impressao_; it must be set before activation to change this
    // caption.
    folha_.definir_legenda_botao(CQuendaloftDlg::kAvancar,
                                 modo_impressao_ != 0 ? texto::kImprimir.str() : texto::kEnviar.str());
    // Opened with the sheet (a declaration handed over): the page starts its
    // work once the sheet is on the screen.
    if (!folha_.isVisible()) {
        // Forward stays disabled until the deferred activation has run.
        folha_.botao(CQuendaloftDlg::kAvancar)->setEnabled(false);
        QTimer::singleShot(0, this, [this] {
            // The timer fires after the sheet is shown; activation is skipped if the wizard has
            // left this page (index 1) by then.
            if (folha_.get_active_index() == 1) ativar();
        });
        return;
    }
    ativar();
}

void CEnviarDlg::ativar() { controlador_->ativar(folha_.unidade_inicial(), modo_impressao_); }

void CEnviarDlg::on_kill_active() { controlador_->desativar(); }

void CEnviarDlg::on_wizard_next() { controlador_->enviar(); }

void CEnviarDlg::on_wizard_back() { controlador_->voltar(); }

void CEnviarDlg::on_help() { folha_.app().abrir_ajuda(1000); }

void CEnviarDlg::on_cancel() { controlador_->cancelar(); }

void CEnviarDlg::escolher_arquivo() {
    QFileDialog dialogo(this, gui::from_latin1(texto::kTituloEscolha),
                        caminho_para_qt(controlador_->diretorio_inicial_escolha()));
    // Qt's own dialog is used so the splitter and tree view below can be found by their object
    // names; if a lookup finds nothing, that step is skipped.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setOption(QFileDialog::HideNameFilterDetails);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    // The patterns list both cases of the extensions, so matching does not depend on the file
    // system's case rules.
    dialogo.setNameFilters({gui::from_latin1(texto::kFiltroDeclaracoes) + " (*.DEC *.DCZ *.dec *.dcz)",
                            gui::from_latin1(texto::kFiltroOutros) + " (*)"});
    // Wide enough for the names, and every column as wide as what it shows.
    dialogo.resize(std::max(dialogo.sizeHint().width(), 760), std::max(dialogo.sizeHint().height(), 460));
    if (auto* divisao = dialogo.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        // The places on the left wide enough for a folder's name.
        const int total = dialogo.width();
        // A quarter goes to the places list. For example, 800 wide gives 200 and 600.
        divisao->setSizes({total / 4, total - total / 4});
    }
    if (auto* lista = dialogo.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* cabecalho = lista->header();
        cabecalho->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Every column fits its content except the first, the name, which takes the space left
        // over.
        cabecalho->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // Cancelling, or accepting with nothing selected, leaves the controller untouched.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
    // Only the first selected file is used, since the mode allows one existing file.
    controlador_->arquivo_escolhido(caminho_de_qt(dialogo.selectedFiles().constFirst()));
}

void CEnviarDlg::atualizar() {
    const EstadoPaginaEnvio& e = controlador_->estado();
    // The blockers last until the end of the method, so none of the changes below reach the
    // controller as user input.
    const QSignalBlocker b1(lista_unidades_), b2(edicao_arquivo_), b3(validar_especial_), b4(nao_criticar_cadastro_),
        b5(nao_criticar_original_), b6(sem_certificado_), b7(assinar_);

    rotulo_lista_->setVisible(e.lista_unidades_visivel);
    lista_unidades_->setVisible(e.lista_unidades_visivel);
    lista_unidades_->setEnabled(e.lista_unidades_habilitada);
    QStringList unidades;
    for (const std::string& u : e.unidades) unidades << gui::from_latin1(u);
    QStringList atuais;
    for (int i = 0; i < lista_unidades_->count(); ++i) atuais << lista_unidades_->itemText(i);
    // The list is rebuilt only when its texts differ, so an unchanged list is not cleared and
    // refilled on every update.
    if (atuais != unidades) {
        lista_unidades_->clear();
        lista_unidades_->addItems(unidades);
    }
    // With Qt's QComboBox, an index of -1 shows no selection.
    lista_unidades_->setCurrentIndex(e.selecao_unidade);

    grupo_arquivo_->setVisible(e.grupo_arquivo_visivel);
    grupo_arquivo_->setEnabled(e.grupo_arquivo_visivel);
    const QString nome_arquivo = caminho_para_qt(e.nome_arquivo);
    // The text is written only when it differs, so the cursor does not jump while the user is
    // typing.
    if (edicao_arquivo_->text() != nome_arquivo) edicao_arquivo_->setText(nome_arquivo);

    grupo_identificacao_->setTitle(gui::from_latin1(e.legenda_grupo));
    grupo_ni_->setTitle(gui::from_latin1(e.legenda_identificacao));
    grupo_nome_->setTitle(gui::from_latin1(e.legenda_nome));
    grupo_controle_->setTitle(gui::from_latin1(e.legenda_controle));
    grupo_resumo_->setTitle(gui::from_latin1(e.legenda_resumo));
    texto_ni_->setText(gui::from_latin1(e.ni));
    edicao_nome_->setText(gui::from_latin1(e.nome));
    // A long name shows from its start.
    edicao_nome_->setCursorPosition(0);
    // An empty name hides the field; the reserved space keeps the layout in place.
    edicao_nome_->setVisible(!e.nome.empty());
    texto_controle_->setText(gui::from_latin1(e.controle));
    texto_resumo_->setText(gui::from_latin1(e.resumo));

    mostrar_caixa(validar_especial_, e.validar_especial);
    mostrar_caixa(nao_criticar_cadastro_, e.nao_criticar_cadastro);
    mostrar_caixa(nao_criticar_original_, e.nao_criticar_original);
    mostrar_caixa(sem_certificado_, e.sem_certificado);
    mostrar_caixa(assinar_, e.assinar);
    nao_criticar_original_->setText(gui::from_latin1(e.legenda_nao_criticar_original));

    barra_->setVisible(e.barra_visivel);
    // The range starts one below the minimum, so the minimum position already shows a step. For
    // example, minimum 1 and maximum 10 give 0 to 10.
    barra_->setRange(e.barra_minimo - 1, e.barra_maximo);
    barra_->setValue(e.barra_posicao);
    status_->setVisible(e.status_visivel);
    status_->setText(gui::from_latin1(e.status));

    // The sheet's buttons belong to whichever page is active, so they are set only while this page
    // (index 1) is showing.
    if (folha_.get_active_index() == 1) {
        folha_.botao(CQuendaloftDlg::kVoltar)->setEnabled(e.voltar_habilitado);
        folha_.botao(CQuendaloftDlg::kAvancar)->setEnabled(e.avancar_habilitado);
        // Exit stays disabled while trava_quiosque() holds, whatever the state allows.
        folha_.botao(CQuendaloftDlg::kSair)->setEnabled(e.sair_habilitado && !folha_.app().trava_quiosque());
        folha_.definir_legenda_botao(CQuendaloftDlg::kAvancar, e.legenda_avancar);
    }
    // The exports run modally from here on: the page is laid out and drawn
    // now, without letting the user's input in.
    if (isVisible()) {
        // Pending layout requests are handled first, then repaint draws at once, without waiting
        // for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        repaint();
    }
}

void CEnviarDlg::voltar_inicio() { folha_.set_active_page(0); }

void CEnviarDlg::pressionar_sair() {
    // The click is deferred to the sheet's event loop and skipped if the sheet has been hidden by
    // then.
    QTimer::singleShot(0, &folha_, [f = &folha_] {
        if (f->isVisible()) f->botao(CQuendaloftDlg::kSair)->click();
    });
}

void CEnviarDlg::encerrar_folha(int codigo) { folha_.end_dialog(codigo); }

void CEnviarDlg::cursor_espera(bool ativo) {
    // Each call with true pushes one override cursor and counts it; each false pops one.
    if (ativo) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++cursores_;
    } else if (cursores_ > 0) {
        QApplication::restoreOverrideCursor();
        --cursores_;
    }
}

void CEnviarDlg::esperar(int ms) {
    // The window repaints meanwhile; the user's input waits.
    QElapsedTimer relogio;
    relogio.start();
    // A round handles events for up to 20 ms and then sleeps 10 ms, so the wait can run up to
    // about 30 ms past `ms`. When `ms` is zero or less, nothing runs.
    while (relogio.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}

void CEnviarDlg::reexibir() {
    // Hiding and showing again puts the page back on screen, and it then takes focus.
    hide();
    show();
    setFocus();
}

void CEnviarDlg::focar_avancar() { folha_.botao(CQuendaloftDlg::kAvancar)->setFocus(); }

void CEnviarDlg::agendar_identificacao() {
    // Identification runs from the event loop, and only if the wizard is still on this page.
    QTimer::singleShot(0, this, [this] {
        if (folha_.get_active_index() == 1) controlador_->identificar();
    });
}

// The sheet serves as the owner for dialogs opened from the flow; DialogosQt turns it back into a
// widget through gui::owner_widget.
void* CEnviarDlg::dono() { return &folha_; }

}  // namespace qnd::client
