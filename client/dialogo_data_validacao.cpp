/*
 * Builds the special-validation date dialog: day, month and year fields in one group, with OK and
 * Cancel below. Focus moves on by itself as each field fills. OK passes the three texts and the
 * server's date to conferir_data_validacao. A refusal is shown and focus goes to the field it
 * names; otherwise the application gets the formatted date and the dialog accepts. Every way of
 * cancelling runs through cancelar, which tells the application to forget its authorisations
 * before rejecting.
 */
#include "client/dialogo_data_validacao.hpp"

#include "client/quendaloft_app.hpp"
#include "client/regras_data_validacao.hpp"
#include "client/texts.hpp"
#include "client/textos_dialogos.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/qt_text.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qnd::client {

namespace {

// A field takes at most `largura` characters, and its width fits two more zeros than that plus 8
// pixels. For example, the day field (2) is as wide as "0000" plus 8.
QLineEdit* campo(int largura, QWidget* pai) {
    auto* e = new QLineEdit(pai);
    e->setMaxLength(largura);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(largura + 2, u'0')) + 8);
    return e;
}

}  // namespace

CDataValidacaoDlg::CDataValidacaoDlg(CQuendaloftApp& app, std::string data_servidor, QWidget* dono)
    : QDialog(dono), app_(app), data_servidor_(std::move(data_servidor)) {
    setWindowTitle(gui::from_latin1(texto::kEspecialTitulo));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grupo = new QGroupBox(gui::from_latin1(texto::kEspecialGrupo), this);
    dia_ = campo(2, grupo);
    mes_ = campo(2, grupo);
    ano_ = campo(4, grupo);
    auto* linha = new QHBoxLayout(grupo);
    linha->addWidget(new QLabel(gui::from_latin1(texto::kEspecialData), grupo));
    linha->addWidget(dia_);
    linha->addWidget(new QLabel(QStringLiteral("/"), grupo));
    linha->addWidget(mes_);
    linha->addWidget(new QLabel(QStringLiteral("/"), grupo));
    linha->addWidget(ano_);
    linha->addStretch(1);

    ok_ = new QPushButton(gui::from_latin1(texto::kEspecialOk), this);
    ok_->setDefault(true);
    cancelar_ = new QPushButton(gui::from_latin1(texto::kEspecialCancelar), this);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(ok_);
    botoes->addWidget(cancelar_);
    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(grupo);
    tudo->addLayout(botoes);

    // The focus runs on by itself once a field is full.
    connect(dia_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() == 2) mes_->setFocus();
    });
    connect(mes_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() == 2) ano_->setFocus();
    });
    connect(ano_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() == 4) ok_->setFocus();
    });
    connect(ok_, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(cancelar_, &QPushButton::clicked, this, [this] { cancelar(); });
    dia_->setFocus();
}

void CDataValidacaoDlg::confirmar() {
    const std::string dia = dia_->text().toLatin1().toStdString();
    const std::string mes = mes_->text().toLatin1().toStdString();
    const std::string ano = ano_->text().toLatin1().toStdString();
    // A value back from conferir_data_validacao is a refusal carrying the message and the field to
    // blame; no value means the date passed.
    if (const auto recusa = conferir_data_validacao(dia, mes, ano, data_servidor_)) {
        tell(texto::kTituloPadrao.str(), std::string(recusa->texto), Icon::Error, this);
        // Anything that is neither the day nor the month puts focus on the year field.
        QLineEdit* foco = recusa->campo == CampoData::Dia ? dia_ : recusa->campo == CampoData::Mes ? mes_ : ano_;
        foco->setFocus();
        return;
    }
    // The application gets the date only after it passes the check, and accept follows it.
    app_.informar_data_especial(texto_data_validacao(dia, mes, ano));
    accept();
}

void CDataValidacaoDlg::cancelar() {
    app_.esquecer_autorizacoes();
    // This calls the base class's reject directly: a plain reject() would reach the override below
    // and loop back into cancelar.
    QDialog::reject();
}

// Escape and the close button come here, so they also make the application forget its
// authorisations.
void CDataValidacaoDlg::reject() { cancelar(); }

}  // namespace qnd::client
