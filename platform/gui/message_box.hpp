#pragma once
// The QMessageBox behind the prompt service. Only for the thread that runs
// the QApplication.
#include "platform/gui/prompt.hpp"

#include <span>

namespace qnd::gui {

struct PromptButton {
    int standard_button;  // a QMessageBox::StandardButton
    int answer;           // the code the caller gets for it (IDOK, IDYES...)
};

// The buttons of a set, in the order the box shows them. Prompt's
// default_button counts in this order, so a caller's default names the same
// button in every box of that set.
std::span<const PromptButton> prompt_buttons(Buttons buttons);

// Shows the prompt modally and returns the answer; closing the box gives the
// cancelling answer.
int show_message_box(const Prompt& prompt);

// Asks for a secret in a modal box whose line shows no characters; true with
// the secret, false when cancelled or closed.
bool show_secret_box(const SecretPrompt& prompt, SecretText& secret);

}  // namespace qnd::gui
