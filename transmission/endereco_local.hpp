#pragma once
// The computer's IPv4 address, which every header record carries.
#include <string>

namespace kv {

// The first IPv4 address the host name resolves to, as "%u.%u.%u.%u";
// "127.0.0.1" and false when the name cannot be had or resolved.
bool verificar_endereco_local(std::string& endereco);

}  // namespace kv
