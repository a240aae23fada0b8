#include "tools/reception-server/armazem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace recepcao {

namespace {

// The delivery number of a store file's name ("17.sel" is 17), or 0.
std::uint64_t numero_do_nome(std::string_view nome) {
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
bool e_temporario(std::string_view nome) {
    if (nome.size() < 2 || nome[0] != '.' || numero_do_nome(nome.substr(1)) == 0) return false;
    const std::string_view resto = nome.substr(nome.find('.', 1));
    return resto.starts_with(".sel.tmp-") || resto.starts_with(".cab.tmp-") || resto.starts_with(".rec.tmp-");
}

// A temporary of this process's own deliveries: AtomicFile names it
// ".<name>.tmp-<pid>-<n>".
bool deste_processo(std::string_view nome) {
    const std::size_t marca = nome.find(".tmp-");
    if (marca == std::string_view::npos) return false;
    const std::string_view resto = nome.substr(marca + 5);
    return resto.starts_with(std::to_string(::getpid()) + "-");
}

// Renames without ever replacing: a name taken in `incompletos/` keeps
// what it holds.
int mover(const fs::path& de, const fs::path& para) {
    return ::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

constexpr const char* kIncompletos = "incompletos";

// A folder's names, read without making a path of each: a store of a
// hundred thousand deliveries holds three hundred thousand of them.
class Listagem {
public:
    explicit Listagem(const fs::path& pasta) : dir_(::opendir(pasta.c_str())) {
        if (!dir_) erro_ = errno;
    }
    ~Listagem() {
        if (dir_) ::closedir(dir_);
    }
    Listagem(const Listagem&) = delete;
    Listagem& operator=(const Listagem&) = delete;

    // The next name, "." and ".." left out; null at the end or on a failure (erro()).
    const char* proximo() {
        while (dir_) {
            errno = 0;
            const dirent* e = ::readdir(dir_);
            if (!e) {
                erro_ = errno;
                return nullptr;
            }
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return e->d_name;
        }
        return nullptr;
    }
    int erro() const { return erro_; }

private:
    DIR* dir_;
    int erro_ = 0;
};

// What a number has of its three files.
constexpr std::uint8_t kSel = 1, kCab = 2, kRec = 4;

std::uint8_t tipo_do_nome(const char* nome) {
    const char* ponto = std::strchr(nome, '.');
    if (!ponto) return 0;
    if (std::strcmp(ponto, ".sel") == 0) return kSel;
    if (std::strcmp(ponto, ".cab") == 0) return kCab;
    if (std::strcmp(ponto, ".rec") == 0) return kRec;
    return 0;
}

}  // namespace

Armazem::Armazem(fs::path pasta, bool guardar) : pasta_(std::move(pasta)), guardar_(guardar) {}

Armazem::~Armazem() { largar(); }

fs::path Armazem::caminho(std::uint64_t numero, const char* extensao) const {
    return pasta_ / (std::to_string(numero) + extensao);
}

int Armazem::preparar(std::vector<std::string>& avisos, Aviso aviso) {
    if (!guardar_) return 0;
    std::error_code ec;
    if (!fs::is_directory(pasta_, ec)) {
        // The store itself, never the folders it would lie in: a path whose
        // folder is missing is a mistake to report, not one to build.
        if (::mkdir(pasta_.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (::chmod(pasta_.c_str(), 0700) != 0) return errno;
    }
    // Declarations are the taxpayers' own: nobody else on the machine reads them.
    struct stat st {};
    if (::stat(pasta_.c_str(), &st) != 0) return errno;
    if ((st.st_mode & 077) != 0 && ::chmod(pasta_.c_str(), st.st_mode & 0700) != 0) return errno;
    // The sweep reads it, and names are looked up in it.
    pasta_fd_.reset(::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta_fd_) return errno;

    // Alone on the store, this server may take what a killed one left (its
    // sweep holds the lock exclusively meanwhile); then it holds the store
    // shared, like every server that works on it. The lock is a file of its
    // own: the folder's lock is its writers' (platform/leftovers.hpp).
    trava_.reset(::openat(pasta_fd_.get(), kTravaArmazem, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool sozinho = false;
    if (trava_) {
        sozinho = ::flock(trava_.get(), LOCK_EX | LOCK_NB) == 0;
        if (!sozinho) {
            avisos.emplace_back("another server works on it: what a killed one left unfinished stays");
            (void)::flock(trava_.get(), LOCK_SH);
        }
    } else {
        avisos.push_back(std::string("cannot lock it (") + std::strerror(errno) +
                         "): what a killed server left unfinished stays");
    }
    proximo_ = primeiro_livre();
    aviso_ = std::move(aviso);
    {
        std::lock_guard lock(estado_);
        iniciada_ = false;
        varrida_ = false;
    }
    try {
        varredura_ = std::thread([this, sozinho] { varrer(sozinho); });
    } catch (const std::system_error&) {
        // No thread to be had: the sweep runs before the server listens.
        varrer(sozinho);
    }
    return 0;
}

void Armazem::largar() {
    if (varredura_.joinable()) varredura_.join();
    trava_.reset();
    pasta_fd_.reset();
}

bool Armazem::numero_em_uso(std::uint64_t n) const {
    const std::string numero = std::to_string(n);
    const std::string nomes[] = {numero + ".sel", numero + ".cab", numero + ".rec",
                                 std::string(kIncompletos) + "/" + numero + ".sel",
                                 std::string(kIncompletos) + "/" + numero + ".cab"};
    for (const std::string& nome : nomes) {
        struct stat st {};
        if (::fstatat(pasta_fd_.get(), nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        // A name that cannot be looked at may be taken.
        if (errno != ENOENT && errno != ENOTDIR) return true;
    }
    return false;
}

// Numbers are taken from 1 on, one after another: past the highest number in
// use by doubling, then back to it by halving; then a look at numbers
// further on (2, 4, 8... past it), for a run of deliveries after a gap.
std::uint64_t Armazem::primeiro_livre() const {
    constexpr std::uint64_t kAlem = std::uint64_t{1} << 24;
    constexpr std::uint64_t kMaximo = std::uint64_t{1} << 62;
    std::uint64_t em_uso = 0;  // a number in use (0: none found yet)
    for (;;) {
        std::uint64_t livre = 0;
        for (std::uint64_t passo = 1;; passo *= 2) {
            const std::uint64_t n = em_uso + passo;
            if (n > kMaximo) return n;  // a store nobody fills: any name is refused later
            if (!numero_em_uso(n)) {
                livre = n;
                break;
            }
            em_uso = n;
        }
        while (livre - em_uso > 1) {
            const std::uint64_t meio = em_uso + (livre - em_uso) / 2;
            (numero_em_uso(meio) ? em_uso : livre) = meio;
        }
        bool adiante = false;
        for (std::uint64_t d = 2; d <= kAlem && !adiante; d *= 2) {
            if (numero_em_uso(em_uso + d)) {
                em_uso += d;
                adiante = true;
            }
        }
        if (!adiante) return em_uso + 1;
    }
}

void Armazem::esperar_inicio_varredura() {
    std::unique_lock lock(estado_);
    mudou_.wait(lock, [&] { return iniciada_; });
}

void Armazem::esperar_varredura() {
    std::unique_lock lock(estado_);
    mudou_.wait(lock, [&] { return varrida_; });
}

void Armazem::varrer(bool sozinho) {
    {
        std::lock_guard lock(estado_);
        iniciada_ = true;
    }
    mudou_.notify_all();
    // Before any delivery's first temporary here, so that none pays for it.
    (void)qnd::remove_abandoned_temporaries(pasta_);
    if (portao_) portao_();

    std::uint64_t maior = 0;
    int err = 0;
    if (sozinho) {
        err = recolher_incompletas(maior);
    } else {
        err = listar_maior(pasta_, maior);
        if (err == 0) err = listar_maior(pasta_ / kIncompletos, maior);
    }
    if (err != 0 && aviso_) {
        aviso_(std::string("cannot sweep it (") + std::strerror(err) +
               "): what a killed server left unfinished may stay; numbers go on past the highest seen");
    }
    if (sozinho && trava_) (void)::flock(trava_.get(), LOCK_SH);
    varredura_feita(maior);
}

void Armazem::varredura_feita(std::uint64_t maior) {
    {
        std::unique_lock numeracao(numeracao_);
        if (proximo_.load() <= maior) proximo_ = maior + 1;
        std::lock_guard lock(estado_);
        varrida_ = true;
        em_voo_.clear();
    }
    mudou_.notify_all();
}

int Armazem::listar_maior(const fs::path& pasta, std::uint64_t& maior) const {
    Listagem lista(pasta);
    while (const char* nome = lista.proximo()) maior = std::max(maior, numero_do_nome(nome));
    return lista.erro() == ENOENT ? 0 : lista.erro();
}

int Armazem::recolher_incompletas(std::uint64_t& maior) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> arquivos;  // number, kind
    std::vector<std::string> temporarios;
    {
        Listagem lista(pasta_);
        while (const char* nome = lista.proximo()) {
            if (const std::uint64_t n = numero_do_nome(nome); n != 0) {
                maior = std::max(maior, n);
                arquivos.emplace_back(n, tipo_do_nome(nome));
            } else if (e_temporario(nome) && !deste_processo(nome)) {
                temporarios.emplace_back(nome);  // this server's own are deliveries in flight
            }
        }
        if (lista.erro() != 0) return lista.erro();
    }
    const fs::path destino = pasta_ / kIncompletos;
    if (const int err = listar_maior(destino, maior); err != 0) return err;

    std::sort(arquivos.begin(), arquivos.end());
    std::vector<std::pair<std::uint64_t, std::uint8_t>> sem_recibo;  // number, its kinds
    for (std::size_t i = 0; i < arquivos.size();) {
        const std::uint64_t n = arquivos[i].first;
        std::uint8_t tipos = 0;
        for (; i < arquivos.size() && arquivos[i].first == n; ++i) tipos |= arquivos[i].second;
        if ((tipos & kRec) == 0 && (tipos & (kSel | kCab)) != 0) sem_recibo.emplace_back(n, tipos);
    }
    arquivos = {};
    if (sem_recibo.empty() && temporarios.empty()) return 0;

    // No delivery of this server publishes while its own are told from a
    // killed server's, and none takes a number seen here afterwards.
    std::unique_lock numeracao(numeracao_);
    if (proximo_.load() <= maior) proximo_ = maior + 1;
    {
        std::lock_guard lock(estado_);
        std::erase_if(sem_recibo, [&](const auto& e) { return em_voo_.count(e.first) != 0; });
    }
    if (sem_recibo.empty() && temporarios.empty()) return 0;
    std::error_code ec;
    if (!fs::is_directory(destino, ec)) {
        if (::mkdir(destino.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    const std::string para = std::string(kIncompletos) + "/";
    const auto avisar = [&](const std::string& texto) {
        if (aviso_) aviso_(texto);
    };
    for (const auto& [n, tipos] : sem_recibo) {
        std::string movidos, ficaram;
        for (const auto& [tipo, extensao] : {std::pair{kSel, ".sel"}, std::pair{kCab, ".cab"}}) {
            if ((tipos & tipo) == 0) continue;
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
        avisar(aviso);
    }
    for (const std::string& nome : temporarios) {
        const std::string novo = nome.substr(1);
        if (const int err = mover(pasta_ / nome, destino / novo); err == 0) {
            avisar("a file left unfinished, " + nome + ", moved to " + para + novo);
        } else {
            avisar("a file left unfinished, " + nome + ", left where it is: " + std::strerror(err));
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
    armazem_->esperar_inicio_varredura();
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
    Armazem& a = *armazem_;
    if (!a.guardar_) {
        numero_ = a.proximo_.fetch_add(1);
        return 0;
    }
    if (!declaracao_) return EBADF;
    // A number found taken (another server on the same folder, a stray
    // file) is skipped; the declaration is never put over anything. Before
    // the start-up sweep is done, a taken number is a sign that the lookups
    // missed deliveries: the next number waits for the sweep.
    for (int tentativa = 0;; ++tentativa) {
        std::shared_lock numeracao(a.numeracao_);
        const std::uint64_t n = a.proximo_.fetch_add(1);
        bool varrida = false;
        {
            std::lock_guard lock(a.estado_);
            varrida = a.varrida_;
            if (!varrida) a.em_voo_.insert(n);
        }
        const auto largar_numero = [&] {
            if (varrida) return;
            std::lock_guard lock(a.estado_);
            a.em_voo_.erase(n);
        };
        if (!varrida && a.numero_em_uso(n)) {
            largar_numero();
            numeracao.unlock();
            a.esperar_varredura();
            continue;
        }
        declaracao_->retarget(a.caminho(n, ".sel"));
        if (declaracao_->commit_new()) {
            numero_ = n;
            publicados_ = 1;
            break;
        }
        if (declaracao_->replaced()) {  // renamed, but the folder was not flushed
            numero_ = n;
            publicados_ = 1;
            const int err = declaracao_->error();
            numeracao.unlock();
            desfazer();
            return err;
        }
        largar_numero();
        if (declaracao_->error() != EEXIST || tentativa == 1000) return declaracao_->error();
        if (!varrida) {
            numeracao.unlock();
            a.esperar_varredura();
        }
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
