#pragma once
// The program's only top-level window: a two-page wizard (welcome page,
// transmission page) with its own button row, coloured by the environment
// the build reports, captioned by the installation's origin, and locked
// against closing on a self-service kiosk.
#include <QColor>
#include <QDialog>

#include <array>
#include <memory>
#include <string>

class QPushButton;
class QStackedWidget;
class QWidget;

namespace qnd {
class WindowTitleRegistration;
}

namespace qnd::client {

class CQuendaloftApp;
class CPaginaAssistente;
class CInitPage;
class CEnviarDlg;

class CQuendaloftDlg : public QDialog {
public:
    enum Botao { kAvancar = 0, kVoltar = 1, kAjuda = 2, kSair = 3 };
    static constexpr unsigned kComandoSobre = 16;
    static constexpr unsigned kComandoFechar = 0xF060;
    static constexpr unsigned kComandoMinimizar = 0xF020;

    explicit CQuendaloftDlg(CQuendaloftApp& app, QWidget* parent = nullptr);
    ~CQuendaloftDlg() override;

    CQuendaloftApp& app() const { return app_; }
    QPushButton* botao(Botao b) const { return botoes_[static_cast<std::size_t>(b)]; }
    void definir_legenda_botao(Botao b, const std::string& latin1);

    void set_active_page(int indice);
    int get_active_index() const;
    CPaginaAssistente* pagina(int indice) const;
    CInitPage* pagina_inicial() const;
    CEnviarDlg* pagina_envio() const;

    // The drive (or declaration path) the pages start from.
    void definir_unidade_inicial(std::string unidade) { unidade_inicial_ = std::move(unidade); }
    const std::string& unidade_inicial() const { return unidade_inicial_; }

    // The window-menu commands: About (16), Close, Minimise.
    void on_sys_command(unsigned comando);
    // Ends the sheet with a code, whatever the lock.
    void end_dialog(int codigo) { done(codigo); }

    static QColor cor_por_ambiente(int tipo_ambiente);
    QColor cor_fundo() const { return cor_fundo_; }
    bool tem_menu_sistema() const { return !trava_; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void posicionar_botoes();
    void trazer_para_frente();

    CQuendaloftApp& app_;
    QStackedWidget* paginas_ = nullptr;
    QWidget* linha_botoes_ = nullptr;
    std::array<QPushButton*, 4> botoes_{};
    std::string unidade_inicial_;
    QColor cor_fundo_;
    bool trava_ = false;
    bool minimizar_ = false;
    std::unique_ptr<WindowTitleRegistration> registro_;
};

}  // namespace qnd::client
