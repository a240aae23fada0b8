#pragma once
// CAssinarDlg: the modal dialog that lists the certificates of the user's
// store whose chain ends in the root the reception service names, lets the
// user look at one and signs the declaration file with the one chosen. Each
// failure is shown in a message box and the dialog stays open for another
// choice or for "&Cancelar".
#include "signer/filtro_raiz.hpp"
#include "signer/identidade.hpp"
#include "signer/repositorio.hpp"

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace qnd::signer {

class CAssinarDlg : public QDialog {
public:
    // The store is `pasta`'s; the list is filled once the dialog's loop runs.
    CAssinarDlg(QWidget* owner, std::filesystem::path arquivo, int natureza_declarante, std::string ni_contribuinte,
                FiltroRaiz filtro, std::filesystem::path pasta);
    ~CAssinarDlg() override;

    // 0 until something happens; -1 cancelled, 3 nothing to choose from, or
    // the code of the last failure while the dialog stays open.
    int codigo_resultado() const { return codigo_resultado_; }
    // The holder of the certificate that signed (after Accepted).
    const Identidade& identidade() const { return identidade_; }
    // What the next message box shows, or showed last.
    const std::string& texto_erro() const { return texto_erro_; }

protected:
    void reject() override;

private:
    void preencher_lista();
    void assinar();
    void exibir();
    void mostrar_trabalho(bool visivel);
    void habilitar_botoes(bool sim);
    void avisar(const std::string& texto);
    int linha_escolhida() const;
    bool pedir_senha(const std::string& texto, SecretText& senha);

    std::filesystem::path arquivo_;
    int natureza_declarante_;
    std::string ni_contribuinte_;
    Identidade identidade_;
    int codigo_resultado_ = 0;
    FiltroRaiz filtro_;
    std::string texto_erro_;
    Repositorio repositorio_;
    std::vector<EntradaRepositorio> linhas_;  // one per row of the list, released with the dialog
    X509StorePtr autoridades_;                // the chains' authorities, for the viewer

    QTreeWidget* lista_;
    QLabel* situacao_;
    QProgressBar* progresso_;
    QPushButton* assinar_;
    QPushButton* cancelar_;
    QPushButton* exibir_;
};

}  // namespace qnd::signer
