#include "tools/reception-server/tests/cliente_teste.hpp"

#include "platform/testing/scratch.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "platform/file_handle.hpp"
#include "platform/text/crc32.hpp"
#include "tools/reception-server/armazem.hpp"

namespace recepcao::teste {

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

struct LiberaChave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
struct LiberaContexto {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

Chave gerar() {
    std::unique_ptr<EVP_PKEY_CTX, LiberaContexto> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* k = nullptr;
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 1024);
    EVP_PKEY_keygen(ctx.get(), &k);
    return Chave(k);
}

void gravar(const fs::path& caminho, EVP_PKEY* k, bool privada) {
    qnd::FileHandle f = qnd::open_file(caminho.c_str(), "w");
    if (privada) {
        PEM_write_PrivateKey(f.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        PEM_write_PUBKEY(f.get(), k);
    }
}

Chave ler(const fs::path& caminho, bool privada) {
    qnd::FileHandle f = qnd::open_file(caminho.c_str(), "r");
    if (!f) return nullptr;
    return Chave(privada ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr)
                         : PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
}

bool rsa_cru(EVP_PKEY* k, bool cifrar, const unsigned char* in, unsigned char* out) {
    std::unique_ptr<EVP_PKEY_CTX, LiberaContexto> ctx(EVP_PKEY_CTX_new(k, nullptr));
    std::size_t n = 128;
    return ctx && (cifrar ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) > 0 &&
           (cifrar ? EVP_PKEY_encrypt(ctx.get(), out, &n, in, 128) : EVP_PKEY_decrypt(ctx.get(), out, &n, in, 128)) > 0;
}

}  // namespace

const ChavesTeste& chaves() {
    static const ChavesTeste kChaves = [] {
        const fs::path pasta = qnd::testing::scratch_folder("reception-keys");
        ChavesTeste k{pasta / "server.pem", pasta / "kvt-private.pem", pasta / "kvt-public.pem"};
        const Chave servidor = gerar();
        const Chave arquivo = gerar();
        gravar(k.servidor_pem, servidor.get(), true);
        gravar(k.arquivo_privado_pem, arquivo.get(), true);
        gravar(k.arquivo_publico_pem, arquivo.get(), false);
        return k;
    }();
    return kChaves;
}

ClienteTeste::ClienteTeste(int porta, std::string endereco, std::string origem)
    : porta_(porta), endereco_(std::move(endereco)), origem_(std::move(origem)) {}

bool ClienteTeste::conectar() {
    fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd_) return false;
    if (!origem_.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, origem_.c_str(), &local.sin_addr);
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(porta_));
    inet_pton(AF_INET, endereco_.c_str(), &a.sin_addr);
    return fd_ && ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool ClienteTeste::ler_exato(unsigned char* p, std::size_t n, std::chrono::milliseconds espera) {
    const auto limite = Relogio::now() + espera;
    for (std::size_t feito = 0; feito < n;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
        if (resta.count() <= 0) return false;
        pollfd pfd{fd_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(resta.count())) <= 0) return false;
        const ssize_t k = ::recv(fd_.get(), p + feito, n - feito, 0);
        if (k <= 0) return false;
        feito += static_cast<std::size_t>(k);
    }
    return true;
}

bool ClienteTeste::trocar_chave() {
    unsigned char abertura[kTamanhoAbertura];
    if (!ler_exato(abertura, sizeof abertura, std::chrono::seconds(20))) return false;
    const Chave arquivo = ler(chaves().arquivo_privado_pem, true);
    const Chave servidor = ler(chaves().servidor_pem, true);
    unsigned char r[kBlocoRsa];
    if (!rsa_cru(arquivo.get(), false, abertura + 3, r)) return false;
    if (qnd::crc_text(qnd::crc32_of(r + 11, 16)) != std::string(reinterpret_cast<char*>(r) + 1, 10)) return false;
    unsigned char p[kBlocoRsa];
    RAND_bytes(p, sizeof p);
    p[0] = 0;
    RAND_bytes(p + 11, 16);                 // C
    std::memcpy(p + 27, r + 11, 16);        // S
    const std::string crc = qnd::crc_text(qnd::crc32_of(p + 11, 32));
    std::memcpy(p + 1, crc.data(), 10);
    std::memcpy(p + 43, "RC4Algoritm", 12);
    std::memcpy(chave_.data(), p + 23, 16);
    unsigned char quadro[kTamanhoQuadroChave] = {0x01, 0x00, 0x8D};
    if (!rsa_cru(servidor.get(), true, p, quadro + 3)) return false;
    return enviar_bruto(quadro, sizeof quadro);
}

std::optional<Resposta> ClienteTeste::ler_resposta(std::chrono::milliseconds espera) {
    const auto limite = Relogio::now() + espera;
    unsigned char inicio[3];
    if (!ler_exato(inicio, 3, espera)) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(inicio[1]) * 256 + inicio[2];
    if (n <= kCabecalhoQuadro) return std::nullopt;
    Bytes q(n);
    std::memcpy(q.data(), inicio, 3);
    const auto resta = std::max(std::chrono::milliseconds(1),
                                std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()));
    if (!ler_exato(q.data() + 3, n - 3, resta)) return std::nullopt;
    const auto carga = abrir_quadro(chave_, q);
    if (!carga || carga->size() < 3) return std::nullopt;
    return Resposta{std::atoi(carga->substr(0, 3).c_str()), carga->substr(3)};
}

bool ClienteTeste::enviar_quadro(std::string_view carga) {
    const Bytes q = montar_quadro(chave_, carga);
    return enviar_bruto(q.data(), q.size());
}

bool ClienteTeste::enviar_arquivo(std::string_view dados) {
    if (!arquivo_) arquivo_.emplace(chave_);
    // In pieces, as a client streams it: the server's time limit is per piece.
    std::string pedaco;
    for (std::size_t feito = 0; feito < dados.size(); feito += pedaco.size()) {
        pedaco.assign(dados.substr(feito, 64 * 1024));
        arquivo_->aplicar(reinterpret_cast<unsigned char*>(pedaco.data()), pedaco.size());
        if (!enviar_bruto(pedaco.data(), pedaco.size())) return false;
    }
    return true;
}

bool ClienteTeste::enviar_bruto(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t feito = 0; feito < n;) {
        const ssize_t k = ::send(fd_.get(), b + feito, n - feito, MSG_NOSIGNAL);
        if (k <= 0) return false;
        feito += static_cast<std::size_t>(k);
    }
    return true;
}

bool ClienteTeste::fechada_pelo_servidor(std::chrono::milliseconds espera) {
    const auto limite = Relogio::now() + espera;
    unsigned char lixo[4096];
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
        if (resta.count() <= 0) return false;
        pollfd pfd{fd_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(resta.count())) <= 0) return false;
        if (::recv(fd_.get(), lixo, sizeof lixo, 0) <= 0) return true;
    }
}

void ClienteTeste::resetar() {
    const linger l{1, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    fd_.reset();
}

std::string cabecalho(int tipo, std::size_t tamanho, const std::string& ni, const std::string& identificacao) {
    return "8849VLB;" + std::to_string(tipo) + ";A;0;0;0:1:127.0.0.1:" + std::to_string(tamanho) + ":" + ni + ":" +
           identificacao;
}

std::optional<Resposta> entregar(int porta, const std::string& texto_cabecalho, std::string_view arquivo) {
    ClienteTeste c(porta);
    if (!c.conectar() || !c.trocar_chave()) return std::nullopt;
    auto r = c.ler_resposta();
    if (!r || r->codigo != 303 || !c.enviar_quadro(texto_cabecalho)) return r;
    r = c.ler_resposta();
    if (!r || r->codigo != 301) return r;
    if (!c.enviar_arquivo(arquivo)) return std::nullopt;
    return c.ler_resposta();
}

std::string dados(std::size_t n, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string d(n, '\0');
    for (char& c : d) c = static_cast<char>(gerador());
    return d;
}

std::vector<std::string> nomes_em(const fs::path& pasta) {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) {
        std::string nome = e.path().filename().string();
        if (nome != kTravaArmazem) nomes.push_back(std::move(nome));
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

}  // namespace recepcao::teste
