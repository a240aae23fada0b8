#pragma once
// The server's half of the session-key exchange, apart from any socket: the
// opening block it sends first, and the client's key frame opened into the
// session key.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "tools/reception-server/chaves_servidor.hpp"
#include "tools/reception-server/protocolo.hpp"

namespace recepcao {

struct OpeningBlock {
    std::array<unsigned char, kTamanhoAbertura> bytes{};
    std::array<unsigned char, 16> server_random{};  // S, which the key frame must carry back
};

// nullopt, with the reason, when no random bytes or no RSA operation can be
// had. `wrong_key` enciphers it under a key the client's key file does not
// open (a scripted fault).
std::optional<OpeningBlock> make_opening_block(const ChavesServidor& keys, bool wrong_key, std::string& why);

// The session key from the client's 141-byte key frame, or nullopt with the
// reason for the log.
std::optional<ChaveSessao> open_key_frame(const ChavesServidor& keys,
                                          std::span<const unsigned char, kTamanhoQuadroChave> frame,
                                          std::span<const unsigned char, 16> server_random, std::string& why);

}  // namespace recepcao
