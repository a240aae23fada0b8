#include "platform/prompt.hpp"

#include "platform/gui/application.hpp"
#include "platform/gui/message_box.hpp"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <cstdio>

// One responder for the whole process. Every library that shows prompts
// carries its own copy of this code, so the slot is an exported C symbol:
// the dynamic linker binds every copy to the first definition it finds (the
// program's, which exports it, see CMakeLists.txt), and a test's scripted
// responder then answers prompts raised inside the libraries too.
extern "C" __attribute__((visibility("default")))
std::atomic<qnd::PromptResponder*> qnd_prompt_responder_slot;
std::atomic<qnd::PromptResponder*> qnd_prompt_responder_slot{nullptr};

namespace qnd {
namespace {

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

int answer_without_gui(const Prompt& prompt) {
    std::fprintf(stderr, "[%s] %s\n", prompt.caption.c_str(), prompt.text.c_str());
    return cancelling_answer(prompt.buttons);
}

}  // namespace

int ask(const Prompt& prompt) {
    if (PromptResponder* responder = qnd_prompt_responder_slot.load()) {
        return responder->answer(prompt);
    }
    if (gui::ensure_application() && on_gui_thread()) return gui::show_message_box(prompt);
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

PromptResponder* set_prompt_responder(PromptResponder* responder) {
    return qnd_prompt_responder_slot.exchange(responder);
}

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
