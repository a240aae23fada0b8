#include "platform/gui/prompt.hpp"

#include "platform/console.hpp"

#include "platform/gui/application.hpp"
#include "platform/gui/message_box.hpp"

#include <QApplication>
#include <QThread>

#include <atomic>

#include <dlfcn.h>
#include <cstdio>

// One responder for the whole process. Every library that shows prompts
// carries its own copy of this code, so each copy hands out its slot through
// an exported C function, and every copy asks the dynamic linker for the
// first definition in the process (the program's, which exports it, see
// CMakeLists.txt): a test's scripted responder then answers prompts raised
// inside the libraries too. A function rather than a shared global, so no
// two copies of one global ever coexist.
extern "C" __attribute__((visibility("default")))
std::atomic<qnd::PromptResponder*>* qnd_prompt_responder_slot() {
    static std::atomic<qnd::PromptResponder*> slot{nullptr};
    return &slot;
}

namespace qnd {
namespace {

std::atomic<PromptResponder*>& responder_slot() {
    static std::atomic<PromptResponder*>* const kSlot = [] {
        using SlotFunction = std::atomic<PromptResponder*>* (*)();
        const auto first = reinterpret_cast<SlotFunction>(dlsym(RTLD_DEFAULT, "qnd_prompt_responder_slot"));
        return first != nullptr ? first() : qnd_prompt_responder_slot();
    }();
    return *kSlot;
}

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Said on standard error in the terminal's character set: a program
// without a window still tells its user what it answered for them.
void say_on_terminal(const std::string& caption, const std::string& text, const char* after) {
    std::fprintf(stderr, "[%s] %s%s\n", console::from_latin1(caption).c_str(), console::from_latin1(text).c_str(),
                 after);
}

// A box is shown only on the thread of a widget application, which is made
// here only where a desktop is there: a program without one (a platform
// named by QT_QPA_PLATFORM alone, even one that does not exist) gets its
// answer on the terminal instead of Qt ending it. A platform that draws
// nowhere (offscreen, minimal) would hold the box open for a click nobody
// can give: the program would hang unseen.
bool window_can_be_answered() {
    return gui::ensure_desktop_application() && gui::platform_shows_windows();
}

int answer_without_gui(const Prompt& prompt) {
    say_on_terminal(prompt.caption, prompt.text, "");
    return cancelling_answer(prompt.buttons);
}

}  // namespace

int ask(const Prompt& prompt) {
    if (PromptResponder* responder = responder_slot().load()) {
        return responder->answer(prompt);
    }
    if (window_can_be_answered()) return gui::show_message_box(prompt);
    return answer_without_gui(prompt);
}

int tell(const std::string& caption, const std::string& text, Icon icon, void* owner) {
    Prompt prompt;
    prompt.caption = caption;
    prompt.text = text;
    prompt.icon = icon;
    prompt.owner = owner;
    return ask(prompt);
}

void beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && on_gui_thread()) {
        QApplication::beep();
    }
}

bool ask_secret(const SecretPrompt& prompt, SecretText& secret) {
    secret.clear();
    if (PromptResponder* responder = responder_slot().load()) return responder->answer_secret(prompt, secret);
    if (window_can_be_answered()) return gui::show_secret_box(prompt, secret);
    say_on_terminal(prompt.caption, prompt.text, " (no window can be shown: cancelled)");
    return false;
}

PromptResponder* set_prompt_responder(PromptResponder* responder) {
    return responder_slot().exchange(responder);
}

namespace gui {

bool dialogs_answerable() { return responder_slot().load() != nullptr || platform_shows_windows(); }

}  // namespace gui

int cancelling_answer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok: return IDOK;
    case Buttons::OkCancel: return IDCANCEL;
    case Buttons::YesNo: return IDNO;
    case Buttons::YesNoCancel: return IDCANCEL;
    case Buttons::RetryCancel: return IDCANCEL;
    case Buttons::AbortRetryIgnore: return IDABORT;
    }
    return IDCANCEL;
}

}  // namespace qnd
