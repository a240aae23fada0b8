#pragma once
// The client's message models: each "%s" of a model takes the next value.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qnd::client {

// `modelo` with its "%s" replaced by `valores` in turn; the "%s" left over
// stay, and so do the values left over unused.
std::string formatar(std::string_view modelo, std::initializer_list<std::string_view> valores);

}  // namespace qnd::client
