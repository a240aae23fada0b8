#include "tools/reception-server/armazem.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace recepcao {

namespace {

// The delivery number of a store file's name ("17.sel" is 17), or 0.
std::uint64_t numero_do_nome(const std::string& nome) {
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < nome.size() && nome[i] >= '0' && nome[i] <= '9'; ++i) {
        if (n > (UINT64_MAX - 9) / 10) return 0;
        n = n * 10 + static_cast<std::uint64_t>(nome[i] - '0');
    }
    return i > 0 && i < nome.size() && nome[i] == '.' ? n : 0;
}

}  // namespace

Armazem::Armazem(fs::path pasta, bool guardar) : pasta_(std::move(pasta)), guardar_(guardar) {}

fs::path Armazem::caminho(std::uint64_t numero, const char* extensao) const {
    return pasta_ / (std::to_string(numero) + extensao);
}

int Armazem::preparar() {
    if (!guardar_) return 0;
    std::error_code ec;
    if (!fs::is_directory(pasta_, ec)) {
        fs::create_directories(pasta_, ec);
        if (ec) return ec.value();
        if (::chmod(pasta_.c_str(), 0700) != 0) return errno;
    }
    // Declarations are the taxpayers' own: nobody else on the machine reads them.
    struct stat st {};
    if (::stat(pasta_.c_str(), &st) != 0) return errno;
    if ((st.st_mode & 077) != 0 && ::chmod(pasta_.c_str(), st.st_mode & 0700) != 0) return errno;

    std::uint64_t maior = 0;
    for (fs::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
        maior = std::max(maior, numero_do_nome(it->path().filename().string()));
    }
    if (ec) return ec.value();
    proximo_ = maior + 1;
    return 0;
}

fs::path Entrega::caminho_declaracao() const {
    if (!armazem_->guardar_ || publicados_ == 0) return {};
    return armazem_->caminho(numero_, ".sel");
}

int Entrega::abrir() {
    if (!armazem_->guardar_) return 0;
    declaracao_ = std::make_unique<qnd::AtomicFile>(armazem_->caminho(armazem_->proximo_.load(), ".sel"),
                                                    qnd::NewFileMode::Private);
    if (!declaracao_->open()) return declaracao_->error();
    return 0;
}

int Entrega::escrever(const void* dados, std::size_t n) {
    escritos_ += n;
    if (!armazem_->guardar_) return 0;
    if (!declaracao_) return EBADF;
    if (declaracao_->write(dados, n)) return 0;
    const int err = declaracao_->error();
    declaracao_.reset();  // what was written goes at once, not at the session's end
    return err;
}

int Entrega::publicar(std::string_view cabecalho) {
    if (!armazem_->guardar_) {
        numero_ = armazem_->proximo_.fetch_add(1);
        return 0;
    }
    if (!declaracao_) return EBADF;
    // A number found taken (another server on the same folder, a stray
    // file) is skipped; the declaration is never put over anything.
    for (int tentativa = 0;; ++tentativa) {
        const std::uint64_t n = armazem_->proximo_.fetch_add(1);
        declaracao_->retarget(armazem_->caminho(n, ".sel"));
        if (declaracao_->commit_new()) {
            numero_ = n;
            publicados_ = 1;
            break;
        }
        if (declaracao_->replaced()) {  // renamed, but the folder was not flushed
            numero_ = n;
            publicados_ = 1;
            const int err = declaracao_->error();
            desfazer();
            return err;
        }
        if (declaracao_->error() != EEXIST || tentativa == 1000) return declaracao_->error();
    }
    if (const int err = publicar_texto(".cab", cabecalho); err != 0) {
        desfazer();
        return err;
    }
    return 0;
}

int Entrega::publicar_recibo(std::string_view recibo) {
    const int err = publicar_texto(".rec", recibo);
    if (err != 0) desfazer();
    return err;
}

int Entrega::publicar_texto(const char* extensao, std::string_view texto) {
    if (!armazem_->guardar_) return 0;
    qnd::AtomicFile arquivo(armazem_->caminho(numero_, extensao), qnd::NewFileMode::Private);
    if (!arquivo.open()) return arquivo.error();
    arquivo.write(texto);
    if (arquivo.commit_new()) {
        ++publicados_;
        return 0;
    }
    if (arquivo.replaced()) ++publicados_;
    return arquivo.error();
}

void Entrega::desfazer() {
    if (!armazem_->guardar_ || publicados_ == 0) return;
    static constexpr const char* kExtensoes[] = {".sel", ".cab", ".rec"};
    for (int i = publicados_ - 1; i >= 0; --i) ::unlink(armazem_->caminho(numero_, kExtensoes[i]).c_str());
    publicados_ = 0;
    (void)qnd::sync_folder(armazem_->pasta_);
}

}  // namespace recepcao
