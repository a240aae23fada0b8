#pragma once
// Exported entry points of the system's libraries.
//
// Declaration programs, installers and the core's run-time binding find a
// function by its mixed-case or its upper-case name, so every export carries
// both, and both reach one function. The decorated stdcall names of the
// interface tables (_Name@8) cannot exist in ELF, where '@' marks a symbol
// version, and are not exported:
//
//   QND_EXPORT int IdentificarDeclaracao(RegistroDeclaracao* r, void* owner) { ... }
//   QND_ALIAS(IdentificarDeclaracao, IDENTIFICARDECLARACAO)
//
// No exception may cross an export: wrap the body in qnd::guarded().
#include <exception>
#include <utility>

#define QND_EXPORT extern "C" __attribute__((visibility("default")))

// A second exported name for an exported function defined in the same file.
#define QND_ALIAS(name, alias_name)                                           \
    extern "C" __attribute__((visibility("default"), alias(#name)))          \
    decltype(name) alias_name;

namespace qnd {

// Runs body and returns its result; any exception becomes `on_exception`.
template <class R, class F>
R guarded(R on_exception, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return on_exception;
    }
}

// For exports that return nothing.
template <class F>
void guarded_void(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

}  // namespace qnd
