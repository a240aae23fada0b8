// The box that asks for a password: the prompt's text, a line that echoes
// no characters, OK and Cancel.
#include "platform/gui/application.hpp"
#include "platform/gui/message_box.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qnd::gui {
namespace {

// Overwrites the characters of a string Qt holds, so the typed secret does
// not stay in freed memory.
void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

void wipe(QByteArray& bytes) {
    bytes.fill('\0');
    bytes.clear();
}

}  // namespace

bool show_secret_box(const SecretPrompt& prompt, SecretText& secret) {
    secret.clear();
    // On the heap and watched, as the message box is.
    QPointer<QDialog> box = new QDialog(owner_widget(prompt.owner));
    box->setObjectName(QStringLiteral("SecretBox"));
    box->setWindowTitle(QString::fromLatin1(prompt.caption));
    auto* text = new QLabel(QString::fromLatin1(prompt.text), box);
    text->setWordWrap(true);
    auto* line = new QLineEdit(box);
    line->setObjectName(QStringLiteral("secret"));
    line->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    layout->addWidget(line);
    layout->addWidget(buttons);
    box->setMinimumWidth(360);

    const int result = box->exec();
    if (box.isNull()) return false;
    bool given = false;
    if (result == QDialog::Accepted) {
        QString typed = line->text();
        QByteArray bytes = typed.toLatin1();
        secret.assign(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        wipe(bytes);
        wipe(typed);
        given = true;
    }
    line->clear();
    delete box.data();
    return given;
}

}  // namespace qnd::gui
