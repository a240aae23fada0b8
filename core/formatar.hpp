#pragma once
// Filling the system's text models ("%s", "%i", "%d", "%02i", "%u") with
// values that are data, never formats.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qnd::core {

struct Arg {
    Arg(const char* s) : texto(s) {}               // NOLINT: implicit on purpose
    Arg(std::string s) : texto(std::move(s)) {}    // NOLINT
    Arg(std::string_view s) : texto(s) {}          // NOLINT
    Arg(int v) : texto(std::to_string(v)), numero(v), inteiro(true) {}  // NOLINT
    Arg(unsigned v) : texto(std::to_string(v)), numero(static_cast<long long>(v)), inteiro(true) {}  // NOLINT
    std::string texto;
    long long numero = 0;
    bool inteiro = false;
};

std::string preencher(std::string_view modelo, std::initializer_list<Arg> valores);

}  // namespace qnd::core
