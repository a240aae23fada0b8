#pragma once
// The process-wide prompt service through which every library of the system
// asks or tells the user something. Texts are Latin-1 bytes. The answer is
// the button's code (IDOK, IDYES...), which the libraries compare with and
// some hand on to their callers as results. With a GUI (a QApplication, or
// one that can be made on the calling thread) the prompt is a QMessageBox; where no GUI can be had, the answer is
// the one that cancels and the text goes to stderr. Tests install a scripted
// responder (platform/testing/scripted_responder.hpp).
#include "platform/secret_text.hpp"

#include <string>

namespace qnd {

enum Answer : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

struct Prompt {
    std::string caption;            // Latin-1
    std::string text;               // Latin-1
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    bool system_modal = false;
    int default_button = 0;         // 0: the first button
    void* owner = nullptr;          // a QWidget*, or nullptr
};

// A prompt for a secret (a password), typed without echo.
struct SecretPrompt {
    std::string caption;            // Latin-1
    std::string text;               // Latin-1
    void* owner = nullptr;          // a QWidget*, or nullptr
};

class PromptResponder {
public:
    virtual ~PromptResponder() = default;
    virtual int answer(const Prompt& prompt) = 0;
    // A secret prompt: true with the secret written, false when cancelled.
    // One that knows no secrets cancels.
    virtual bool answer_secret(const SecretPrompt&, SecretText& secret) {
        secret.clear();
        return false;
    }
};

// Shows the prompt and returns the button pressed.
int ask(const Prompt& prompt);
// Shortcut: an OK box.
int tell(const std::string& caption, const std::string& text, Icon icon = Icon::Information,
         void* owner = nullptr);
void beep();
// Asks for a secret; true with it in `secret` (Latin-1), false when the user
// cancelled or no GUI can be had (the secret is then left empty).
[[nodiscard]] bool ask_secret(const SecretPrompt& prompt, SecretText& secret);

// Replaces the responder for the whole process; nullptr restores the default.
// Returns the previous one.
PromptResponder* set_prompt_responder(PromptResponder* responder);

// The answer that cancels for a set of buttons (IDCANCEL, IDNO, IDOK...).
int cancelling_answer(Buttons buttons);

}  // namespace qnd
