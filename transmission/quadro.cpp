/*
 * Frames the traffic with the server: a type byte, a two-byte big-endian total length, the
 * ten-character CRC text of the payload, then the payload. Incoming bytes collect in a
 * MontadorQuadros, which hands out whole frames; receber_respostas decrypts each past its first
 * three bytes and parses it with ler_resposta, and receber_restante treats what is left at the end
 * as one last reply. The key exchange's blocks carry the same CRC text.
 */
#include "transmission/quadro.hpp"

#include <cstring>

#include "platform/text/crc32.hpp"

namespace kv {

namespace {
constexpr char kNomeAlgoritmo[12] = "RC4Algoritm";  // with its NUL
}

// The payload starts at buffer, which must hold it plus the header: it is moved up and the header
// written before it. Answers the frame's length, or 0 for an empty or oversized payload or a CRC
// of 0; a 300-byte frame gets 0x01 0x2C in bytes 1 and 2.
std::size_t montar_quadro(unsigned char* buffer, std::size_t carga) {
    if (carga == 0 || carga > kCargaMaxima) return 0;
    const std::uint32_t crc = qnd::crc32_of(buffer, carga);
    if (crc == 0) return 0;
    std::memmove(buffer + kCabecalhoQuadro, buffer, carga);
    char texto[11];
    qnd::crc_text(crc, texto);
    std::memcpy(buffer + 3, texto, 10);
    const std::size_t total = carga + kCabecalhoQuadro;
    buffer[0] = kTipoQuadro;
    buffer[1] = static_cast<unsigned char>(total >> 8);
    buffer[2] = static_cast<unsigned char>(total & 0xFF);
    return total;
}

bool verificar_quadro(const unsigned char* quadro, std::size_t disponivel) {
    // The length takes three bytes to read; the frame must be at least the smallest reply, fit in
    // what arrived, and carry the CRC text of its bytes after the header.
    if (disponivel < 3) return false;
    const std::size_t tamanho = comprimento_quadro(quadro);
    if (tamanho < kMenorResposta || tamanho > disponivel) return false;
    char texto[11];
    qnd::crc_text(qnd::crc32_of(quadro + kCabecalhoQuadro, tamanho - kCabecalhoQuadro), texto);
    return std::memcmp(texto, quadro + 3, 10) == 0;
}

Resposta ler_resposta(const unsigned char* quadro, std::size_t tamanho) {
    Resposta r;
    auto texto_ate_nul = [](const unsigned char* p, std::size_t n) {
        const void* nul = std::memchr(p, 0, n);
        const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : n;
        return std::string(reinterpret_cast<const char*>(p), len);
    };
    // A frame that fails the check gives code 0 and the raw bytes up to a NUL as text; a good one
    // reads bytes 13 to 15 as digits, so "201" gives (2×10+0)×10+1 = 201.
    if (verificar_quadro(quadro, tamanho)) {
        const std::size_t fim = comprimento_quadro(quadro);
        // The code's bytes are not tested for being digits, as the server
        // has always sent digits there.
        for (std::size_t i = 13; i < 16; ++i) r.codigo = r.codigo * 10 + (quadro[i] - '0');
        r.texto = texto_ate_nul(quadro + 16, fim - 16);
    } else {
        r.codigo = 0;
        r.texto = texto_ate_nul(quadro, tamanho);
    }
    return r;
}

void MontadorQuadros::acrescentar(const unsigned char* dados, std::size_t n) {
    buffer_.insert(buffer_.end(), dados, dados + n);
}

std::optional<std::vector<unsigned char>> MontadorQuadros::proximo(bool& invalido) {
    invalido = false;
    if (buffer_.size() < 3) return std::nullopt;
    const std::size_t tamanho = comprimento_quadro(buffer_.data());
    // A length out of bounds cannot be waited out: the whole buffer goes back as one frame, with
    // invalido set. Otherwise bytes wait until the frame is whole, and the bytes after it stay for
    // the next call.
    if (tamanho < kMenorResposta || tamanho > kTamanhoQuadro) {
        invalido = true;
        std::vector<unsigned char> tudo;
        tudo.swap(buffer_);
        return tudo;
    }
    if (buffer_.size() < tamanho) return std::nullopt;
    std::vector<unsigned char> quadro(buffer_.begin(), buffer_.begin() + static_cast<long>(tamanho));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(tamanho));
    return quadro;
}

void receber_respostas(MontadorQuadros& montador, const unsigned char* dados, std::size_t n,
                       const std::function<bool(unsigned char*, std::size_t)>& decifrar,
                       const std::function<bool(const Resposta&)>& tratar) {
    montador.acrescentar(dados, n);
    bool invalido = false;
    while (auto quadro = montador.proximo(invalido)) {
        // A frame whose length field is out of bounds fails the check like
        // one whose CRC does not match: reply code 0.
        if (quadro->size() > 3 && !decifrar(quadro->data() + 3, quadro->size() - 3)) return;
        if (!tratar(ler_resposta(quadro->data(), quadro->size()))) return;
    }
}

std::vector<unsigned char> MontadorQuadros::restante() {
    std::vector<unsigned char> tudo;
    tudo.swap(buffer_);
    return tudo;
}

bool receber_restante(MontadorQuadros& montador,
                      const std::function<bool(unsigned char*, std::size_t)>& decifrar,
                      const std::function<bool(const Resposta&)>& tratar) {
    std::vector<unsigned char> quadro = montador.restante();
    if (quadro.empty()) return false;
    // Nothing left answers false; a remainder whose decryption fails still counts as handled.
    if (quadro.size() > 3 && !decifrar(quadro.data() + 3, quadro.size() - 3)) return true;
    tratar(ler_resposta(quadro.data(), quadro.size()));
    return true;
}

// R begins with a CRC text and S; S is copied out only when that text matches S's CRC.
bool conferir_bloco_servidor(const unsigned char r[kBlocoRsa], unsigned char s[16]) {
    // The server's block checks as a 29-byte frame would: 0x01 0x00 0x1D,
    // then R's CRC text and S.
    unsigned char quadro[29];
    quadro[0] = kTipoQuadro;
    quadro[1] = 0x00;
    quadro[2] = 0x1D;
    std::memcpy(quadro + 3, r, 26);
    if (!verificar_quadro(quadro, sizeof quadro)) return false;
    std::memcpy(s, r + 10, 16);
    return true;
}

// K's CRC text, then K from offset 10, the name with its NUL from offset 42, zeros after; false
// when K's CRC is 0.
bool montar_bloco_chave(const unsigned char k[32], unsigned char texto[kBlocoRsa]) {
    const std::uint32_t crc = qnd::crc32_of(k, 32);
    if (crc == 0) return false;
    std::memset(texto, 0, kBlocoRsa);
    char digitos[11];
    qnd::crc_text(crc, digitos);
    std::memcpy(texto, digitos, 10);
    std::memcpy(texto + 10, k, 32);
    std::memcpy(texto + 42, kNomeAlgoritmo, sizeof kNomeAlgoritmo);
    return true;
}

// The length's high byte is 0, so the frame's size must fit one byte; zeros fill the frame after
// the block.
void montar_quadro_chave(const unsigned char e[kBlocoRsa], unsigned char quadro[kQuadroChave]) {
    quadro[0] = kTipoQuadro;
    quadro[1] = 0x00;
    quadro[2] = static_cast<unsigned char>(kQuadroChave);
    std::memcpy(quadro + 3, e, kBlocoRsa);
    std::memset(quadro + 3 + kBlocoRsa, 0, kQuadroChave - 3 - kBlocoRsa);
}

}  // namespace kv
