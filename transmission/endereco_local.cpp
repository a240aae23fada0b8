/*
 * Looks up the host's name, resolves it to IPv4 stream addresses and writes the first one in
 * dotted form, leaving the loopback text in place when either step fails.
 */
#include "transmission/endereco_local.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kv {

bool verificar_endereco_local(std::string& endereco) {
    endereco = "127.0.0.1";
    char nome[100] = {};
    if (gethostname(nome, sizeof nome - 1) != 0) return false;
    addrinfo dica{};
    dica.ai_family = AF_INET;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(nome, nullptr, &dica, &lista) != 0 || lista == nullptr) return false;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(lista->ai_addr);
    // s_addr is in network byte order, so b[0] is the address's first octet.
    const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr.s_addr);
    char texto[16];
    std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    freeaddrinfo(lista);
    endereco = texto;
    return true;
}

}  // namespace kv
