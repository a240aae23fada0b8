// The least a validator of the 10-argument form does: every line of the
// declaration ends in the CRC text of its body; the header begins with the
// marker the core found; the control number is taken from the header at the
// row's column. An accepted declaration leaves its validated copy (the bytes
// of the declaration) and no error report; a rejected one leaves the error
// report and no copy.
//
// The file streams through one fixed buffer: the copy is written as the
// bytes are read, each line's CRC is taken where it lies in the buffer, and
// the report collects in a fixed buffer that goes to its file when full, so
// the memory used does not grow with the declaration.
#include "outside/veltra32/veltra32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/export.hpp"
#include "platform/file_handle.hpp"
#include "platform/latin1.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"

namespace {

constexpr int kAceita = 0;
constexpr int kRejeitada = 1;
constexpr int kFalhaArquivo = 2;
constexpr std::size_t kTamanhoCrc = 10;
constexpr std::size_t kBloco = 64 * 1024;
// A line longer than the buffer has its start taken into the CRC and
// dropped; these last bytes stay, since they may be the CRC text and the CR.
constexpr std::size_t kCauda = kTamanhoCrc + 1;
// What of the header line is kept for its checks (marker and control
// number lie near its start).
constexpr std::size_t kPrefixoCabecalho = 4096;

constexpr auto kVazia = qnd::latin1(u8"Arquivo de declaração vazio.");
constexpr auto kMarca = qnd::latin1(u8"Linha 1: o cabeçalho não é o da declaração identificada.");
constexpr auto kControle = qnd::latin1(u8"Linha 1: número de controle ausente no cabeçalho.");
constexpr auto kCrc = qnd::latin1(u8": valor de controle não confere.");

std::string aparado(const char* s) {
    std::string t = s == nullptr ? std::string() : std::string(s);
    const auto fim = t.find_last_not_of(' ');
    t.resize(fim == std::string::npos ? 0 : fim + 1);
    return t;
}

void remover(const char* caminho) {
    std::error_code ec;
    std::filesystem::remove(caminho, ec);
}

bool mesmo_arquivo(const char* a, const char* b) {
    struct stat sa {}, sb {};
    if (::stat(a, &sa) == 0 && ::stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return std::string_view(a) == std::string_view(b);
}

// True when the ten characters are the decimal text of crc ("%010u").
bool texto_confere(const char* texto, std::uint32_t crc) {
    std::uint64_t valor = 0;
    for (std::size_t k = 0; k < kTamanhoCrc; ++k) {
        const unsigned d = static_cast<unsigned char>(texto[k]) - '0';
        if (d > 9) return false;
        valor = valor * 10 + d;
    }
    return valor == crc;
}

// The error report: lines collect in a fixed buffer that is written to the
// file (created on the first write) when it fills and at the end.
// A report in the caller's work folder, beside the copy, is a work file and
// the user's alone; one beside the declaration follows the user's umask.
class Relatorio {
public:
    Relatorio(const char* caminho, bool privado) : caminho_(caminho), privado_(privado) {}
    bool vazio() const { return !algo_; }

    void linha(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        algo_ = true;
        for (std::string_view parte : {a, b, c, std::string_view("\r\n")}) {
            while (!parte.empty()) {
                if (usado_ == buffer_.size()) esvaziar();
                const std::size_t n = std::min(parte.size(), buffer_.size() - usado_);
                std::memcpy(buffer_.data() + usado_, parte.data(), n);
                usado_ += n;
                parte.remove_prefix(n);
            }
        }
    }

    // Writes what is left and closes the file; false when any write failed.
    bool concluir() {
        esvaziar();
        return !falhou_ && qnd::close_checked(arquivo_);
    }

private:
    void esvaziar() {
        if (usado_ == 0) return;
        if (!arquivo_ && !falhou_) {
            remover(caminho_);  // see the copy's
            const int fd = ::open(caminho_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privado_ ? 0600 : 0666);
            if (fd >= 0) {
                arquivo_ = qnd::FileHandle(::fdopen(fd, "wb"));
                if (!arquivo_) ::close(fd);
            }
            falhou_ = !arquivo_;
        }
        if (arquivo_ && std::fwrite(buffer_.data(), 1, usado_, arquivo_.get()) != usado_) falhou_ = true;
        usado_ = 0;
    }

    const char* caminho_;
    bool privado_;
    qnd::FileHandle arquivo_;
    bool falhou_ = false;
    bool algo_ = false;
    std::array<char, 16 * 1024> buffer_{};
    std::size_t usado_ = 0;
};

class Validacao {
public:
    Validacao(char* controle, int coluna, const char* marca, Relatorio& relatorio)
        : controle_(controle), coluna_(coluna), marca_(aparado(marca)), relatorio_(relatorio) {}

    // A line whose body (without CR LF) is the `feito` bytes already taken
    // into `crc_feito` followed by [inicio, fim).
    void linha(const char* inicio, const char* fim) {
        ++numero_;
        const std::size_t resto = static_cast<std::size_t>(fim - inicio);
        const std::uint64_t tamanho = feito_ + resto;
        if (numero_ == 1) cabecalho(inicio, resto, tamanho);
        bool boa = false;
        if (tamanho >= kTamanhoCrc) {
            // Here resto >= kTamanhoCrc: a long line keeps its tail in the buffer.
            const std::size_t corpo = resto - kTamanhoCrc;
            const std::uint32_t crc =
                feito_ == 0 ? qnd::crc32_of(inicio, corpo)
                            : (corpo == 0 ? crc_feito_
                                          : qnd::crc32(inicio, static_cast<std::uint32_t>(corpo), &crc_feito_));
            boa = texto_confere(inicio + corpo, crc);
        }
        if (!boa) {
            char numero[24];
            const auto r = std::to_chars(numero, numero + sizeof numero, numero_);
            relatorio_.linha("Linha ", std::string_view(numero, static_cast<std::size_t>(r.ptr - numero)),
                             kCrc.str());
        }
        feito_ = 0;
        crc_feito_ = 0;
    }

    // The start of a line too long for the buffer: into its CRC, then dropped.
    void adiantar(const char* inicio, std::size_t n) {
        if (numero_ == 0 && feito_ == 0) guardar_prefixo(inicio, n);
        qnd::crc32(inicio, static_cast<std::uint32_t>(n), &crc_feito_);
        feito_ += n;
    }

    bool alguma_linha() const { return numero_ > 0; }

private:
    void guardar_prefixo(const char* inicio, std::size_t n) {
        prefixo_usado_ = std::min(n, prefixo_.size());
        std::memcpy(prefixo_.data(), inicio, prefixo_usado_);
    }

    void cabecalho(const char* inicio, std::size_t resto, std::uint64_t tamanho) {
        // The header's first bytes: where they are, or the kept copy when the
        // line was too long to stay whole in the buffer.
        const char* h = inicio;
        std::size_t visto = resto;
        if (feito_ > 0) {
            h = prefixo_.data();
            visto = prefixo_usado_;
        }
        const std::string_view inicio_cabecalho(h, visto);
        if (!marca_.empty() && (marca_.size() > visto || inicio_cabecalho.substr(0, marca_.size()) != marca_))
            relatorio_.linha(kMarca.str());
        if (coluna_ > 0) {
            const auto c = static_cast<std::size_t>(coluna_);
            if (tamanho < c + 10 + kTamanhoCrc || c + 10 > visto) {
                relatorio_.linha(kControle.str());
            } else if (controle_ != nullptr) {
                std::memcpy(controle_, h + c, 10);
            }
        }
    }

    char* controle_;
    int coluna_;
    std::string marca_;
    Relatorio& relatorio_;
    std::uint64_t numero_ = 0;
    std::uint64_t feito_ = 0;
    std::uint32_t crc_feito_ = 0;
    std::array<char, kPrefixoCabecalho> prefixo_{};
    std::size_t prefixo_usado_ = 0;
};

int validar(const char* declaracao, const char* trabalho, const char* caminho_relatorio, char* controle, int coluna,
            const char* marca) {
    if (declaracao == nullptr || trabalho == nullptr || caminho_relatorio == nullptr) return kFalhaArquivo;
    // The report cannot be written over the file it reports on, nor over the copy.
    if (mesmo_arquivo(caminho_relatorio, declaracao) || mesmo_arquivo(caminho_relatorio, trabalho))
        return kFalhaArquivo;
    qnd::FileHandle entrada = qnd::open_regular_file(declaracao, "rb");
    if (!entrada) return kFalhaArquivo;
    std::setvbuf(entrada.get(), nullptr, _IONBF, 0);  // reads go straight into the buffer

    // The copy is written as the file is read; a work file that is the
    // declaration itself already holds it.
    const bool copiar = !mesmo_arquivo(trabalho, declaracao);
    qnd::FileHandle copia;
    if (copiar) {
        // A work file left by an earlier validation is written over and cut
        // to length at the end: its pages and blocks are reused, where
        // cutting it to nothing first would free them all and have the file
        // system write the new content out at the close. (The copy is a work
        // file the caller seals and drops, not a file that must survive a
        // crash: it is not flushed to the disk.)
        // The copy is the user's alone (0600), whoever could read the old file.
        const int fd = ::open(trabalho, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return kFalhaArquivo;
        if (::fchmod(fd, 0600) != 0 || !(copia = qnd::FileHandle(::fdopen(fd, "wb")))) {
            ::close(fd);
            return kFalhaArquivo;
        }
    }
    bool copia_ok = true;

    Relatorio relatorio(caminho_relatorio, std::filesystem::path(caminho_relatorio).parent_path() ==
                                               std::filesystem::path(trabalho).parent_path());
    Validacao validacao(controle, coluna, marca, relatorio);
    const std::unique_ptr<char[]> buffer(new char[kBloco]);
    char* const b = buffer.get();
    std::size_t inicio = 0, fim = 0;  // the bytes not yet taken: [inicio, fim)
    std::size_t busca = 0;            // where the search for the next CR LF goes on
    bool lido = true;
    for (;;) {
        const std::size_t n = std::fread(b + fim, 1, kBloco - fim, entrada.get());
        if (n == 0) {
            lido = std::ferror(entrada.get()) == 0;
            break;
        }
        if (copiar && std::fwrite(b + fim, 1, n, copia.get()) != n) copia_ok = false;
        fim += n;
        for (;;) {
            const void* lf = busca < fim ? std::memchr(b + busca, '\n', fim - busca) : nullptr;
            if (lf == nullptr) break;
            const auto k = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
            if (k > inicio && b[k - 1] == '\r') {
                validacao.linha(b + inicio, b + k - 1);
                inicio = k + 1;
            }
            busca = k + 1;
        }
        busca = fim;
        if (fim - inicio > kBloco - kBloco / 4) {
            // One line fills most of the buffer: take its start into the CRC.
            const std::size_t adiante = fim - inicio - kCauda;
            validacao.adiantar(b + inicio, adiante);
            inicio += adiante;
        }
        std::memmove(b, b + inicio, fim - inicio);
        fim -= inicio;
        busca -= inicio;
        inicio = 0;
    }
    entrada.reset();
    if (lido && fim > 0) validacao.linha(b, b + fim);  // a last line without CR LF
    if (lido && !validacao.alguma_linha()) relatorio.linha(kVazia.str());
    if (copiar) {
        if (std::fflush(copia.get()) != 0 || ::ftruncate(::fileno(copia.get()), std::ftell(copia.get())) != 0)
            copia_ok = false;
        if (!qnd::close_checked(copia)) copia_ok = false;
    }

    if (!lido) {
        if (copiar) remover(trabalho);
        if (!relatorio.vazio() && relatorio.concluir()) remover(caminho_relatorio);
        return kFalhaArquivo;
    }
    if (!relatorio.vazio()) {
        if (copiar) remover(trabalho);
        return relatorio.concluir() ? kRejeitada : kFalhaArquivo;
    }
    remover(caminho_relatorio);
    if (!copia_ok) {
        remover(trabalho);
        return kFalhaArquivo;
    }
    return kAceita;
}

}  // namespace

QND_EXPORT int VLValida(const char* declaracao, const char* trabalho, const char* relatorio, char* controle,
                        char* /*areaA*/, int coluna, int /*tipo*/, const char* marca, const char* /*t9*/,
                        const char* /*r9*/) {
    return qnd::guarded(kFalhaArquivo, [&] { return validar(declaracao, trabalho, relatorio, controle, coluna, marca); });
}
QND_ALIAS(VLValida, VLVALIDA)
