#pragma once
// Exported entry points of the system's libraries.
//
// The original libraries exported most functions under a mixed-case name, an
// upper-case name and a decorated stdcall name. ELF has no stdcall and uses
// '@' for symbol versions, so the decorated names cannot exist; every export
// keeps the other two, and both names reach one function:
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
