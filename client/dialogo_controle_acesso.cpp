/*
 * A login dialog that takes a CPF and password, checks the CPF locally, then calls the login
 * library's SAConnect against the server for the application's environment and always closes with
 * SADisconn. executar loads both entry points, runs the dialog modally and drops them again, so
 * every run reloads the library. prosseguir either refuses with a message and puts focus back on a
 * field, or records the agent's CPF in the application and accepts. Cancel, Escape and the close
 * button all pass through cancelar, which forgets the application's authorizations.
 */
#include "client/dialogo_controle_acesso.hpp"

#include "client/quendaloft_app.hpp"
#include "client/regras_controle_acesso.hpp"
#include "client/texts.hpp"
#include "client/textos_dialogos.hpp"
#include "client/textos_envio.hpp"
#include "outside/ferusk32/ferusk32.h"
#include "platform/gui/prompt.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/secret_text.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

#include <string.h>  // explicit_bzero

#include <array>

namespace qnd::client {

namespace {

// These two lengths also size the library buffers below, which are one byte longer for the
// terminator.
constexpr int kDigitosCpf = 11;
constexpr int kTamanhoSenha = 12;

// Keeps only the digits of whatever reaches the CPF field, typed or pasted,
// and then no more than eleven of them.
class ValidadorCpf final : public QValidator {
public:
    using QValidator::QValidator;
    // Non-digits are dropped and the cursor keeps its place among the digits. For example,
    // "123.456" with the cursor at 6 gives "123456" with the cursor at 5. The result is cut to
    // eleven digits and the cursor clamped to it, so the state is always Acceptable.
    State validate(QString& entrada, int& posicao) const override {
        QString digitos;
        int antes = 0;
        for (int i = 0; i < entrada.size(); ++i) {
            const QChar c = entrada[i];
            if (c < u'0' || c > u'9') continue;
            digitos += c;
            if (i < posicao) ++antes;
        }
        digitos.truncate(kDigitosCpf);
        entrada = digitos;
        posicao = std::min<int>(antes, static_cast<int>(digitos.size()));
        return Acceptable;
    }
};

// The wait cursor for the duration of the login.
class CursorEspera {
public:
    // Qt's override cursors stack, so each set needs exactly one restore; ligado_ makes an early
    // desligar and the destructor restore only once.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { desligar(); }
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;
    void desligar() {
        if (ligado_) QApplication::restoreOverrideCursor();
        ligado_ = false;
    }

private:
    bool ligado_ = true;
};

// The password without its trailing blanks, as Latin-1.
SecretText senha_digitada(const QLineEdit& edicao) {
    // Trailing blanks go, so "abc  " becomes "abc". The temporary bytes are wiped once the
    // SecretText holds the password.
    QByteArray bytes = edicao.text().toLatin1();
    qsizetype fim = bytes.size();
    while (fim > 0 && bytes[fim - 1] == ' ') --fim;
    SecretText senha(std::string_view(bytes.constData(), static_cast<std::size_t>(fim)));
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return senha;
}

}  // namespace

Library abrir_biblioteca_acesso() { return Library::open("FERUSK32.DLL"); }

CControleAcessoDlg::CControleAcessoDlg(CQuendaloftApp& app, QWidget* dono, AbrirBibliotecaAcesso abrir)
    : QDialog(dono), app_(app), abrir_(std::move(abrir)) {
    setWindowTitle(gui::from_latin1(texto::kAcessoTitulo));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grupo = new QGroupBox(gui::from_latin1(texto::kAcessoGrupo), this);
    cpf_ = new QLineEdit(grupo);
    // The validator is parented to the field, so it is deleted with it.
    cpf_->setValidator(new ValidadorCpf(cpf_));
    senha_ = new QLineEdit(grupo);
    senha_->setEchoMode(QLineEdit::Password);
    senha_->setMaxLength(kTamanhoSenha);
    auto* grade = new QGridLayout(grupo);
    grade->addWidget(new QLabel(gui::from_latin1(texto::kAcessoCpf), grupo), 0, 0);
    grade->addWidget(cpf_, 0, 1);
    grade->addWidget(new QLabel(gui::from_latin1(texto::kAcessoSenha), grupo), 1, 0);
    grade->addWidget(senha_, 1, 1);

    prosseguir_ = new QPushButton(gui::from_latin1(texto::kAcessoProsseguir), this);
    prosseguir_->setDefault(true);
    cancelar_ = new QPushButton(gui::from_latin1(texto::kAcessoCancelar), this);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(prosseguir_);
    botoes->addWidget(cancelar_);
    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(grupo);
    tudo->addLayout(botoes);
    setFixedWidth(320);

    // The focus runs on by itself once a field is full.
    QObject::connect(cpf_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // At eleven digits focus moves to the password field; at the twelve-character limit it
        // moves on to "&Prosseguir".
        if (t.size() == kDigitosCpf) senha_->setFocus();
    });
    QObject::connect(senha_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() == kTamanhoSenha) prosseguir_->setFocus();
    });
    QObject::connect(prosseguir_, &QPushButton::clicked, this, [this] { prosseguir(); });
    QObject::connect(cancelar_, &QPushButton::clicked, this, [this] { cancelar(); });
}

CControleAcessoDlg::~CControleAcessoDlg() = default;

// Both symbols must resolve. If either is missing, both pointers are cleared and the library
// released, so a half-loaded library is never kept.
bool CControleAcessoDlg::carregar() {
    biblioteca_ = abrir_();
    if (biblioteca_.ok()) {
        connect_ = biblioteca_.function<FnConnect>("SAConnect");
        disconn_ = biblioteca_.function<FnDisconn>("SADisconn");
    }
    if (connect_ != nullptr && disconn_ != nullptr) return true;
    connect_ = nullptr;
    disconn_ = nullptr;
    biblioteca_ = Library();
    return false;
}

int CControleAcessoDlg::executar() {
    // Without the library the dialog is never shown: the error goes over the parent and 0 is
    // returned.
    if (!carregar()) {
        tell(texto::kTituloPadrao.str(), texto::kAcessoSemBiblioteca.str(), Icon::Error, parentWidget());
        return 0;
    }
    cpf_->setFocus();
    // The typed password is cleared and the entry points dropped whichever way the dialog ended.
    const int fim = exec() == QDialog::Accepted ? 1 : 0;
    senha_->clear();
    connect_ = nullptr;
    disconn_ = nullptr;
    biblioteca_ = Library();
    return fim;
}

void CControleAcessoDlg::recusar(std::string_view mensagem, QLineEdit* foco) {
    tell(texto::kTituloPadrao.str(), std::string(mensagem), Icon::Error, this);
    foco->setFocus();
}

void CControleAcessoDlg::prosseguir() {
    const std::string digitado = cpf_->text().toStdString();
    // The checks run in order: empty CPF, empty password, then CPF validity, so an empty password
    // is reported before an invalid CPF.
    if (digitado.empty()) return recusar(texto::kAcessoCpfVazio, cpf_);
    const SecretText senha = senha_digitada(*senha_);
    if (senha.empty()) return recusar(texto::kAcessoSenhaVazia, senha_);
    const std::string cpf = normalizar_cpf(digitado);
    if (!cpf_valido(cpf)) return recusar(texto::kAcessoCpfInvalido, cpf_);

    // The library's buffers, as it expects them: the CPF terminated in
    // twelve bytes, the password zero-filled in thirteen, a work area of
    // its own; what held the password is wiped whatever happens.
    std::array<char, 12> cpf_lib{};
    // At most eleven characters are copied, so the twelfth byte stays zero; the password likewise
    // keeps a zero thirteenth byte.
    cpf.copy(cpf_lib.data(), kDigitosCpf);
    std::array<char, 13> senha_lib{};
    senha.view().substr(0, kTamanhoSenha).copy(senha_lib.data(), kTamanhoSenha);
    std::array<unsigned char, FERUSK32_AREA_SIZE> area{};
    // The destructor wipes the password copy and the library's area on every return path from here
    // on.
    struct Apagar {
        std::array<char, 13>& senha;
        std::array<unsigned char, FERUSK32_AREA_SIZE>& area;
        ~Apagar() {
            explicit_bzero(senha.data(), senha.size());
            explicit_bzero(area.data(), area.size());
        }
    } apagar{senha_lib, area};

    CursorEspera espera;
    const ServidorAcesso servidor = servidor_acesso(app_.tipo_ambiente());
    const int resultado = connect_(cpf_lib.data(), senha_lib.data(), servidor.nome, servidor.endereco, area.data());
    // On failure the cursor goes off before the message box, and the session is still closed with
    // the same result and area.
    if (const int codigo = codigo_falha_acesso(resultado); codigo != 0) {
        espera.desligar();
        recusar(texto_falha_acesso(codigo), cpf_);
        disconn_(resultado, area.data());
        return;
    }
    // On success the session is closed first; only then is the agent recorded and the dialog
    // accepted.
    disconn_(resultado, area.data());
    app_.autorizar_agente(cpf);
    espera.desligar();
    accept();
}

void CControleAcessoDlg::cancelar() {
    // Cancelling discards any earlier authorizations and tells the user validation was cancelled.
    app_.esquecer_autorizacoes();
    tell(texto::kTituloPadrao.str(), texto::kValidacaoCancelada.str(), Icon::None, this);
    QDialog::reject();
}

// Escape and the close button come here; cancelar calls QDialog::reject directly, so this override
// is not re-entered.
void CControleAcessoDlg::reject() { cancelar(); }

}  // namespace qnd::client
