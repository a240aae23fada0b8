#include "core/gravacao_recibo.hpp"

#include "platform/atomic_file.hpp"
#include "platform/errors.hpp"
#include "platform/text/fields.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTamanhoSonda = 512;
// A probe of one call's own, when ~test.dat is taken: mkostemps' pattern
// and the length of its fixed suffix.
constexpr const char* kModeloSondaPropria = "~test-XXXXXX.dat";
constexpr int kSufixoSondaPropria = 4;
constexpr unsigned kUnidadeNaoPronta = 21;
constexpr unsigned kProtegido = 19;
constexpr unsigned kDiscoCheio = 112;
constexpr int kTentativasAfastar = 1000;

// 511 full stops and a zero byte.
std::array<char, kTamanhoSonda> conteudo_sonda() {
    std::array<char, kTamanhoSonda> dados{};
    std::memset(dados.data(), '.', dados.size() - 1);
    dados.back() = '\0';
    return dados;
}

// A regular file holding exactly what the probe writes: one that this system
// left behind (a send leaves it between its two probes, a crash leaves it for
// good), never a user's file.
bool sonda_deste_sistema(const fs::path& caminho) {
    UniqueFd fd(::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kTamanhoSonda)) {
        return false;
    }
    std::array<char, kTamanhoSonda> lido{};
    std::size_t feito = 0;
    while (feito < lido.size()) {
        const ssize_t n = ::read(fd.get(), lido.data() + feito, lido.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        feito += static_cast<std::size_t>(n);
    }
    return lido == conteudo_sonda();
}

// The cause a volume of the table gives before anything is tried.
unsigned causa_do_volume(const fs::path& pasta, const VolumeTable& volumes) {
    if (const Volume* v = volumes.find(pasta)) {
        if (!v->present) return kUnidadeNaoPronta;
        if (v->read_only) return kProtegido;
    }
    return 0;
}

// The probe file, created exclusively and never through a link: ~test.dat
// when the name is free; when anything bears it (a user's file, a link, an
// empty file a killed send left, another send's probe), a probe of this
// call's own under a unique name beside it. `propria` tells which; `erro`
// takes errno when neither can be made.
UniqueFd criar_sonda(const fs::path& pasta, fs::path& caminho, bool& propria, int& erro) {
    caminho = pasta / kArquivoTeste;
    propria = false;
    UniqueFd fd(::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_SYNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd && errno == EEXIST) {
        std::string modelo = (pasta / kModeloSondaPropria).string();
        fd = UniqueFd(::mkostemps(modelo.data(), kSufixoSondaPropria, O_SYNC | O_CLOEXEC));
        if (fd) {
            caminho = modelo;
            propria = true;
        }
    }
    erro = fd ? 0 : errno;
    return fd;
}

unsigned escrever_sonda(int fd) {
    const auto dados = conteudo_sonda();
    std::size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error_from_errno(errno);
        if (n == 0) return kDiscoCheio;
        feito += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return last_error_from_errno(errno);
    return 0;
}

void limpar_campos_recibo(RegistroDeclaracao& r) {
    r.dataRecibo[0] = '\0';
    r.horaRecibo[0] = '\0';
    r.codigoAutenticacao[0] = '\0';
    r.mensagemRecibo[0] = '\0';
}

void copiar_campos_recibo(RegistroDeclaracao& destino, const RegistroDeclaracao& origem) {
    std::memcpy(destino.dataRecibo, origem.dataRecibo, sizeof destino.dataRecibo);
    std::memcpy(destino.horaRecibo, origem.horaRecibo, sizeof destino.horaRecibo);
    std::memcpy(destino.codigoAutenticacao, origem.codigoAutenticacao, sizeof destino.codigoAutenticacao);
    std::memcpy(destino.mensagemRecibo, origem.mensagemRecibo, sizeof destino.mensagemRecibo);
}

// rename() that never replaces: renameat2's no-replace flag, or a hard link
// and an unlink where the file system does not offer it. 0, or errno.
int mover_sem_substituir(const fs::path& de, const fs::path& para) {
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(de.c_str(), para.c_str()) != 0) return errno;
    ::unlink(de.c_str());
    return 0;
}

}  // namespace

unsigned provar_gravacao(const fs::path& pasta, bool remover, const VolumeTable& volumes, bool* deixada) {
    if (deixada != nullptr) *deixada = false;
    if (const unsigned causa = causa_do_volume(pasta, volumes)) return causa;
    fs::path sonda;
    bool propria = false;
    int erro_criar = 0;
    UniqueFd fd = criar_sonda(pasta, sonda, propria, erro_criar);
    if (!fd) return last_error_from_errno(erro_criar);
    unsigned erro = escrever_sonda(fd.get());
    if (::close(fd.release()) != 0 && erro == 0) erro = last_error_from_errno(errno);
    // A probe under a name of its own is no one else's to remove later.
    if (erro != 0 || remover || propria) {
        ::unlink(sonda.c_str());  // a failure here is no failure of the probe
    } else if (deixada != nullptr) {
        *deixada = true;
    }
    return erro;
}

unsigned remover_arquivo_teste(const fs::path& pasta, const VolumeTable& volumes) {
    if (const Volume* v = volumes.find(pasta); v != nullptr && !v->present) return kUnidadeNaoPronta;
    const fs::path teste = pasta / kArquivoTeste;
    if (!sonda_deste_sistema(teste)) return 0;
    if (::unlink(teste.c_str()) != 0 && errno != ENOENT) return last_error_from_errno(errno);
    return 0;
}

ResultadoGravacaoRecibo gravar_recibo_conferido(RegistroDeclaracao& r, std::string_view texto,
                                                const ConferenciaRecibo& conferir) {
    if (r.caminhoRecibo[0] == '\0') return ResultadoGravacaoRecibo::NaoAbriu;
    AtomicFile saida(fs::path(r.caminhoRecibo), NewFileMode::UserDefault);
    if (!saida.open()) return ResultadoGravacaoRecibo::NaoAbriu;
    if (!saida.write(texto) || std::fflush(saida.stream()) != 0) return ResultadoGravacaoRecibo::FalhaEscrita;

    // The check reads the text from the disk, where it will stay, before
    // anything is replaced.
    const std::string temporario = saida.temporary().string();
    if (temporario.size() >= sizeof r.caminhoRecibo) return ResultadoGravacaoRecibo::FalhaEscrita;
    RegistroDeclaracao provisorio = r;
    copiar_campo(provisorio.caminhoRecibo, temporario);
    if (!conferir || conferir(provisorio) != 1) {
        limpar_campos_recibo(r);
        return ResultadoGravacaoRecibo::Rejeitado;
    }
    // Only the folder's flush may fail after the rename: the receipt is in place then.
    if (!saida.commit() && !saida.replaced()) return ResultadoGravacaoRecibo::FalhaEscrita;
    copiar_campos_recibo(r, provisorio);
    return ResultadoGravacaoRecibo::Gravado;
}

bool afastar_recibo_invalido(const RegistroDeclaracao& r, fs::path* destino) {
    if (r.caminhoRecibo[0] == '\0') return false;
    const std::string recibo = r.caminhoRecibo;
    for (int n = 0; n < kTentativasAfastar; ++n) {
        const fs::path para = recibo + ".invalido" + (n == 0 ? std::string() : "." + std::to_string(n));
        const int erro = mover_sem_substituir(recibo, para);
        if (erro == EEXIST) continue;
        if (erro != 0) return false;
        (void)sync_folder(para.parent_path().empty() ? fs::path(".") : para.parent_path());
        if (destino != nullptr) *destino = para;
        return true;
    }
    return false;
}

}  // namespace qnd::core
