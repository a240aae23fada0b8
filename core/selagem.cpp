// The input is read in blocks of 2,048 bytes, as the compression library's
// other callers hand it their records. The byte substitution that the sealed
// format allows for is the identity here, so blocks go to the library as read.
// The archive is written under a name of its own beside the sealed file and
// takes its place only once whole: a sealing that fails or runs out of room
// leaves an earlier sealed file as it was.
#include "core/selagem.hpp"

#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"
#include "outside/pkwin32/pkwin32.h"

#include <cstdio>
#include <cstring>

namespace qnd::core {

namespace {

constexpr std::size_t kBloco = 2048;
constexpr long kPosicaoTamanho = 48;

// A compression session that is ended on every way out, so that a failure
// halfway never keeps the next sealing in this process from starting one.
class SessaoCompressao {
public:
    explicit SessaoCompressao(const char* saida) : aberta_(_init_pkc(saida) != -1) {}
    SessaoCompressao(const SessaoCompressao&) = delete;
    SessaoCompressao& operator=(const SessaoCompressao&) = delete;
    ~SessaoCompressao() {
        if (aberta_) _end_pkc();
    }
    bool aberta() const { return aberta_; }
    bool encerrar() {
        aberta_ = false;
        return _end_pkc() != -1;
    }

private:
    bool aberta_;
};

int falha(int codigo, int* erro) {
    if (erro != nullptr) *erro = codigo;
    return codigo;
}

}  // namespace

int CompactarArquivoComCrc(const char* entrada, const char* saida, char* crc_entrada, char* crc_saida, int* erro) {
    if (crc_entrada != nullptr) crc_entrada[0] = '\0';
    if (crc_saida != nullptr) crc_saida[0] = '\0';
    if (entrada == nullptr || saida == nullptr) return falha(400, erro);
    FileHandle in = open_regular_file(entrada);
    if (!in) return falha(401, erro);

    // A work file of the program's own: the user's alone.
    AtomicFile destino(saida, NewFileMode::Private);
    const std::filesystem::path temporario = destino.open() ? destino.hand_over() : std::filesystem::path();
    if (temporario.empty()) return falha(403, erro);
    std::uint32_t crc = 0;
    {
        SessaoCompressao sessao(temporario.c_str());
        if (!sessao.aberta()) return falha(403, erro);
        if (_hdr_pkc(entrada) == -1) return falha(404, erro);
        unsigned char bloco[kBloco];
        std::size_t n = 0;
        while ((n = std::fread(bloco, 1, kBloco, in.get())) > 0) {
            qnd::crc32(bloco, static_cast<std::uint32_t>(n), &crc);
            if (_do_pkc(bloco, static_cast<unsigned>(n)) == -1) return falha(402, erro);
        }
        if (std::ferror(in.get())) return falha(401, erro);
        if (_fls_pkc() == -1) return falha(405, erro);
        if (!sessao.encerrar()) return falha(406, erro);
    }
    in.reset();

    FileHandle out = open_regular_file(temporario);
    if (!out) return falha(407, erro);
    std::uint32_t crc_selado = 0;
    unsigned char bloco[kBloco];
    std::size_t n = 0;
    while ((n = std::fread(bloco, 1, kBloco, out.get())) > 0) qnd::crc32(bloco, static_cast<std::uint32_t>(n), &crc_selado);
    if (std::ferror(out.get())) return falha(407, erro);
    out.reset();
    if (!destino.commit() && !destino.replaced()) return falha(406, erro);
    if (crc_entrada != nullptr) qnd::crc_text(crc, crc_entrada);
    if (crc_saida != nullptr) qnd::crc_text(crc_selado, crc_saida);
    return 0;
}

std::optional<std::uint32_t> tamanho_registrado(const std::filesystem::path& arquivo) {
    const FileHandle f = open_regular_file(arquivo);
    if (!f || std::fseek(f.get(), kPosicaoTamanho, SEEK_SET) != 0) return std::nullopt;
    unsigned char b[4];
    if (std::fread(b, 1, 4, f.get()) != 4) return std::nullopt;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace qnd::core
