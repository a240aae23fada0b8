#pragma once
// The certificate viewer: "Propriedades do Certificado", with the pages
// "Geral" (to whom, by whom, validity, thumbprints) and "Detalhes" (the
// chain, every field of the certificate and its value). A double-click on an
// element of the chain opens the same viewer for that element.
#include "signer/dados_certificado.hpp"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qnd::signer {

class CPaginaGeralCertificado : public QWidget {
public:
    CPaginaGeralCertificado(const CDadosCertificado& dados, QWidget* pai);
};

class CPaginaDetalhesCertificado : public QWidget {
public:
    CPaginaDetalhesCertificado(const CDadosCertificado& dados, FontesCadeia fontes, QWidget* pai);

    // The text "Valor do Campo" shows for a field of the tree (its label).
    QString valor_do_campo(const QString& campo) const;

private:
    void abrir_elo(QTreeWidgetItem* item);

    const CDadosCertificado& dados_;
    FontesCadeia fontes_;
    QTreeWidget* hierarquia_;
    QTreeWidget* campos_;
    QPlainTextEdit* valor_;
};

class CPropriedadesCertificadoDlg : public QDialog {
public:
    // Loads the model from `certificado`; a failure leaves what was read.
    CPropriedadesCertificadoDlg(X509* certificado, FontesCadeia fontes, QWidget* pai);
    ~CPropriedadesCertificadoDlg() override;

    const CDadosCertificado& dados() const { return dados_; }

private:
    CDadosCertificado dados_;
    QTabWidget* abas_;
};

// A text of space-separated groups with a line break in place of every
// fifteenth space.
QString quebrar_grupos(const QString& texto);

}  // namespace qnd::signer
