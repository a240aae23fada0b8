/*
 * Builds and runs a QMessageBox for a Prompt. The prompt's Buttons set picks a fixed array of
 * standard-button/answer pairs. That array both lays out the box and maps the clicked button back
 * to the caller's answer code. The escape button is the one whose answer equals cancelling_answer
 * for the set. A QPointer watches the box, so an owner destroyed during exec turns into the
 * cancelling answer.
 */
#include "platform/gui/message_box.hpp"

#include "platform/gui/application.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <array>

namespace qnd::gui {
namespace {

using SB = QMessageBox::StandardButton;

// Array order is both the display order and the index that Prompt::default_button counts in.
constexpr std::array kOk{PromptButton{SB::Ok, IDOK}};
constexpr std::array kOkCancel{PromptButton{SB::Ok, IDOK}, PromptButton{SB::Cancel, IDCANCEL}};
constexpr std::array kYesNo{PromptButton{SB::Yes, IDYES}, PromptButton{SB::No, IDNO}};
constexpr std::array kYesNoCancel{PromptButton{SB::Yes, IDYES}, PromptButton{SB::No, IDNO},
                                  PromptButton{SB::Cancel, IDCANCEL}};
constexpr std::array kRetryCancel{PromptButton{SB::Retry, IDRETRY}, PromptButton{SB::Cancel, IDCANCEL}};
constexpr std::array kAbortRetryIgnore{PromptButton{SB::Abort, IDABORT}, PromptButton{SB::Retry, IDRETRY},
                                       PromptButton{SB::Ignore, IDIGNORE}};

// Error maps to Critical. The final return covers only values outside the enum.
QMessageBox::Icon qt_icon(Icon icon) {
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// A value outside the enum falls back to the single OK set.
std::span<const PromptButton> prompt_buttons(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok: return kOk;
    case Buttons::OkCancel: return kOkCancel;
    case Buttons::YesNo: return kYesNo;
    case Buttons::YesNoCancel: return kYesNoCancel;
    case Buttons::RetryCancel: return kRetryCancel;
    case Buttons::AbortRetryIgnore: return kAbortRetryIgnore;
    }
    return kOk;
}

int show_message_box(const Prompt& prompt) {
    const auto buttons = prompt_buttons(prompt.buttons);
    const int cancelling = cancelling_answer(prompt.buttons);
    // A zero, negative or too-large default picks index 0. Example: YesNo with default 1 picks No,
    // while default 2 falls back to Yes.
    const std::size_t default_index =
        prompt.default_button > 0 && static_cast<std::size_t>(prompt.default_button) < buttons.size()
            ? static_cast<std::size_t>(prompt.default_button)
            : 0;

    // On the heap and watched: the owner may be destroyed while the box is
    // up, and it takes its children with it.
    QPointer<QMessageBox> box = new QMessageBox(qt_icon(prompt.icon), QString::fromLatin1(prompt.caption),
                                                QString::fromLatin1(prompt.text), QMessageBox::NoButton,
                                                owner_widget(prompt.owner));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box->addButton(static_cast<SB>(buttons[i].standard_button));
        if (i == default_index) box->setDefaultButton(b);
        // In the Ok set the cancelling answer is IDOK, so the one OK button also answers Escape.
        // In AbortRetryIgnore the escape button is Abort.
        if (buttons[i].answer == cancelling) box->setEscapeButton(b);
    }
    if (prompt.system_modal) {
        // A system-modal prompt blocks every window of the application and stays above other
        // windows.
        box->setWindowModality(Qt::ApplicationModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }

    box->exec();
    // The box was destroyed along with its owner during exec.
    if (box.isNull()) return cancelling;
    int answer = cancelling;
    // With no clicked button the answer stays cancelling.
    if (QAbstractButton* clicked = box->clickedButton()) {
        const int pressed = box->standardButton(clicked);
        for (const PromptButton& b : buttons) {
            // The set's buttons are all distinct standard buttons, so at most one entry matches.
            if (b.standard_button == pressed) answer = b.answer;
        }
    }
    // The box is deleted here explicitly. Otherwise a parentless box would never be freed, and an
    // owned one would live until its owner does.
    delete box.data();
    return answer;
}

}  // namespace qnd::gui
