// A library of its own that shows a prompt, as the system's libraries do,
// with its own copy of the prompt service.
#include "platform/gui/prompt.hpp"

extern "C" __attribute__((visibility("default"))) int probe_ask(const char* text) {
    qnd::Prompt prompt;
    prompt.caption = "Probe";
    prompt.text = text;
    prompt.buttons = qnd::Buttons::YesNo;
    return qnd::ask(prompt);
}
