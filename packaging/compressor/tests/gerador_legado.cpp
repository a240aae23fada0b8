/*
 * Writes a legacy set's volumes in two passes. The first cuts the members, in order, into pieces
 * no larger than the room left in the current volume, and opens a new volume only when the current
 * one is full. The second pass writes each volume's header, then each piece's entry and imploded
 * stream. The XOR key index runs over the whole set, so later volumes continue the key cycle where
 * earlier ones stopped.
 */
#include "packaging/compressor/tests/gerador_legado.hpp"

#include "packaging/codec/tests/stormlib.hpp"

#include <algorithm>
#include <limits>

namespace qnd::compressor::testes {

namespace {

// Appends the low `largura` bytes of `valor`, least significant first; any higher bytes are
// dropped.
void poe(Bytes& b, std::uint64_t valor, std::size_t largura) {
    for (std::size_t i = 0; i < largura; ++i) b.push_back(static_cast<unsigned char>(valor >> (8 * i)));
}

// A piece is the member's index, its first byte, its byte count, and whether it ends its member.
struct Pedaco {
    std::size_t membro;
    std::size_t de;
    std::size_t n;
    bool ultimo;
};

// The marker is laid over blanks, with CR LF in the last two bytes; `tamanho` must be at least 2
// and at least the marker's length.
Bytes registro(std::string_view marca, std::size_t tamanho) {
    Bytes r(tamanho, ' ');
    std::copy(marca.begin(), marca.end(), r.begin());
    r[tamanho - 2] = '\r';
    r[tamanho - 1] = '\n';
    return r;
}

}  // namespace

Bytes registro_kmro98() { return registro("KMRO9898", 217); }
Bytes registro_kmro2000() { return registro("KMRO20002000", 221); }

std::vector<Bytes> gerar_conjunto_legado(const std::vector<MembroLegado>& membros, const OpcoesLegado& o) {
    // A limit of 0 means no limit, so every member goes into a single volume.
    const std::size_t limite = o.por_volume == 0 ? std::numeric_limits<std::size_t>::max() : o.por_volume;
    std::vector<std::vector<Pedaco>> volumes(1);
    std::size_t usado = 0;
    std::uint64_t total = 0;
    for (std::size_t m = 0; m < membros.size(); ++m) {
        const std::size_t tamanho = membros[m].conteudo.size();
        total += tamanho;
        std::size_t de = 0;
        // The do-while gives an empty member one piece, with n 0 and the last-piece flag set. With
        // a limit of 100 and a 150-byte member in an empty set, it writes (0, 100), sees the
        // volume full, opens a new volume and writes (100, 50, last).
        do {
            // A new volume opens only when another piece is due. So a set whose bytes exactly fill
            // a volume gets no empty volume after it.
            if (usado == limite) {
                volumes.emplace_back();
                usado = 0;
            }
            const std::size_t n = std::min(tamanho - de, limite - usado);
            volumes.back().push_back({m, de, n, de + n == tamanho});
            de += n;
            usado += n;
        } while (de < tamanho);
    }
    std::vector<Bytes> out;
    std::size_t indice = 0;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        Bytes b = o.prefixo;
        const Bytes marca = {6, 'Z', 'O', 'L', 'C', 'M', 'P', 0, 0, 0, 0, 0};
        b.insert(b.end(), marca.begin(), marca.end());
        poe(b, v + 1, 2);
        b.insert(b.end(), o.chave.begin(), o.chave.end());
        // The continuation flag is 1 on every volume except the last.
        b.push_back(v + 1 < volumes.size() ? 1 : 0);
        // The total counts whole members across the set and is the same on every volume.
        poe(b, total, 4);
        poe(b, o.ano, 4);
        for (const Pedaco& p : volumes[v]) {
            const MembroLegado& m = membros[p.membro];
            Bytes fluxo;
            // An empty piece gets no stream and leaves the key index where it was.
            if (p.n > 0) {
                const Bytes parte(m.conteudo.begin() + static_cast<long>(p.de),
                                  m.conteudo.begin() + static_cast<long>(p.de + p.n));
                fluxo = qnd::codec::testing::storm_implode(parte, 0, 4096);
                for (unsigned char& c : fluxo) c ^= o.chave[indice++ % 4];
            }
            b.push_back(static_cast<unsigned char>(m.nome.size()));
            Bytes nome(32, 0);
            std::copy(m.nome.begin(), m.nome.end(), nome.begin());
            b.insert(b.end(), nome.begin(), nome.end());
            b.push_back(p.ultimo ? 0 : 1);
            b.push_back(0);
            poe(b, m.conteudo.size(), 4);
            // The CRC covers the whole member and is written only on the member's last piece;
            // earlier pieces carry 0.
            poe(b, p.ultimo ? crc32_de(m.conteudo) : 0, 4);
            // The end offset counts from the start of the volume's bytes, prefix included, and is
            // taken just before this 4-byte field is appended.
            poe(b, b.size() + 4 + fluxo.size(), 4);
            b.insert(b.end(), fluxo.begin(), fluxo.end());
        }
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace qnd::compressor::testes
