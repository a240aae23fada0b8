// The key only obscures public tax codes from a casual look at the files: it
// is a constant of the file format that every copy of these tables shares, not
// a secret, and so it stays in the code. As the format asks, it is never kept
// whole: two halves are joined into a local buffer for one pass over a table
// and the buffer is cleared afterwards.
#include "validators/tables/chave_tabela.hpp"

#include <array>
#include <cstring>

namespace qnd::tabelas {

namespace {

constexpr std::array<unsigned char, kTamanhoChave> kMetadeA = {
    0x4D, 0x2F, 0x04, 0x70, 0xCE, 0x2C, 0xBA, 0xA9, 0xE6, 0x0A, 0x9F, 0x15, 0x38, 0xBF,
    0xBA, 0xC5, 0xD9, 0x19, 0x50, 0x0C, 0xFC, 0xD8, 0x2D, 0x99, 0xAB, 0x6C, 0x16, 0x23,
    0x57, 0x0C, 0x65, 0x32, 0x41, 0xDD, 0x9D, 0x4A, 0xA6, 0xC5, 0xD4, 0xE2};
constexpr std::array<unsigned char, kTamanhoChave> kMetadeB = {
    0x4E, 0xC5, 0x86, 0xAD, 0x03, 0xFB, 0x51, 0xA5, 0xE2, 0x7D, 0x30, 0x57, 0x6A, 0x46,
    0x01, 0x15, 0xCF, 0x1E, 0xC9, 0x5B, 0xB5, 0x45, 0x7F, 0xB3, 0xC1, 0x50, 0x67, 0x76,
    0x4E, 0xEF, 0x62, 0x9C, 0x2A, 0x49, 0x4D, 0x6E, 0x6F, 0x76, 0xA3, 0x6A};

// The halves differ in every place, so the key has no zero byte.
constexpr bool sem_zero() {
    for (std::size_t i = 0; i < kTamanhoChave; ++i) {
        if (kMetadeA[i] == kMetadeB[i]) return false;
    }
    return true;
}
static_assert(sem_zero(), "a zero key byte would leave that place of every table in the clear");

class ChaveMontada {
public:
    ChaveMontada() noexcept {
        for (std::size_t i = 0; i < kTamanhoChave; ++i) bytes_[i] = static_cast<unsigned char>(kMetadeA[i] ^ kMetadeB[i]);
    }
    ~ChaveMontada() { explicit_bzero(bytes_.data(), bytes_.size()); }
    ChaveMontada(const ChaveMontada&) = delete;
    ChaveMontada& operator=(const ChaveMontada&) = delete;
    unsigned char operator[](std::size_t i) const noexcept { return bytes_[i]; }

private:
    std::array<unsigned char, kTamanhoChave> bytes_{};
};

}  // namespace

void DesembaralharTabelaCodigos(std::span<char> bytes, std::size_t posicao) noexcept {
    const ChaveMontada chave;
    std::size_t k = posicao % kTamanhoChave;
    for (char& c : bytes) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ chave[k]);
        if (++k == kTamanhoChave) k = 0;
    }
}

std::string embaralhar(std::string_view plano) {
    std::string out(plano);
    DesembaralharTabelaCodigos(out);
    return out;
}

}  // namespace qnd::tabelas
