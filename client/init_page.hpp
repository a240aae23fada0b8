#pragma once
// The welcome page: the animation, the version and environment, the help and
// web links, and the way to the transmission page (Next) or to printing a
// stored receipt (the Back button, captioned "Imprimir").
#include "client/wizard_page.hpp"

#include <QString>
#include <QTimer>

class QLabel;
class QMovie;

namespace qnd::client {

class CRotuloColorido;

class CInitPage : public CPaginaAssistente {
public:
    explicit CInitPage(CQuendaloftDlg& folha);
    ~CInitPage() override;

    void on_set_active() override;
    void on_wizard_next() override;
    void on_wizard_back() override;
    void on_help() override;

    // The two web pages: 1 the program's page, 2 the on-line service centre.
    QString endereco_pagina(int pagina) const;

    CRotuloColorido* rotulo(int id) const;   // 1000, 1022, 1027, 1028, 1029, 1030
    QLabel* animacao() const { return animacao_; }
    QLabel* figura() const { return figura_; }
    QLabel* texto_boas_vindas() const { return boas_vindas_; }
    QMovie* filme() const { return filme_; }
    const QTimer& temporizador() const { return repetir_; }

private:
    void avancar(int modo_impressao);
    void abrir_pagina(int pagina);
    void ao_clicar_o_que_pode();

    QLabel* animacao_ = nullptr;      // 1003
    QLabel* figura_ = nullptr;        // 1014
    QLabel* boas_vindas_ = nullptr;   // 1004
    CRotuloColorido* ambiente_ = nullptr;     // 1000
    CRotuloColorido* autoridade_ = nullptr;   // 1022
    CRotuloColorido* versao_ = nullptr;       // 1027
    CRotuloColorido* o_que_pode_ = nullptr;   // 1028
    CRotuloColorido* sitio_ = nullptr;        // 1029
    CRotuloColorido* atendimento_ = nullptr;  // 1030
    QMovie* filme_ = nullptr;
    QTimer repetir_;
};

}  // namespace qnd::client
