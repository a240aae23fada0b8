/*
 * Asks for the origin code and stores it. The constructor builds all three fields and their labels
 * hidden, and OnInitDialog shows only those the letter needs: the unit field for R and U, bank and
 * agency for B. OK runs confirmar, which checks the shown fields and, at the first failure, shows
 * a message and yields an empty code. A non-empty code goes to finalizar, which writes it to the
 * configuration file and accepts the dialog only when the write succeeded; Cancel rejects.
 */
#include "origin/origem_dlg.hpp"

#include "origin/configuracao.hpp"
#include "origin/textos.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/text/origin_code.hpp"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace qnd::origem {

namespace {

using gui::from_latin1;

// Fields start hidden so OnInitDialog can show only those the origin needs; setMaxLength stops
// typing past the code's length, but a shorter text still reaches the checks.
QLineEdit* campo(int tamanho, QWidget* pai) {
    auto* c = new QLineEdit(pai);
    c->setMaxLength(tamanho);
    c->hide();
    return c;
}

QLabel* rotulo(std::string_view texto, QLineEdit* campo, QWidget* pai) {
    auto* r = new QLabel(from_latin1(texto), pai);
    r->setBuddy(campo);
    r->hide();
    return r;
}

// The field's text as the Latin-1 bytes the rules and the file take; a
// character outside Latin-1 becomes '?' and fails the digit check.
std::string texto_de(const QLineEdit* c) { return c->text().toLatin1().toStdString(); }

// True only for exactly `tamanho` ASCII digits: "12345" passes with 5, while "1234" and "12a45"
// fail.
bool so_digitos(const std::string& s, std::size_t tamanho) {
    return s.size() == tamanho && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

COrigemDlg::COrigemDlg(char letra_origem, QWidget* parent) : QDialog(parent), letra_(letra_origem) {
    setWindowTitle(from_latin1(texto::kTituloUnidade));

    auto* cabecalho = new QLabel(from_latin1(texto::kCabecalho), this);
    QFont negrito = cabecalho->font();
    negrito.setBold(true);
    cabecalho->setFont(negrito);
    cabecalho->setAlignment(Qt::AlignCenter);

    unidade_ = campo(8, this);
    banco_ = campo(3, this);
    agencia_ = campo(5, this);
    unidade_->setObjectName(QStringLiteral("1000"));
    banco_->setObjectName(QStringLiteral("1001"));
    agencia_->setObjectName(QStringLiteral("1002"));
    rotulo_unidade_ = rotulo(texto::kRotuloUnidade, unidade_, this);
    rotulo_banco_ = rotulo(texto::kRotuloBanco, banco_, this);
    rotulo_agencia_ = rotulo(texto::kRotuloAgencia, agencia_, this);

    auto* campos = new QGridLayout;
    campos->addWidget(rotulo_unidade_, 0, 0);
    campos->addWidget(unidade_, 0, 1);
    campos->addWidget(rotulo_banco_, 1, 0);
    campos->addWidget(banco_, 1, 1);
    campos->addWidget(rotulo_agencia_, 2, 0);
    campos->addWidget(agencia_, 2, 1);

    ok_ = new QPushButton(from_latin1(texto::kBotaoOk), this);
    cancelar_ = new QPushButton(from_latin1(texto::kBotaoCancelar), this);
    ok_->setDefault(true);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(ok_);
    botoes->addWidget(cancelar_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cabecalho);
    layout->addLayout(campos);
    layout->addLayout(botoes);
    // SetFixedSize pins the dialog to its layout's size hint, so it fits the fields OnInitDialog
    // shows and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // OK does not accept by itself: acceptance happens only in finalizar, after the checks pass
    // and the write succeeds.
    connect(ok_, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
    // Called once every widget exists, since it shows them; its result is unused here because
    // executar refuses other letters itself.
    OnInitDialog();
}

// Any letter other than B, R or U shows no field and returns false.
bool COrigemDlg::OnInitDialog() {
    switch (letra_) {
        case 'B':
            for (QWidget* w : {static_cast<QWidget*>(rotulo_banco_), static_cast<QWidget*>(rotulo_agencia_),
                               static_cast<QWidget*>(banco_), static_cast<QWidget*>(agencia_)})
                w->show();
            setWindowTitle(from_latin1(texto::kTituloBanco));
            banco_->setFocus();
            return true;
        case 'R':
        case 'U':
            rotulo_unidade_->show();
            unidade_->show();
            unidade_->setFocus();
            return true;
        default:
            return false;
    }
}

int COrigemDlg::executar() {
    // For any other letter exec is never called, so the dialog is not shown.
    if (letra_ != 'B' && letra_ != 'R' && letra_ != 'U') return 0;
    return exec() == QDialog::Accepted ? 1 : 0;
}

// Returning an empty string lets callers write `return recusar(...)`, and confirmar reads the
// empty code as a refusal.
std::string COrigemDlg::recusar(QLineEdit* c, std::string_view mensagem) {
    c->setFocus();
    tell(texto::kAplicacao.str(), std::string(mensagem), Icon::Information, this);
    return {};
}

std::string COrigemDlg::conferir_unidade() {
    const std::string codigo = texto_de(unidade_);
    if (codigo.empty()) return recusar(unidade_, texto::kPreenchaUnidade);
    // The length-and-digit test and the unit's check digit give the same message, so the user
    // learns only that the code is wrong.
    if (!so_digitos(codigo, 8) || !qnd::VerificarCodigoOrigem(letra_, codigo))
        return recusar(unidade_, texto::kCodigoInvalido);
    return codigo;
}

// The focus walks to each field as it is checked, so a refusal leaves the
// user in the field to mend.
std::string COrigemDlg::conferir_banco_agencia() {
    banco_->setFocus();
    const std::string banco = texto_de(banco_);
    if (banco.empty()) return recusar(banco_, texto::kPreenchaBanco);
    if (!so_digitos(banco, 3)) return recusar(banco_, texto::kBancoInvalido);
    agencia_->setFocus();
    const std::string agencia = texto_de(agencia_);
    if (agencia.empty()) return recusar(agencia_, texto::kPreenchaAgencia);
    if (!so_digitos(agencia, 5)) return recusar(agencia_, texto::kAgenciaInvalida);
    // Bank "001" and agency "23456" give "00123456", the 8-digit code that is checked and stored;
    // a failed check digit is blamed on the agency field.
    const std::string codigo = banco + agencia;
    if (!qnd::VerificarCodigoOrigem('B', codigo)) return recusar(agencia_, texto::kAgenciaInvalida);
    return codigo;
}

void COrigemDlg::confirmar() {
    // R and U share the unit check; letra_ can only be B, R or U here, because executar shows the
    // dialog for no other letter.
    const std::string codigo = letra_ == 'B' ? conferir_banco_agencia() : conferir_unidade();
    if (!codigo.empty()) finalizar(codigo);
}

void COrigemDlg::finalizar(const std::string& codigo) {
    // A code that was not stored is not reported as stored: the user is told
    // and may try again or cancel.
    if (!gravar_origem(letra_, codigo)) {
        tell(texto::kAplicacao.str(), texto::kNaoGravou.str(), Icon::Information, this);
        return;
    }
    // accept ends exec with Accepted, which executar turns into 1.
    accept();
}

}  // namespace qnd::origem
