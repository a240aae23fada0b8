/*
 * Declares a page that owns its ControladorEnvio and carries out the VistaEnvio calls the
 * controller makes back. The public side is the wizard's callbacks, the print-mode setting read at
 * activation, and accessors for every control. The controls are non-owning pointers to Qt children
 * of the page. modo_impressao_ must be set before the page is activated: on_set_active reads it
 * for the forward button's caption and passes it on when activating the controller.
 */
#pragma once
// The transmission page: the wizard's second page, a thin view over the
// flow of ControladorEnvio. It shows the flow's state in its controls and
// hands the user's clicks, the file chooser and the drive list to the flow.
#include "client/controlador_envio.hpp"
#include "client/wizard_page.hpp"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qnd::client {

class CRotuloColorido;

// The VistaEnvio base is private: the view methods can only be reached through the reference the
// controller gets at construction.
class CEnviarDlg : public CPaginaAssistente, private VistaEnvio {
public:
    explicit CEnviarDlg(CQuendaloftDlg& folha);
    ~CEnviarDlg() override;

    // Nonzero makes forward read as printing and is passed to the controller when the page is
    // activated.
    void definir_modo_impressao(int modo) { modo_impressao_ = modo; }
    int modo_impressao() const { return modo_impressao_; }

    void on_set_active() override;
    void on_kill_active() override;
    void on_wizard_next() override;
    void on_wizard_back() override;
    void on_help() override;
    void on_cancel() override;

    // "Pesquisar...": the file chooser, then identification.
    void escolher_arquivo();

    // The controller is created in the constructor and lives as long as the page, so the reference
    // is always valid.
    ControladorEnvio& controlador() { return *controlador_; }

    // The controls, by their numbers (for tests and screenshots).
    QComboBox* lista_unidades() const { return lista_unidades_; }
    QLineEdit* edicao_arquivo() const { return edicao_arquivo_; }
    QPushButton* botao_pesquisar() const { return pesquisar_; }
    // Each lookup returns nullptr for a number outside its list.
    QCheckBox* caixa(int id) const;          // 1052, 1056, 1055, 1057, 1026
    QGroupBox* grupo(int id) const;          // 1009, 1010, 1011, 1012, 1013, 1029
    QLabel* texto(int id) const;             // 1006, 1007, 1053, 1017
    QLineEdit* edicao_nome() const { return edicao_nome_; }  // 1008
    QProgressBar* barra() const { return barra_; }
    CRotuloColorido* rotulo(int id) const;   // 1005, 1022, 1027

private:
    // VistaEnvio
    void atualizar() override;
    void voltar_inicio() override;
    void pressionar_sair() override;
    void encerrar_folha(int codigo) override;
    void cursor_espera(bool ativo) override;
    void esperar(int ms) override;
    void reexibir() override;
    void focar_avancar() override;
    void agendar_identificacao() override;
    void* dono() override;

    void ativar();

    // How many wait cursors cursor_espera has pushed and not yet popped; the destructor pops any
    // left.
    int modo_impressao_ = 0;
    int cursores_ = 0;
    // The page owns its controller; the controls' signals reach it through lambdas tied to the
    // page.
    std::unique_ptr<ControladorEnvio> controlador_;

    // These pointers do not own their widgets; the widgets are Qt children of the page or of its
    // groups.
    QLabel* rotulo_lista_ = nullptr;            // 1002
    QComboBox* lista_unidades_ = nullptr;       // 1001
    QGroupBox* grupo_arquivo_ = nullptr;        // 1029
    QLineEdit* edicao_arquivo_ = nullptr;       // 1030
    QPushButton* pesquisar_ = nullptr;          // 1031
    QGroupBox* grupo_identificacao_ = nullptr;  // 1013
    QGroupBox* grupo_ni_ = nullptr;             // 1011
    QGroupBox* grupo_resumo_ = nullptr;         // 1012
    QGroupBox* grupo_controle_ = nullptr;       // 1009
    QGroupBox* grupo_nome_ = nullptr;           // 1010
    QLabel* texto_ni_ = nullptr;                // 1006
    QLabel* texto_resumo_ = nullptr;            // 1053
    QLabel* texto_controle_ = nullptr;          // 1007
    QLineEdit* edicao_nome_ = nullptr;          // 1008
    QCheckBox* validar_especial_ = nullptr;     // 1052
    QCheckBox* nao_criticar_cadastro_ = nullptr;// 1056
    QCheckBox* nao_criticar_original_ = nullptr;// 1055
    QCheckBox* sem_certificado_ = nullptr;      // 1057
    QCheckBox* assinar_ = nullptr;              // 1026
    QLabel* status_ = nullptr;                  // 1017
    QProgressBar* barra_ = nullptr;             // 1016
    CRotuloColorido* ambiente_ = nullptr;       // 1005
    CRotuloColorido* autoridade_ = nullptr;     // 1022
    CRotuloColorido* versao_ = nullptr;         // 1027
};

}  // namespace qnd::client
