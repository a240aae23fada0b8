// The key exchange and the first frames against a peer written here with
// OpenSSL and zlib, not with the reception server, so that one misreading
// shared by both sides cannot pass.
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "outside/pyrkit/pyrkit.hpp"
#include "platform/testing/gui_testing.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "transmission/transmissao.hpp"

namespace {

// Reads a private or public PEM key from a file; the caller frees the result with EVP_PKEY_free.
EVP_PKEY* ler(const std::string& caminho, bool privada) {
    std::FILE* f = std::fopen(caminho.c_str(), "r");
    EVP_PKEY* k = privada ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return k;
}

// Raw RSA on exactly 128 bytes in and out with no padding, as for a 1024-bit key. Returns true
// only when init, the padding choice and the operation all succeed; the context is freed in every
// case.
bool rsa_sem_padding(EVP_PKEY* k, bool cifrar, const unsigned char* in, unsigned char* out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k, nullptr);
    std::size_t n = 128;
    const bool ok = (cifrar ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) > 0 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
                    (cifrar ? EVP_PKEY_encrypt(ctx, out, &n, in, 128) : EVP_PKEY_decrypt(ctx, out, &n, in, 128)) > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// zlib's CRC-32 as ten decimal digits with leading zeros, the text form both sides put in frames;
// a CRC of 12345 gives 0000012345.
std::string crc_zlib(const unsigned char* p, std::size_t n) {
    char t[16];
    std::snprintf(t, sizeof t, "%010lu", crc32(0L, p, static_cast<uInt>(n)));
    return t;
}

// RC4 in place through PYRKIT. A new stream starts from the 16-byte key at each call, so each
// frame here is ciphered from the key's start.
void rc4(const unsigned char* chave, unsigned char* p, std::size_t n) {
    unsigned char ctx[pyrkit::kTamanhoContexto];
    pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave, 16, 0, nullptr, ctx);
    pyr_stream_process(ctx, p, p, static_cast<unsigned>(n));
    pyr_stream_end(ctx);
}

// Reads exactly n bytes, looping over partial recv results. Fails if 10 s pass with nothing to
// read, or if the peer closes or errors.
bool ler_exato(int fd, unsigned char* p, std::size_t n) {
    std::size_t k = 0;
    while (k < n) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 10000) <= 0) return false;
        const ssize_t r = ::recv(fd, p + k, n - k, 0);
        if (r <= 0) return false;
        k += static_cast<std::size_t>(r);
    }
    return true;
}

// What the peer thread saw, for the main thread to check after join. It holds the raw key frame,
// its deciphered block P, the S the peer chose, and the header once its CRC checked.
struct Observado {
    unsigned char quadro_chave[141] = {};
    unsigned char p[128] = {};
    unsigned char s[16] = {};
    std::string cabecalho;
    bool ok = false;
};

}  // namespace

TEST(KeyExchangeGolden, KeyFrameAndHeaderAsThePeerSeesThem) {
    // Listens on loopback with port 0 so the system picks a free port, which getsockname then
    // reads back.
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(escuta, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &len);
    const int porta = ntohs(a.sin_port);

    Observado obs;
    // The peer runs on its own thread while the client runs on the main thread; obs is read only
    // after join.
    std::thread par([&] {
        const int fd = ::accept(escuta, nullptr, nullptr);
        EVP_PKEY* arquivo = ler(teste::chaves().arquivo_publico_pem, false);
        EVP_PKEY* servidor = ler(teste::chaves().servidor_pem, true);
        // Opening block: three bytes the client does not read, R under the
        // key file's public key, then bytes the client must not read either,
        // sent in three pieces.
        unsigned char r[128];
        RAND_bytes(r, sizeof r);
        // A zero first byte keeps R below a 1024-bit modulus for raw RSA. Bytes 11 to 26 become
        // the peer's S, and bytes 1 to 10 hold S's CRC as text.
        r[0] = 0;
        std::memcpy(obs.s, r + 11, 16);
        std::memcpy(r + 1, crc_zlib(obs.s, 16).data(), 10);
        unsigned char bloco[140];
        bloco[0] = 'x';
        bloco[1] = 'y';
        bloco[2] = 'z';
        // The 128-byte ciphertext sits at bytes 3 to 130 of the block, after three filler bytes.
        rsa_sem_padding(arquivo, true, r, bloco + 3);
        std::memset(bloco + 131, 0x77, 9);
        ::send(fd, bloco, 50, 0);
        // The pauses split the opening block across several reads on the client side.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::send(fd, bloco + 50, 81, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The client's key frame is 141 bytes: three header bytes, 128 bytes under the server key,
        // then ten more. P is recovered with the server's private key.
        if (ler_exato(fd, obs.quadro_chave, 141) && rsa_sem_padding(servidor, false, obs.quadro_chave + 3, obs.p)) {
            unsigned char chave[16];
            // The RC4 key the peer uses is the 16 bytes at offset 23 of P (11 + 12).
            std::memcpy(chave, obs.p + 11 + 12, 16);
            // A 303 frame built by hand.
            unsigned char q[16] = {0x01, 0x00, 0x10};
            std::memcpy(q + 3, crc_zlib(reinterpret_cast<const unsigned char*>("303"), 3).data(), 10);
            std::memcpy(q + 13, "303", 3);
            rc4(chave, q + 3, 13);
            ::send(fd, q, sizeof q, 0);
            unsigned char h[3];
            if (ler_exato(fd, h, 3)) {
                // The length counts the whole frame, so n - 3 bytes follow the three already read.
                // The CRC at bytes 3 to 12 covers the payload from byte 13.
                const std::size_t n = h[1] * 256u + h[2];
                std::vector<unsigned char> f(n);
                std::memcpy(f.data(), h, 3);
                if (ler_exato(fd, f.data() + 3, n - 3)) {
                    rc4(chave, f.data() + 3, n - 3);
                    if (crc_zlib(f.data() + 13, n - 13) == std::string(reinterpret_cast<char*>(f.data()) + 3, 10)) {
                        obs.cabecalho.assign(reinterpret_cast<char*>(f.data()) + 13, n - 13);
                        obs.ok = true;
                    }
                }
            }
            // A refusal ends it.
            unsigned char fim[18] = {0x01, 0x00, 0x12};
            // 18 = 3 + 10 + 5: code 401 followed by the text ok, which the client takes as a
            // refusal.
            std::memcpy(fim + 3, crc_zlib(reinterpret_cast<const unsigned char*>("401ok"), 5).data(), 10);
            std::memcpy(fim + 13, "401ok", 5);
            rc4(chave, fim + 3, 15);
            ::send(fd, fim, 18, 0);
        }
        EVP_PKEY_free(arquivo);
        EVP_PKEY_free(servidor);
        // Waits before closing so the client reads the refusal before it sees the connection end.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(fd);
    });

    const auto pasta = qnd::testing::temp_folder("golden");
    const std::string caminho = pasta + "/golden.sel";
    std::ofstream(caminho, std::ios::binary) << std::string(4321, 'g');
    kv::PedidoTransmissao p;
    p.remetente = "8849VL";
    p.ni_contribuinte = "98765432100";
    p.caminho = caminho;
    p.tipo_declaracao = 1130;
    p.origem = "R";
    p.argumento7 = 5;
    p.servidor_fixo = 0;
    p.identificacao = "0102030405:1:0000054321:R:AB:2026:1234:4";
    p.endereco_local = "10.1.2.3";
    auto config = teste::configuracao_kit(porta);
    // Every server entry points at loopback, so whichever entry the taxpayer number selects
    // reaches this peer.
    for (auto& s : config.servidores) s = "127.0.0.1";
    const auto r = kv::transmitir(p, teste::funcoes_kit(), config);
    par.join();
    ::close(escuta);

    // 1011 is the result of the 401 refusal, which shows the client deciphered the peer's frames
    // with the same key.
    EXPECT_EQ(r.codigo, 1011);
    ASSERT_TRUE(obs.ok) << "the peer could not read the client's frames";
    // Key frame: 0x01 0x00 0x8D, E, ten zero bytes.
    EXPECT_EQ(obs.quadro_chave[0], 0x01);
    EXPECT_EQ(obs.quadro_chave[1], 0x00);
    EXPECT_EQ(obs.quadro_chave[2], 0x8D);
    for (int i = 131; i < 141; ++i) EXPECT_EQ(obs.quadro_chave[i], 0) << i;
    // P, byte for byte.
    EXPECT_EQ(obs.p[0], 0x00);
    // The CRC at bytes 1 to 10 covers the 32 bytes from 11. Their last 16, from 27, must equal the
    // S the peer sent.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(obs.p) + 1, 10), crc_zlib(obs.p + 11, 32));
    EXPECT_EQ(0, std::memcmp(obs.p + 27, obs.s, 16)) << "K ends with the server's S";
    EXPECT_EQ(0, std::memcmp(obs.p + 43, "RC4Algoritm\0", 12));
    for (int i = 55; i < 128; ++i) EXPECT_EQ(obs.p[i], 0) << i;
    // Expected header: the sender with B appended, then type, origin, argumento7, the fixed-server
    // flag and a 0. After these come attempt 1, the local address, the file size 4321, the
    // taxpayer number and the identification as given.
    EXPECT_EQ(obs.cabecalho,
              "8849VLB;1130;R;5;0;0:1:10.1.2.3:4321:98765432100:0102030405:1:0000054321:R:AB:2026:1234:4");
}
