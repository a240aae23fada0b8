/*
 * Builds the wizard's welcome page and routes its buttons and links. The constructor tries the
 * animation resource and falls back to a still picture if it cannot be used. It then sets the
 * label texts and shows or hides links by the origin letter and the environment type. Next and
 * Back both call avancar, with print mode 0 or 1: it gives the mode to the transmission page,
 * fills the initial drive from Qnd-lft.ini when the sheet has none, and moves to page 1. The link
 * pages use the production host only when the environment type is 0.
 */
#include "client/init_page.hpp"
#include "platform/gui/qt_text.hpp"

#include "client/enviar_page.hpp"
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "client/rotulo_colorido.hpp"
#include "client/texts.hpp"
#include "platform/profile.hpp"
#include "platform/text/fill.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qnd::client {

namespace {

// The movie is advanced to this frame before the timer first fires. The loop stops sooner if the
// movie has fewer frames.
constexpr int kQuadroInicial = 5;
// Period of the timer that rewinds and restarts the movie.
constexpr int kRepeticaoMs = 3000;

// The authority's web host in production, and the internal one that every
// other environment uses.
constexpr const char* kHostProducao = "https://www.tolmira.example/";
constexpr const char* kHostInterno = "http://intranet.tolmira.example/";

// The look shared by the three clickable labels. The hand cursor is set apart, because the site
// link gets none for origin "U".
void estilo_link(CRotuloColorido* r) {
    r->DefinirNegrito(true);
    r->DefinirTamanho(8);
    r->DefinirSublinhado(true);
    r->DefinirCorTexto(QColor(0, 0, 255));
}

}  // namespace

CInitPage::CInitPage(CQuendaloftDlg& folha) : CPaginaAssistente(folha) {
    const CQuendaloftApp& app = folha_.app();

    // The animation and the still picture have the same fixed size and sit in the same place in
    // the top row. Only one of them is shown, chosen by whether the movie is valid.
    animacao_ = new QLabel(this);
    animacao_->setFixedSize(120, 72);
    figura_ = new QLabel(this);
    figura_->setFixedSize(120, 72);
    figura_->setPixmap(QPixmap(QStringLiteral(":/quendaloft/quadro.png")));
    figura_->hide();

    versao_ = new CRotuloColorido(this);
    autoridade_ = new CRotuloColorido(this);
    ambiente_ = new CRotuloColorido(this);
    ambiente_->hide();
    boas_vindas_ = new QLabel(this);
    boas_vindas_->setWordWrap(true);
    boas_vindas_->setAlignment(Qt::AlignJustify | Qt::AlignTop);
    o_que_pode_ = new CRotuloColorido(this);
    sitio_ = new CRotuloColorido(this);
    atendimento_ = new CRotuloColorido(this);
    atendimento_->hide();

    // The animation plays once every few seconds and rests on one frame.
    filme_ = new QMovie(QString::fromStdString(app.recurso_animacao()), QByteArray(), this);
    // For an invalid resource the movie is deleted and the pointer set to null, so the destructor
    // and filme() see nullptr, and the still picture takes its place.
    if (filme_->isValid()) {
        animacao_->setMovie(filme_);
        // GIF frames are reached in order only.
        while (filme_->currentFrameNumber() < kQuadroInicial && filme_->jumpToNextFrame()) {
        }
        // stop() followed by start() rewinds to the first frame, so each tick plays the animation
        // again from the beginning.
        connect(&repetir_, &QTimer::timeout, this, [this] {
            filme_->stop();
            filme_->start();
        });
        // The timer runs only when a movie exists; the destructor stops it either way.
        repetir_.start(kRepeticaoMs);
    } else {
        delete filme_;
        filme_ = nullptr;
        figura_->show();
        animacao_->hide();
    }

    boas_vindas_->setText(qnd::gui::from_latin1(texto::kBoasVindas));

    const std::string versao = fill_model(texto::kVersaoModelo, {texto::kVersao.view()});
    versao_->setText(qnd::gui::from_latin1(versao));
    versao_->DefinirNegrito(true);
    versao_->DefinirTamanho(13);
    autoridade_->setText(qnd::gui::from_latin1(texto::kAutoridade));
    autoridade_->DefinirTamanho(9);
    autoridade_->DefinirNegrito(true);
    autoridade_->DefinirCorTexto(QColor(0, 0, 128));

    const QCursor mao(Qt::PointingHandCursor);
    o_que_pode_->setText(qnd::gui::from_latin1(texto::kOQuePode));
    estilo_link(o_que_pode_);
    o_que_pode_->DefinirCursor(mao);
    sitio_->setText(qnd::gui::from_latin1(texto::kLinkSitio));
    estilo_link(sitio_);
    // Origin "U" also covers the "W" kiosk, which InitInstance turns into "U". Here the site
    // link's text is cleared and it gets no hand cursor, and abrir_pagina refuses "U" too, so the
    // empty label opens nothing.
    if (app.letra_origem() == "U") {
        sitio_->setText(QString());
    } else {
        sitio_->DefinirCursor(mao);
    }
    atendimento_->setText(qnd::gui::from_latin1(texto::kLinkAtendimento));
    // The service-centre link is shown, styled and made clickable only for origin "A"; it stays
    // hidden for every other origin.
    if (app.letra_origem() == "A") {
        atendimento_->show();
        estilo_link(atendimento_);
        atendimento_->DefinirCursor(mao);
    }

    // Environment type 0 is the one endereco_pagina pairs with the production host. Any other type
    // shows its environment text followed by the version date, blinking between white and black.
    if (app.tipo_ambiente() != 0) {
        ambiente_->setText(qnd::gui::from_latin1(std::string(texto::texto_ambiente(app.tipo_ambiente())) +
                                     texto::kDataVersao.str()));
        ambiente_->DefinirNegrito(true);
        ambiente_->DefinirTamanho(9);
        ambiente_->DefinirCorPiscar1(QColor(255, 255, 255));
        ambiente_->DefinirCorPiscar2(QColor(0, 0, 0));
        ambiente_->Piscar(300);
        ambiente_->show();
    }

    // "What you can do" opens help topic 1200, the site link opens page 1, and the service-centre
    // link opens page 2.
    connect(o_que_pode_, &CRotuloColorido::clicado, this, [this] { ao_clicar_o_que_pode(); });
    connect(sitio_, &CRotuloColorido::clicado, this, [this] { abrir_pagina(1); });
    connect(atendimento_, &CRotuloColorido::clicado, this, [this] { abrir_pagina(2); });

    auto* titulo = new QVBoxLayout;
    titulo->addWidget(versao_);
    titulo->addWidget(autoridade_);
    titulo->addStretch(1);
    auto* topo = new QHBoxLayout;
    topo->addWidget(animacao_);
    topo->addWidget(figura_);
    topo->addSpacing(12);
    topo->addLayout(titulo, 1);
    auto* links = new QVBoxLayout;
    links->setSpacing(6);
    // Each link is aligned left at its own width rather than stretched across the page.
    for (QWidget* w : {static_cast<QWidget*>(o_que_pode_), static_cast<QWidget*>(sitio_),
                       static_cast<QWidget*>(atendimento_)})
        links->addWidget(w, 0, Qt::AlignLeft);
    auto* tudo = new QVBoxLayout(this);
    tudo->setContentsMargins(16, 14, 16, 12);
    tudo->addLayout(topo);
    tudo->addSpacing(8);
    tudo->addWidget(ambiente_, 0, Qt::AlignLeft);
    tudo->addSpacing(8);
    tudo->addWidget(boas_vindas_);
    tudo->addSpacing(12);
    tudo->addLayout(links);
    tudo->addStretch(1);
}

// The movie is stopped only when it exists, because an invalid resource left filme_ null.
CInitPage::~CInitPage() {
    repetir_.stop();
    if (filme_ != nullptr) filme_->stop();
}

// Maps the identifiers noted in the header to the coloured labels. Any other id, including those
// of the plain QLabels, gives nullptr.
CRotuloColorido* CInitPage::rotulo(int id) const {
    switch (id) {
        case 1000: return ambiente_;
        case 1022: return autoridade_;
        case 1027: return versao_;
        case 1028: return o_que_pode_;
        case 1029: return sitio_;
        case 1030: return atendimento_;
        default: return nullptr;
    }
}

// Each time the page is shown, help context 1000 is set again and the Back button is captioned as
// printing, since on this first page Back starts receipt printing.
void CInitPage::on_set_active() {
    folha_.app().definir_contexto_ajuda(1000);
    folha_.definir_legenda_botao(CQuendaloftDlg::kVoltar, texto::kImprimir.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::kAjuda, texto::kAjuda.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::kSair, texto::kSair.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::kAvancar, texto::kAvancar.str());
    QPushButton* avancar = folha_.botao(CQuendaloftDlg::kAvancar);
    avancar->setEnabled(true);
    avancar->setFocus();
}

// When the sheet has no initial drive, Drive is read from section "Qnd-lft" of Qnd-lft.ini into a
// zeroed 3-byte buffer, so at most two characters such as "A:" survive, and an empty value is the
// default.
void CInitPage::avancar(int modo_impressao) {
    folha_.pagina_envio()->definir_modo_impressao(modo_impressao);
    if (folha_.unidade_inicial().empty()) {
        char unidade[3] = {};
        profile::get_string(profile::config_file("Qnd-lft.ini"), "Qnd-lft", "Drive", "", unidade,
                            sizeof unidade);
        folha_.definir_unidade_inicial(unidade);
    }
    folha_.set_active_page(1);
}

void CInitPage::on_wizard_next() { avancar(0); }
void CInitPage::on_wizard_back() { avancar(1); }

// Opens whatever context is current: 1000 from on_set_active, unless something else changed it.
void CInitPage::on_help() { folha_.app().abrir_ajuda(folha_.app().contexto_ajuda()); }

// Context 1200 is set only while its page opens, then put back to 1000 so the Help button keeps
// showing this page's topic.
void CInitPage::ao_clicar_o_que_pode() {
    CQuendaloftApp& app = folha_.app();
    app.definir_contexto_ajuda(1200);
    app.abrir_ajuda(1200);
    app.definir_contexto_ajuda(1000);
}

// Page 1 gives the program page's path; any other number gives the service-centre path. Both sit
// on the host chosen by the environment type.
QString CInitPage::endereco_pagina(int pagina) const {
    const QString host = QString::fromLatin1(folha_.app().tipo_ambiente() == 0 ? kHostProducao : kHostInterno);
    return host + (pagina == 1 ? QStringLiteral("default.asp?URL=PessoaFisica/QuendaLoft/default.htm")
                               : QStringLiteral("atendvirtual"));
}

// The result of openUrl is ignored, so a failed launch is not reported.
void CInitPage::abrir_pagina(int pagina) {
    if (folha_.app().letra_origem() == "U") return;
    QDesktopServices::openUrl(QUrl(endereco_pagina(pagina)));
}

}  // namespace qnd::client
