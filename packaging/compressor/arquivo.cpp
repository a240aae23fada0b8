/*
 * Implements Arquivo, which holds either a FileHandle (for reading or rewriting) or an AtomicFile
 * (for creating), and every opener calls abandonar first. stream() returns whichever one is open,
 * and each I/O method goes through it, returning EBADF when neither is open. posicao_ advances by
 * the bytes read or written and is set by seeks. concluir finishes the file: it commits a created
 * one, or flushes, fsyncs and closes a rewritten one. abandonar drops the file without finishing
 * it. Both reset the rewrite flag and the position.
 */
#include "packaging/compressor/arquivo.hpp"

#include "platform/read_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qnd::compressor {

namespace {

// When the failing call left errno at 0, this reports EIO instead, so a failure is never returned
// as 0.
int erro_ou_generico() { return errno != 0 ? errno : EIO; }

}  // namespace

Arquivo::~Arquivo() { abandonar(); }

std::FILE* Arquivo::stream() const { return novo_ ? novo_->stream() : arquivo_.get(); }

int Arquivo::abrir_leitura(const std::filesystem::path& p) {
    abandonar();
    // errno is cleared before each attempt so that a value left over from earlier is not reported
    // as this failure.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        errno = 0;
        arquivo_ = open_regular_file(p, "rb");
        if (arquivo_) break;
    }
    if (!arquivo_) return erro_ou_generico();
    caminho_ = p;
    posicao_ = 0;
    return 0;
}

int Arquivo::abrir_reescrita(const std::filesystem::path& p) {
    abandonar();
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        errno = 0;
        arquivo_ = open_regular_file(p, "r+b");
        if (arquivo_) break;
    }
    if (!arquivo_) return erro_ou_generico();
    caminho_ = p;
    posicao_ = 0;
    reescrita_ = true;
    return 0;
}

int Arquivo::criar(const std::filesystem::path& p) {
    abandonar();
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        // Each attempt builds a new AtomicFile. If both opens fail, stream() is still null after
        // the loop.
        novo_ = std::make_unique<AtomicFile>(p, NewFileMode::UserDefault);
        if (novo_->open()) break;
    }
    if (novo_->stream() == nullptr) {
        const int e = novo_->error() != 0 ? novo_->error() : EIO;
        novo_.reset();
        return e;
    }
    caminho_ = p;
    posicao_ = 0;
    return 0;
}

std::size_t Arquivo::ler(void* destino, std::size_t n, int& erro) {
    erro = 0;
    std::FILE* f = stream();
    if (f == nullptr) {
        erro = EBADF;
        return 0;
    }
    const std::size_t lidos = std::fread(destino, 1, n, f);
    // A short read without the error flag set is end of file and leaves erro at 0. On a real error
    // the flag is cleared so that later reads on the stream start clean.
    if (lidos < n && std::ferror(f)) {
        erro = erro_ou_generico();
        std::clearerr(f);
    }
    posicao_ += lidos;
    return lidos;
}

int Arquivo::gravar(const void* dados, std::size_t n) {
    std::FILE* f = stream();
    if (f == nullptr) return EBADF;
    if (n == 0) return 0;
    errno = 0;
    if (std::fwrite(dados, 1, n, f) != n) return erro_ou_generico();
    posicao_ += n;
    return 0;
}

int Arquivo::posicionar(std::uint64_t posicao) {
    std::FILE* f = stream();
    if (f == nullptr) return EBADF;
    if (::fseeko(f, static_cast<off_t>(posicao), SEEK_SET) != 0) return erro_ou_generico();
    posicao_ = posicao;
    return 0;
}

std::uint64_t Arquivo::tamanho() const {
    std::FILE* f = stream();
    if (f == nullptr) return 0;
    // Flushing first makes buffered writes count in st_size. With no stream, or if fstat fails,
    // the result is 0, the same as for an empty file.
    std::fflush(f);
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

int Arquivo::concluir() {
    int e = 0;
    if (novo_) {
        // Renomeado, ele está no lugar, mesmo que a pasta não tenha ido ao disco.
        if (!novo_->commit() && !novo_->replaced()) e = novo_->error() != 0 ? novo_->error() : EIO;
        novo_.reset();
    } else if (arquivo_) {
        // O que foi reescrito vai ao disco antes de se dizer feito.
        const bool gravado = !reescrita_ || (std::fflush(arquivo_.get()) == 0 && ::fsync(::fileno(arquivo_.get())) == 0);
        if (!gravado) e = erro_ou_generico();
        // A close error is reported only when no earlier error was recorded.
        if (!close_checked(arquivo_) && e == 0) e = erro_ou_generico();
        arquivo_.reset();
    }
    reescrita_ = false;
    posicao_ = 0;
    return e;
}

void Arquivo::abandonar() noexcept {
    if (novo_) {
        novo_->abandon();
        novo_.reset();
    }
    arquivo_.reset();
    reescrita_ = false;
    posicao_ = 0;
}

}  // namespace qnd::compressor
