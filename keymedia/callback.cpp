/*
 * Routes every user-interface event through one process-wide callback pointer, which starts as
 * DefaultCallback. That one forwards to a Qt window library when one is present, and otherwise
 * answers as headless. Password entry and seed collection both poll next_key, so they rely on the
 * installed callback eventually returning a non-zero key.
 */
#include "keymedia/callback.hpp"

#include <dlfcn.h>
#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "keymedia/masking.hpp"
#include "platform/export.hpp"
#include "platform/loader.hpp"

namespace qnd::keymedia {

GuiCallbackFn gui_callback();
std::uint32_t headless(std::uint32_t event, std::uint32_t value);

namespace {

std::atomic<qx_callback_fn> g_callback{&DefaultCallback};

}  // namespace

// The Qt window lives in its own library, loaded only when the process
// already runs a Qt application, so the kit never pulls Qt in by itself.
GuiCallbackFn gui_callback() {
    static std::once_flag once;
    static GuiCallbackFn fn = nullptr;
    static Library gui;
    std::call_once(once, [] {
        // The symbol resolves only when Qt Core is loaded, and its pointer is null until an
        // application object exists. The check runs once, so an application created later is not
        // seen; gui stays static so fn remains valid.
        void* self = dlsym(RTLD_DEFAULT, "_ZN16QCoreApplication4selfE");
        if (!self || *static_cast<void**>(self) == nullptr) return;
        gui = Library::open("QXSOFT32GUI");
        if (gui.ok()) fn = gui.function<GuiCallbackFn>("qxsoft_gui_callback");
    });
    return fn;
}

// Without a window nobody can answer, so key reads answer as an escape
// would and nothing waits.
std::uint32_t headless(std::uint32_t event, std::uint32_t value) {
    if (event != event::kKey) return 0;
    // Answering every poll with escape makes next_key return at once, so a headless password read
    // ends with QX_E_ESCAPE.
    if (value & kPollKey) return kEscape;
    return 0;
}

qx_callback_fn install_callback(qx_callback_fn callback) {
    return g_callback.exchange(callback ? callback : &DefaultCallback);
}

std::uint32_t notify(std::uint32_t h, std::uint32_t ev, void* data, std::uint32_t value) {
    return g_callback.load()(h, ev, data, value);
}

// There is no timeout: a callback that always answers 0 keeps this loop spinning.
std::uint32_t next_key(std::uint32_t h) {
    for (;;) {
        const std::uint32_t key = notify(h, event::kKey, nullptr, kPollKey);
        if (key != 0) return key;
    }
}

// Enter (13 or 10) ends input, 8 erases one character, and escape wipes the text.
std::uint32_t read_typed_password(std::uint32_t h, char text[17], std::size_t* length) {
    std::size_t n = 0;
    std::memset(text, 0, 17);
    for (;;) {
        const std::uint32_t key = next_key(h);
        if (key == kEscape) {
            wipe(text, 17);
            *length = 0;
            return QX_E_ESCAPE;
        }
        if (key == 13 || key == 10) {
            notify(h, event::kInputDone, nullptr, 0);
            *length = n;
            return QX_OK;
        }
        if (key == 8) {
            if (n > 0) {
                text[--n] = '\0';
                notify(h, event::kErase, nullptr, 0);
            }
            continue;
        }
        // Other control codes and non-ASCII keys are ignored without any event.
        if (key < 0x20 || key > 0x7E) continue;
        if (n < 16) {
            char c = static_cast<char>(key);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            text[n++] = c;
            notify(h, event::kEcho, nullptr, 0);
        } else {
            notify(h, event::kRefuse, nullptr, 0);
        }
    }
}

// A short read or a failed call (n <= 0) is retried, so the function returns only once every byte
// is filled.
void system_random(std::uint8_t* out, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = getrandom(out + got, length - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
}

// For length 32 the callback sees one poll, then 32 pairs of progress step and key, then a final
// key: 66 events in all, with their answers discarded.
void collect_seed(std::uint32_t h, std::uint8_t* seed, std::uint32_t length) {
    // The seed comes from the system's random source; the events keep the
    // shape of the keyboard collection so a caller's window behaves as before.
    system_random(seed, length);
    notify(h, event::kKey, nullptr, kPollKey);
    for (std::uint32_t i = 0; i < length; ++i) {
        notify(h, event::kProgressStep, nullptr, 0);
        notify(h, event::kKey, nullptr, 1);
    }
    notify(h, event::kKey, nullptr, 1);
}

}  // namespace qnd::keymedia

QND_EXPORT uint32_t DefaultCallback(uint32_t handle, uint32_t event, void* data, uint32_t value) {
    // The GUI's answer is used only when it sets handled; otherwise the headless rule answers.
    return qnd::guarded<uint32_t>(0, [&] {
        if (const qnd::keymedia::GuiCallbackFn gui = qnd::keymedia::gui_callback()) {
            int handled = 0;
            const uint32_t answer = gui(handle, event, data, value, &handled);
            if (handled) return answer;
        }
        return qnd::keymedia::headless(event, value);
    });
}

QND_EXPORT void InternalCallback(uint32_t) {}
