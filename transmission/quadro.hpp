#pragma once
// Frames of the reception protocol and the blocks of the session-key
// exchange, byte for byte.
//
//   frame: 0x01, length (2 bytes, big-endian, header included), ten CRC
//          digits of the payload, payload. Bytes from 3 on travel enciphered.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

inline constexpr std::size_t kTamanhoQuadro = 2048;    // the session's frame buffer
inline constexpr std::size_t kCabecalhoQuadro = 13;    // type, length, CRC text
inline constexpr std::size_t kCargaMaxima = kTamanhoQuadro - kCabecalhoQuadro;
inline constexpr std::size_t kMenorResposta = 16;      // header and a three-digit code
inline constexpr std::size_t kBlocoRsa = 128;
inline constexpr std::size_t kBlocoAbertura = 3 + kBlocoRsa;  // server's opening block, examined part
inline constexpr std::size_t kQuadroChave = 141;
inline constexpr std::uint8_t kTipoQuadro = 0x01;

// Frames `carga` bytes that stand at the start of `buffer` (capacity
// kTamanhoQuadro): moves them up 13 bytes and writes the header. Answers the
// frame's total length, or 0 when the payload cannot be framed (empty, too
// long, or its CRC is 0).
[[nodiscard]] std::size_t montar_quadro(unsigned char* buffer, std::size_t carga);

// True when the length field is at least 16, the frame holds that many bytes
// (`disponivel`), and bytes 3-12 are the CRC text of bytes 13 to length-1.
[[nodiscard]] bool verificar_quadro(const unsigned char* quadro, std::size_t disponivel);

// The length field of a frame whose first 3 bytes are there.
inline std::size_t comprimento_quadro(const unsigned char* quadro) {
    return static_cast<std::size_t>(quadro[1]) * 256u + quadro[2];
}

struct Resposta {
    int codigo = 0;        // 0 after a frame that failed its check
    std::string texto;     // from byte 16 (or the whole frame when it failed), up to a NUL
};
// Reads a deciphered frame of `tamanho` bytes.
[[nodiscard]] Resposta ler_resposta(const unsigned char* quadro, std::size_t tamanho);

// Puts back together the reply frames that TCP delivers in pieces: a frame
// leaves when its length field's bytes are there. A length field below 16
// or beyond what the frame buffer holds makes the buffered bytes one bad
// frame at once (no later bytes could mend it).
class MontadorQuadros {
public:
    void acrescentar(const unsigned char* dados, std::size_t n);
    // The next whole frame (still enciphered), or nullopt to wait for more.
    // `invalido` tells that the frame's length field is out of bounds.
    [[nodiscard]] std::optional<std::vector<unsigned char>> proximo(bool& invalido);
    std::size_t pendentes() const { return buffer_.size(); }
    // Takes what is buffered (the peer closed before a frame was whole).
    std::vector<unsigned char> restante();

private:
    std::vector<unsigned char> buffer_;
};

// Takes one read from the socket: every whole frame in it is deciphered
// from byte 3 on by `decifrar` (a fresh key stream per frame), checked and
// handed to `tratar` as (code, text); stops when `tratar` answers false.
void receber_respostas(MontadorQuadros& montador, const unsigned char* dados, std::size_t n,
                       const std::function<bool(unsigned char*, std::size_t)>& decifrar,
                       const std::function<bool(const Resposta&)>& tratar);

// The peer closed: the bytes that never made a whole frame are handed as
// one frame, which fails its check. False when nothing was left.
bool receber_restante(MontadorQuadros& montador,
                      const std::function<bool(unsigned char*, std::size_t)>& decifrar,
                      const std::function<bool(const Resposta&)>& tratar);

// ---- session-key exchange --------------------------------------------

// Checks R (the opened RSA block without its leading byte: CRC text at
// 0-9, the server's random bytes S at 10-25) and copies S out.
[[nodiscard]] bool conferir_bloco_servidor(const unsigned char r[kBlocoRsa], unsigned char s[16]);

// The 128-byte plaintext handed to the RSA step: CRC text of K, K (32 bytes),
// "RC4Algoritm" and a NUL, zero filler. False when the CRC of K is 0.
[[nodiscard]] bool montar_bloco_chave(const unsigned char k[32], unsigned char texto[kBlocoRsa]);

// The key frame: 0x01 0x00 0x8D, the RSA result E, ten zero bytes.
void montar_quadro_chave(const unsigned char e[kBlocoRsa], unsigned char quadro[kQuadroChave]);

// The stream key of the session: K bytes 12 to 27.
inline const unsigned char* chave_fluxo(const unsigned char k[32]) { return k + 12; }

}  // namespace kv
