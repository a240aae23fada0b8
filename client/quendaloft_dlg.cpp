/*
 * Builds the fixed-size wizard sheet: a stack whose index 0 is the welcome page and index 1 the
 * transmission page, and a row of four hand-placed buttons that forward each click to whichever
 * page is shown at that moment. The application object supplies the origin, environment type,
 * caller's window title and kiosk flag, which decide the caption, the background colour and
 * whether the sheet is locked. A locked sheet swallows Cancel, Escape, close requests and the
 * window menu. While the sheet is shown, a window-title registration lets another start bring it
 * to the front.
 */
#include "client/quendaloft_dlg.hpp"
#include "platform/gui/qt_text.hpp"

#include "client/about_dlg.hpp"
#include "client/enviar_page.hpp"
#include "client/init_page.hpp"
#include "client/quendaloft_app.hpp"
#include "client/texts.hpp"
#include "client/wizard_page.hpp"
#include "platform/gui/window_titles.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qnd::client {

namespace {
// Fixed sheet and button sizes in pixels; the buttons sit outside the layout and are moved by
// posicionar_botoes.
constexpr int kLargura = 540;
constexpr int kAltura = 440;
constexpr int kLarguraBotao = 90;
constexpr int kAlturaBotao = 26;
constexpr int kMargemInferior = 10;
constexpr int kMargem = 7;
}  // namespace

// Pages are created without a parent; the stack takes them over when they are added.
CPaginaAssistente::CPaginaAssistente(CQuendaloftDlg& folha) : QWidget(nullptr), folha_(folha) {
    // The pages keep the dialogs' grey whatever the environment; the sheet
    // around them carries the environment's colour.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

// Type 0 gives the same grey as the pages, type 4 red, and any other value, unknown ones included,
// yellow.
QColor CQuendaloftDlg::cor_por_ambiente(int tipo_ambiente) {
    if (tipo_ambiente == 0) return {192, 192, 192};
    if (tipo_ambiente == 4) return {255, 0, 0};
    return {255, 255, 0};
}

CQuendaloftDlg::CQuendaloftDlg(CQuendaloftApp& app, QWidget* parent) : QDialog(parent), app_(app) {
    setFixedSize(kLargura, kAltura);

    paginas_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    // The bottom margin of 26 + 2 * 10 = 46 pixels keeps the stack clear of the button row.
    layout->setContentsMargins(kMargem, kMargem, kMargem, kAlturaBotao + 2 * kMargemInferior);
    layout->addWidget(paginas_);

    // Captions follow the enum's index order, one for each of the four buttons.
    const std::string_view legendas[] = {texto::kAvancar, texto::kImprimir, texto::kAjuda, texto::kSair};
    for (std::size_t i = 0; i < botoes_.size(); ++i) {
        auto* b = new QPushButton(qnd::gui::from_latin1(legendas[i]), this);
        b->resize(kLarguraBotao, kAlturaBotao);
        // No button is the default, so Return reaches keyPressEvent, which clicks only the focused
        // button.
        b->setAutoDefault(false);
        b->setDefault(false);
        botoes_[i] = b;
    }
    setTabOrder(botoes_[kAvancar], botoes_[kVoltar]);
    setTabOrder(botoes_[kVoltar], botoes_[kAjuda]);
    setTabOrder(botoes_[kAjuda], botoes_[kSair]);
    // The page is looked up at click time, so the same button reaches different handlers as pages
    // switch.
    connect(botoes_[kAvancar], &QPushButton::clicked, this, [this] { pagina(get_active_index())->on_wizard_next(); });
    connect(botoes_[kVoltar], &QPushButton::clicked, this, [this] { pagina(get_active_index())->on_wizard_back(); });
    connect(botoes_[kAjuda], &QPushButton::clicked, this, [this] { pagina(get_active_index())->on_help(); });
    // Cancel goes through reject so that the lock and the page's on_cancel apply.
    connect(botoes_[kSair], &QPushButton::clicked, this, &CQuendaloftDlg::reject);

    // The order fixes the indices that pagina_inicial, pagina_envio and set_active_page rely on.
    paginas_->addWidget(new CInitPage(*this));
    paginas_->addWidget(new CEnviarDlg(*this));

    setWindowIcon(QIcon(QStringLiteral(":/quendaloft/quendaloft.png")));
    // Locked only for origin "U" with the kiosk flag; minimising is offered only when no caller
    // window was named and the sheet is not locked.
    trava_ = app_.letra_origem() == "U" && app_.trava_quiosque();
    minimizar_ = app_.titulo_janela_chamadora().empty() && !trava_;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!trava_) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimizar_) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);

    // Set before the first page is activated, so that page can still replace it.
    app_.definir_contexto_ajuda(1000);
    setWindowTitle(QString::fromLatin1(CQuendaloftApp::titulo_por_origem(app_.letra_origem()).c_str()));
    if (trava_) botoes_[kSair]->setEnabled(false);

    cor_fundo_ = cor_por_ambiente(app_.tipo_ambiente());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, cor_fundo_);
    setPalette(p);

    posicionar_botoes();
    // Also runs the first page's on_set_active, even when that page is already current.
    set_active_page(app_.declaracao_informada() ? 1 : 0);
}

CQuendaloftDlg::~CQuendaloftDlg() = default;

void CQuendaloftDlg::definir_legenda_botao(Botao b, const std::string& latin1) {
    botao(b)->setText(QString::fromLatin1(latin1.c_str()));
}

CPaginaAssistente* CQuendaloftDlg::pagina(int indice) const {
    return static_cast<CPaginaAssistente*>(paginas_->widget(indice));
}

CInitPage* CQuendaloftDlg::pagina_inicial() const { return static_cast<CInitPage*>(pagina(0)); }
CEnviarDlg* CQuendaloftDlg::pagina_envio() const { return static_cast<CEnviarDlg*>(pagina(1)); }

int CQuendaloftDlg::get_active_index() const { return paginas_->currentIndex(); }

void CQuendaloftDlg::set_active_page(int indice) {
    // Out-of-range indices are ignored; the old page is told it loses focus only while the sheet
    // is visible, so during construction it is not.
    if (indice < 0 || indice >= paginas_->count()) return;
    if (indice != paginas_->currentIndex()) {
        if (paginas_->currentIndex() >= 0 && paginas_->currentWidget() != nullptr && isVisible())
            pagina(paginas_->currentIndex())->on_kill_active();
        paginas_->setCurrentIndex(indice);
    }
    pagina(indice)->on_set_active();
}

void CQuendaloftDlg::posicionar_botoes() {
    // Next leads, then Back, Help and Cancel, spread with equal gaps.
    const int w = kLarguraBotao;
    // Equal gaps: with width 540, (540 - 360) / 5 = 36, so buttons land at x 36, 162, 288, 414 and
    // y = 440 - 10 - 26 = 404.
    const int g = (width() - 4 * w) / 5;
    const int y = height() - kMargemInferior - kAlturaBotao;
    for (int i = 0; i < 4; ++i) botoes_[static_cast<std::size_t>(i)]->move((i + 1) * g + i * w, y);
}

void CQuendaloftDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    posicionar_botoes();
}

void CQuendaloftDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Registered once, on the first show, under the origin's title.
    if (!registro_) {
        registro_ = std::make_unique<WindowTitleRegistration>(
            CQuendaloftApp::titulo_por_origem(app_.letra_origem()), [this] { trazer_para_frente(); });
    }
}

void CQuendaloftDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A minimised sheet keeps its registration so a second start can still restore it.
    if (!isMinimized()) registro_.reset();
}

void CQuendaloftDlg::trazer_para_frente() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void CQuendaloftDlg::on_sys_command(unsigned comando) {
    // The low four bits are masked off before comparing, so a command carrying extra bits there
    // still matches.
    if ((comando & 0xFFF0u) == kComandoSobre) {
        CAboutDlg sobre(this);
        sobre.exec();
    } else if ((comando & 0xFFF0u) == kComandoFechar) {
        // Close and Minimise are honoured only when the lock and the minimise setting allow them.
        if (!trava_) close();
    } else if ((comando & 0xFFF0u) == kComandoMinimizar) {
        if (minimizar_) showMinimized();
    }
}

void CQuendaloftDlg::keyPressEvent(QKeyEvent* event) {
    // Escape: swallowed when locked; on the transmission page it returns to the welcome page; on
    // the welcome page it falls through to QDialog, which rejects.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (trava_) {
            event->accept();
            return;
        }
        if (get_active_index() == 1) {
            set_active_page(0);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // No button is the sheet's default, but the one the keyboard focus
        // rests on takes Return, as the welcome page's Next must.
        for (QPushButton* b : botoes_) {
            if (b == focusWidget() && b->isEnabled()) {
                b->click();
                event->accept();
                return;
            }
        }
    }
    // F1 opens help on the current context directly, without the page's on_help.
    if (event->key() == Qt::Key_F1) {
        app_.WinHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuendaloftDlg::reject() {
    // Locked: nothing happens. Otherwise the page's on_cancel runs before the dialog ends.
    if (trava_) return;
    pagina(get_active_index())->on_cancel();
    QDialog::reject();
}

void CQuendaloftDlg::closeEvent(QCloseEvent* event) {
    // Closing from the window frame is refused while locked.
    if (trava_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CQuendaloftDlg::contextMenuEvent(QContextMenuEvent* event) {
    // The sheet's window menu, reachable by the right button or the menu
    // key: Minimise, Close and the About box (the kiosk lock has none).
    if (trava_) return;
    QMenu menu(this);
    QAction* minimizar = menu.addAction(QString::fromLatin1(texto::kMenuMinimizar.c_str()));
    // Close stays enabled, but on_sys_command still checks the lock.
    minimizar->setEnabled(minimizar_);
    QAction* fechar = menu.addAction(QString::fromLatin1(texto::kMenuFechar.c_str()));
    menu.addSeparator();
    QAction* sobre = menu.addAction(QString::fromLatin1(texto::kMenuSobre.c_str()));
    // Dismissing the menu returns null, which matches no action; choices route through
    // on_sys_command so its checks apply.
    QAction* escolhido = menu.exec(event->globalPos());
    if (escolhido == sobre) on_sys_command(kComandoSobre);
    else if (escolhido == fechar) on_sys_command(kComandoFechar);
    else if (escolhido == minimizar) on_sys_command(kComandoMinimizar);
    event->accept();
}

}  // namespace qnd::client
