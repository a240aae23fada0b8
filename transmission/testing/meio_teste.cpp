/*
 * Supplies the tests with crypto functions and configurations. chaves() runs once per process: it
 * makes two 1024-bit RSA pairs in a scratch folder that is removed at exit, stores one pair's
 * modulus as 128 bytes and as hex, and has the external key-file tool produce a kit key file.
 * funcoes_openssl fills a FuncoesCripto with local RSA and random functions backed by OpenSSL plus
 * the pyrkit stream functions; funcoes_kit fills the same table from two shared libraries, binding
 * by ordinal. configuracao builds a loopback ConfiguracaoRecepcao from chaves(), and
 * configuracao_kit swaps in the kit key file.
 */
#include "transmission/testing/meio_teste.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "outside/pyrkit/pyrkit.hpp"
#include "platform/hex.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/loader.hpp"
#include <sys/wait.h>
#include <unistd.h>

namespace teste {

namespace {

// 1024 bits gives a 128-byte modulus, which matches the 128-byte padding in chaves() and the
// 128-byte blocks in decifrar and cifrar.
EVP_PKEY* gerar_rsa() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* k = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024);
    EVP_PKEY_keygen(ctx, &k);
    EVP_PKEY_CTX_free(ctx);
    return k;
}

// With no cipher and no password, the private key is written as unencrypted PEM.
void gravar(const std::string& caminho, EVP_PKEY* k, bool privada) {
    std::FILE* f = std::fopen(caminho.c_str(), "w");
    if (privada) {
        PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        PEM_write_PUBKEY(f, k);
    }
    std::fclose(f);
}

// The medium of the OpenSSL functions: the private key read by qx_on.
EVP_PKEY* g_chave_meio = nullptr;

// Only media 2 is accepted. Each successful call frees the previously loaded key and replaces it,
// so the newest file wins. A missing or unreadable file leaves g_chave_meio null.
std::uint32_t on(std::uint32_t* h, std::uint32_t media, const char* path) {
    if (media != 2) return 0xA008;
    *h = 1;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0xA001;
    EVP_PKEY_free(g_chave_meio);
    g_chave_meio = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return g_chave_meio ? 0 : 0xA001;
}

// g_chave_meio stays loaded after this call, so decifrar keeps working.
std::uint32_t off(std::uint32_t) {
    return 0;
}

// Requires an earlier successful on() and the same password text that configuracao stores as
// senha_chave. Raw RSA without padding turns exactly 128 input bytes into a full 128-byte block.
std::uint32_t decifrar(std::uint32_t, const std::uint8_t* in, std::uint8_t* out, const char* senha) {
    if (g_chave_meio == nullptr || senha == nullptr || std::strcmp(senha, "Tq7WmZe3Kpa") != 0) return 0xA013;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(g_chave_meio, nullptr);
    std::size_t n = 128;
    const bool ok = EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
                    EVP_PKEY_decrypt(ctx, out, &n, in, 128) > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok ? 0 : 0xA020;
}

// The modulus and exponent bytes are read as big-endian numbers into a public-only key, which then
// does the same raw 128-byte RSA step as decifrar.
std::uint32_t cifrar(std::uint32_t, const std::uint8_t* in, std::uint8_t* out, const kv::rsa_public_key* key) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* n = BN_bin2bn(key->modulus, static_cast<int>(key->modulus_len), nullptr);
    BIGNUM* e = BN_bin2bn(key->exponent, static_cast<int>(key->exponent_len), nullptr);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pub = nullptr;
    EVP_PKEY_fromdata_init(from);
    EVP_PKEY_fromdata(from, &pub, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pub, nullptr);
    std::size_t len = 128;
    const bool ok = EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
                    EVP_PKEY_encrypt(ctx, out, &len, in, 128) > 0;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pub);
    EVP_PKEY_CTX_free(from);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(e);
    return ok ? 0 : 0xA027;
}

std::uint32_t aleatorio(std::uint32_t, std::uint8_t* b, std::uint32_t n) {
    return RAND_bytes(b, static_cast<int>(n)) == 1 ? 0 : 0xA030;
}

}  // namespace

// The lambda runs once, on the first call. Later calls return the same keys and folder.
const ChavesTeste& chaves() {
    static ChavesTeste c = [] {
        ChavesTeste k;
        k.pasta = qnd::testing::scratch_folder("transmission-keys").string();
        std::filesystem::create_directories(k.pasta);
        // Kept apart from the keys, which are gone by the time this runs.
        static const std::string* pasta_criada = new std::string(k.pasta);
        // The error_code overload keeps a failed removal at exit from throwing.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*pasta_criada, ec);
        });
        // The server pair supplies the modulus that configuracao copies. The arquivo pair's
        // private PEM becomes configuracao's arquivo_chave, and its public PEM is written beside
        // it.
        EVP_PKEY* servidor = gerar_rsa();
        EVP_PKEY* arquivo = gerar_rsa();
        k.servidor_pem = k.pasta + "/server.pem";
        k.arquivo_privado_pem = k.pasta + "/kvt-private.pem";
        k.arquivo_publico_pem = k.pasta + "/kvt-public.pem";
        gravar(k.servidor_pem, servidor, true);
        gravar(k.arquivo_privado_pem, arquivo, true);
        gravar(k.arquivo_publico_pem, arquivo, false);
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(servidor, OSSL_PKEY_PARAM_RSA_N, &n);
        // The modulus is left-padded with zeros to exactly 128 big-endian bytes.
        BN_bn2binpad(n, k.modulo, 128);
        BN_free(n);
        k.modulo_hex = qnd::hex_encode(k.modulo, qnd::HexCase::Upper);
        EVP_PKEY_free(servidor);
        EVP_PKEY_free(arquivo);
        // The kit's shared section is per user; a test process keeps its own.
        setenv("QND_SHM_PREFIX", ("kvtest" + std::to_string(::getpid())).c_str(), 0);
        // If the tool fails, arquivo_chave_kit stays empty, and configuracao_kit passes that empty
        // path on.
        if (fazer_arquivo_chave(k.pasta + "/kvt.dat", k.pasta + "/kvt-kit-public.pem", k.arquivo_privado_pem)) {
            k.arquivo_chave_kit = k.pasta + "/kvt.dat";
        }
        return k;
    }();
    return c;
}

const kv::FuncoesCripto& funcoes_openssl() {
    static const kv::FuncoesCripto kFuncoes = [] {
        kv::FuncoesCripto r;
        r.qx_on = on;
        r.qx_off = off;
        r.qx_RSA_decrypt = decifrar;
        r.qx_RSA_encrypt = cifrar;
        r.qx_get_random = aleatorio;
        r.rc4_iniciar = pyr_stream_start;
        r.rc4_processar = pyr_stream_process;
        r.rc4_finalizar = pyr_stream_end;
        return r;
    }();
    return kFuncoes;
}

const kv::FuncoesCripto& funcoes_kit() {
    struct Ligacao {
        // Members are initialised in declaration order, so both libraries are open before the
        // constructor body looks up their functions. The static keeps them loaded for the rest of
        // the process.
        qnd::Library qx = qnd::Library::open("QX_MED32.DLL");
        qnd::Library rc4 = qnd::Library::open("PYRKIT.DLL");
        kv::FuncoesCripto f;
        Ligacao() {
            f.qx_on = qx.function<kv::FuncoesCripto::QxOn>(1);
            f.qx_off = qx.function<kv::FuncoesCripto::QxOff>(2);
            f.qx_RSA_decrypt = qx.function<kv::FuncoesCripto::QxRsaDecrypt>(10);
            f.qx_RSA_encrypt = qx.function<kv::FuncoesCripto::QxRsaEncrypt>(11);
            f.qx_get_random = qx.function<kv::FuncoesCripto::QxGetRandom>(20);
            f.rc4_iniciar = rc4.function<kv::FuncoesCripto::Rc4Iniciar>(4);
            f.rc4_processar = rc4.function<kv::FuncoesCripto::Rc4Processar>(5);
            f.rc4_finalizar = rc4.function<kv::FuncoesCripto::Rc4Finalizar>(6);
        }
    };
    static const Ligacao kLigacao;
    return kLigacao.f;
}

kv::ConfiguracaoRecepcao configuracao_kit(int porta, int intervalo_ms) {
    // Starts from configuracao, so the addresses, port, modulus and password are the same; only
    // the key file changes.
    kv::ConfiguracaoRecepcao c = configuracao(porta, intervalo_ms);
    c.arquivo_chave = chaves().arquivo_chave_kit;
    return c;
}

kv::ConfiguracaoRecepcao configuracao(int porta, int intervalo_ms) {
    kv::ConfiguracaoRecepcao c;
    for (int i = 0; i < 10; ++i) c.servidores[i] = "127.0.0." + std::to_string(i + 1);
    c.servidor_grande = "127.0.0.11";
    c.servidor_fixo = "127.0.0.12";
    c.porta = porta;
    std::memcpy(c.modulo.data(), chaves().modulo, 128);
    c.modulo_valido = true;
    c.arquivo_chave = chaves().arquivo_privado_pem;
    c.senha_chave = "Tq7WmZe3Kpa";
    // Seven quiet ticks end a transmission, so 100 ms here means silence is given up after about
    // 700 ms.
    c.intervalo_timer = std::chrono::milliseconds(intervalo_ms);
    return c;
}

// Returns true only when the tool exits normally with status 0. In every case the password file is
// deleted after the wait.
bool fazer_arquivo_chave(const std::string& caminho, const std::string& pem_publico,
                         const std::string& pem_privado) {
    // The kit's own tool makes the file; the password goes through a file,
    // as the tool takes it.
    const std::string senha = caminho + ".senha";
    {
        std::FILE* f = std::fopen(senha.c_str(), "w");
        if (f == nullptr) return false;
        std::fputs(kSenhaTransmissao, f);
        std::fclose(f);
    }
    // An earlier file at caminho is removed first, so a failed run leaves none behind.
    std::filesystem::remove(caminho);
    const pid_t filho = ::fork();
    // _exit skips atexit handlers, so if exec fails the child does not remove the scratch folder
    // that chaves() registered for removal. An empty pem_privado leaves out --key.
    if (filho == 0) {
        if (pem_privado.empty()) {
            ::execl(QND_KEYFILE_TOOL, QND_KEYFILE_TOOL, "--out", caminho.c_str(), "--password-file", senha.c_str(),
                    "--public-out", pem_publico.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(QND_KEYFILE_TOOL, QND_KEYFILE_TOOL, "--out", caminho.c_str(), "--password-file", senha.c_str(),
                    "--public-out", pem_publico.c_str(), "--key", pem_privado.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    int estado = 0;
    // A failed fork returns -1 and so gives false without waiting.
    const bool ok = filho > 0 && ::waitpid(filho, &estado, 0) == filho && WIFEXITED(estado) &&
                    WEXITSTATUS(estado) == 0;
    std::filesystem::remove(senha);
    return ok;
}

}  // namespace teste
