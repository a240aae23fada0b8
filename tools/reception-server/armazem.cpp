#include "tools/reception-server/armazem.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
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

// ".17.sel.tmp-..." and the like: an upload or a text a killed server had
// not published yet.
bool e_temporario(const std::string& nome) {
    if (nome.size() < 2 || nome[0] != '.' || numero_do_nome(nome.substr(1)) == 0) return false;
    const std::size_t ponto = nome.find('.', 1);
    const std::string resto = nome.substr(ponto);
    return resto.rfind(".sel.tmp-", 0) == 0 || resto.rfind(".cab.tmp-", 0) == 0 || resto.rfind(".rec.tmp-", 0) == 0;
}

// Renames without ever replacing: a name taken in `incompletos/` keeps
// what it holds.
int mover(const fs::path& de, const fs::path& para) {
    return ::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

constexpr const char* kIncompletos = "incompletos";

// The highest delivery number among the names in `pasta`, into `maior`.
int maior_numero(const fs::path& pasta, std::uint64_t& maior) {
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        maior = std::max(maior, numero_do_nome(it->path().filename().string()));
    }
    return ec.value();
}

}  // namespace

Armazem::Armazem(fs::path pasta, bool guardar) : pasta_(std::move(pasta)), guardar_(guardar) {}

fs::path Armazem::caminho(std::uint64_t numero, const char* extensao) const {
    return pasta_ / (std::to_string(numero) + extensao);
}

int Armazem::preparar(std::vector<std::string>& avisos) {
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

    // Alone on the store, this server may take what a killed one left;
    // then it holds the store shared, like every server that works on it.
    trava_.reset(::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool sozinho = false;
    if (trava_) {
        sozinho = ::flock(trava_.get(), LOCK_EX | LOCK_NB) == 0;
        if (!sozinho) avisos.emplace_back("another server works on it: what a killed one left unfinished stays");
    } else {
        avisos.push_back(std::string("cannot lock it (") + std::strerror(errno) +
                         "): what a killed server left unfinished stays");
    }
    if (sozinho) {
        if (const int err = recolher_incompletas(avisos); err != 0) return err;
    }
    if (trava_) (void)::flock(trava_.get(), LOCK_SH);

    std::uint64_t maior = 0;
    if (const int err = maior_numero(pasta_, maior); err != 0) return err;
    (void)maior_numero(pasta_ / kIncompletos, maior);  // none there yet, often
    proximo_ = maior + 1;
    return 0;
}

int Armazem::recolher_incompletas(std::vector<std::string>& avisos) {
    std::error_code ec;
    std::map<std::uint64_t, std::set<std::string>> numeros;  // number -> its extensions
    std::vector<std::string> temporarios;
    for (fs::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (const std::uint64_t n = numero_do_nome(nome); n != 0) {
            numeros[n].insert(nome.substr(nome.find('.')));
        } else if (e_temporario(nome)) {
            temporarios.push_back(nome);
        }
    }
    if (ec) return ec.value();

    const fs::path destino = pasta_ / kIncompletos;
    std::vector<std::uint64_t> sem_recibo;
    for (const auto& [n, extensoes] : numeros) {
        if (extensoes.count(".rec") == 0 && (extensoes.count(".sel") != 0 || extensoes.count(".cab") != 0)) {
            sem_recibo.push_back(n);
        }
    }
    if (sem_recibo.empty() && temporarios.empty()) return 0;

    if (!fs::is_directory(destino, ec)) {
        if (::mkdir(destino.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    const std::string para = std::string(kIncompletos) + "/";
    for (const std::uint64_t n : sem_recibo) {
        std::string movidos, ficaram;
        for (const char* extensao : {".sel", ".cab"}) {
            if (numeros[n].count(extensao) == 0) continue;
            const std::string nome = std::to_string(n) + extensao;
            if (const int err = mover(pasta_ / nome, destino / nome); err == 0) {
                movidos += " " + nome;
            } else {
                ficaram += " " + nome + " (" + std::strerror(err) + ")";
            }
        }
        std::string aviso = "delivery " + std::to_string(n) + " has no receipt:";
        if (!movidos.empty()) aviso += movidos + " moved to " + para;
        if (!ficaram.empty()) aviso += (movidos.empty() ? "" : ";") + ficaram + " left where they are";
        avisos.push_back(aviso);
    }
    for (const std::string& nome : temporarios) {
        const std::string novo = nome.substr(1);
        if (const int err = mover(pasta_ / nome, destino / novo); err == 0) {
            avisos.push_back("a file left unfinished, " + nome + ", moved to " + para + novo);
        } else {
            avisos.push_back("a file left unfinished, " + nome + ", left where it is: " + std::strerror(err));
        }
    }
    if (const int err = qnd::sync_folder(destino); err != 0) return err;
    return qnd::sync_folder(pasta_);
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
