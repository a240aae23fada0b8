/*
 * Builds the server's opening block and opens the client's key frame, with no socket involved, so
 * the front room calls both around its own I/O. The random bytes drawn for the opening block also
 * yield the server random that open_key_frame later passes to chave_do_bloco to check the client's
 * reply.
 */
#include "tools/reception-server/key_exchange.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace recepcao {

std::optional<OpeningBlock> make_opening_block(const ChavesServidor& keys, bool wrong_key, std::string& why) {
    std::array<unsigned char, kBlocoRsa> r{};
    if (RAND_bytes(r.data(), static_cast<int>(r.size())) != 1) {
        why = "handshake: no random bytes";
        return std::nullopt;
    }
    preparar_bloco_abertura(r);
    OpeningBlock block;
    block.server_random = aleatorio_servidor(r);
    block.bytes[0] = 0x01;
    block.bytes[1] = 0x00;
    block.bytes[2] = 0x83;
    const bool enciphered =
        keys.cifrar_abertura(r, std::span<unsigned char, kBlocoRsa>(block.bytes.data() + 3, kBlocoRsa), wrong_key);
    // The plain random block is wiped once the encipher step has run, whether or not it worked.
    OPENSSL_cleanse(r.data(), r.size());
    if (!enciphered) {
        why = "handshake: the opening block cannot be enciphered";
        return std::nullopt;
    }
    return block;
}

std::optional<ChaveSessao> open_key_frame(const ChavesServidor& keys,
                                          std::span<const unsigned char, kTamanhoQuadroChave> frame,
                                          std::span<const unsigned char, 16> server_random, std::string& why) {
    std::array<unsigned char, kBlocoRsa> p{};
    if (frame[0] != 0x01 || frame[1] != 0x00 || frame[2] != 0x8D ||
        !keys.abrir_bloco_chave(frame.subspan<3, kBlocoRsa>(), p)) {
        why = "handshake: the key frame does not open";
        return std::nullopt;
    }
    auto key = chave_do_bloco(p, server_random);
    // Wiped before the check's result is looked at, so the deciphered block is cleared on both
    // paths.
    OPENSSL_cleanse(p.data(), p.size());
    if (!key) why = "handshake: the key frame does not check";
    return key;
}

}  // namespace recepcao
