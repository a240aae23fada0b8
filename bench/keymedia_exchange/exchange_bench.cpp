// The kit's part of one session-key exchange (open the key medium, the RSA
// private operation with the password, 16 random bytes, the RSA public
// operation with the server's key, close) against two anchors on the same
// 1024-bit key, in the same run, in alternating pairs, each named in the
// output:
//   [A] OpenSSL's raw RSA private and public operations alone;
//   [B] the same work as the kit's with OpenSSL: the same key file read
//       whole, the password's MDC-2 as its four DES steps (this OpenSSL has
//       no MDC-2), DES over the password check and the 140-byte private-key
//       record (one block a step, as the kit's stream mode), the primes'
//       product checked against the modulus and the CRT values made from
//       them (BN), then the raw operations and 16 random bytes.
// Before anything is timed, the kit's results must be OpenSSL's: the
// private operation's block, and the public operation's on the kit's
// random answer. Prints the time of one exchange and the ratios.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/provisioning.hpp"
#include "keymedia/qxsoft32.h"

namespace {

bool part(EVP_PKEY* key, const char* name, uint8_t* out, int length) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return false;
    const bool ok = BN_bn2binpad(bn, out, length) == length;
    BN_free(bn);
    return ok;
}

// [B]'s unwrapping of the key from its file, with OpenSSL's primitives;
// false when a step fails.
class OpenSslUnwrap {
public:
    OpenSslUnwrap() {
        legacy_ = OSSL_PROVIDER_load(libctx_, "legacy");
        base_ = OSSL_PROVIDER_load(libctx_, "default");
        des_ = EVP_CIPHER_fetch(libctx_, "DES-ECB", nullptr);
    }
    ~OpenSslUnwrap() {
        EVP_CIPHER_CTX_free(cipher_);
        EVP_CIPHER_free(des_);
        BN_CTX_free(bn_);
        OSSL_PROVIDER_unload(base_);
        OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(libctx_);
    }
    OpenSslUnwrap(const OpenSslUnwrap&) = delete;
    OpenSslUnwrap& operator=(const OpenSslUnwrap&) = delete;

    bool ready() const { return des_ != nullptr && cipher_ != nullptr && bn_ != nullptr; }

    bool unwrap(const std::string& key_file, const char* password, const uint8_t* primes, const uint8_t* modulus) {
        namespace layout = qnd::keymedia::layout;
        std::ifstream in(key_file, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        if (file.size() < layout::kPrivateKey + layout::kPrivateKeySize) return false;
        uint8_t padded[16] = {};
        for (int i = 0; i < 16 && password[i] != '\0'; ++i)
            padded[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(password[i])));
        // MDC-2 (not in this OpenSSL) of two blocks: four DES steps, each
        // under a key made from the step before.
        uint8_t key[8] = {0x52, 0x52, 0x52, 0x52, 0x52, 0x52, 0x52, 0x52};
        for (int step = 0; step < 4; ++step) {
            int n = 0;
            if (EVP_EncryptInit_ex2(cipher_, des_, key, nullptr, nullptr) != 1 ||
                EVP_CIPHER_CTX_set_padding(cipher_, 0) != 1 ||
                EVP_EncryptUpdate(cipher_, key, &n, padded + 8 * (step / 2), 8) != 1)
                return false;
        }
        // The password's check block and the key record: 19 DES blocks.
        uint8_t blocks[8 + 144] = {};
        std::memcpy(blocks, file.data() + layout::kVerifier, 8);
        std::memcpy(blocks + 8, file.data() + layout::kPrivateKey, layout::kPrivateKeySize);
        uint8_t clear[sizeof blocks + 8];
        int out = 0;
        if (EVP_EncryptInit_ex2(cipher_, des_, key, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(cipher_, 0) != 1 ||
            EVP_EncryptUpdate(cipher_, clear, &out, blocks, sizeof blocks) != 1)
            return false;
        qnd::bench::keep(clear);
        // The pair checked, the CRT values made.
        BN_CTX_start(bn_);
        BIGNUM* p = BN_CTX_get(bn_);
        BIGNUM* q = BN_CTX_get(bn_);
        BIGNUM* n = BN_CTX_get(bn_);
        BIGNUM* e = BN_CTX_get(bn_);
        BIGNUM* t = BN_CTX_get(bn_);
        BIGNUM* dp = BN_CTX_get(bn_);
        BIGNUM* dq = BN_CTX_get(bn_);
        BIGNUM* qinv = BN_CTX_get(bn_);
        bool ok = qinv != nullptr && BN_bin2bn(primes, 64, p) != nullptr && BN_bin2bn(primes + 64, 64, q) != nullptr &&
                  BN_mul(t, p, q, bn_) == 1 && BN_bin2bn(modulus, 128, n) != nullptr && BN_cmp(t, n) == 0 &&
                  BN_set_word(e, 65537) == 1 && BN_sub(t, p, BN_value_one()) == 1 &&
                  BN_mod_inverse(dp, e, t, bn_) != nullptr && BN_sub(t, q, BN_value_one()) == 1 &&
                  BN_mod_inverse(dq, e, t, bn_) != nullptr && BN_mod_inverse(qinv, q, p, bn_) != nullptr;
        BN_CTX_end(bn_);
        return ok;
    }

private:
    OSSL_LIB_CTX* libctx_ = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* base_ = nullptr;
    EVP_CIPHER* des_ = nullptr;
    EVP_CIPHER_CTX* cipher_ = EVP_CIPHER_CTX_new();
    BN_CTX* bn_ = BN_CTX_new();
};

}  // namespace

int main(int argc, char** argv) {
    const qnd::bench::CommandLine line(
        argc, argv, "keymedia_exchange_bench", "",
        "The kit's part of a session-key exchange (open the key medium, the private operation with the\n"
        "password, 16 random bytes, the public operation, close) against [A] OpenSSL's raw RSA alone and\n"
        "[B] the same work with OpenSSL, on the same 1024-bit key. QND_BENCH_PAIRS and\n"
        "QND_BENCH_SAMPLE_MS trade precision for time.",
        0);
    // The kit's shared section and key file belong to this run alone.
    const std::filesystem::path folder = qnd::bench::make_scratch("keymedia_exchange_bench",
                                                                  qnd::bench::ScratchPlace::Temporary);
    std::filesystem::create_directories(folder / "config");
    setenv("QND_WINDIR", (folder / "config").c_str(), 1);
    const std::string path = (folder / "kvt.dat").string();

    EVP_PKEY* key = nullptr;
    uint8_t primes[128];
    rsa_public_key pub{};
    pub.modulus_length = 128;
    pub.exponent_length = 4;
    do {
        EVP_PKEY_free(key);
        key = EVP_RSA_gen(1024);
    } while (!part(key, OSSL_PKEY_PARAM_RSA_FACTOR1, primes, 64) || !(primes[0] & 0x80) ||
             !part(key, OSSL_PKEY_PARAM_RSA_FACTOR2, primes + 64, 64) || !(primes[64] & 0x80));
    part(key, OSSL_PKEY_PARAM_RSA_N, pub.modulus, 128);
    part(key, OSSL_PKEY_PARAM_RSA_E, pub.exponent, 4);

    uint32_t h = 0;
    const char* password = "Tq7WmZe3Kpa";
    if (qx_on(&h, get_media_struct_addr(2), path.c_str()) != 0 || qx_format(h) != 0) return 1;
    user_details user{};
    std::strcpy(user.user_id, "BENCH");
    user.key_size = 128;
    if (qnd::keymedia::provision_with_pair(h, &user, password, primes, pub) != 0) return 1;
    qx_off(h);

    std::vector<uint8_t> block(128, 0x11);
    block[0] = 0;
    std::vector<uint8_t> work(132), answer(129, 0), out(128);
    bool kit_ok = true;
    auto kit_exchange = [&] {
        uint32_t handle = 0;
        kit_ok &= qx_on(&handle, get_media_struct_addr(2), path.c_str()) == 0;
        kit_ok &= qx_RSA_decrypt(handle, block.data(), work.data(), password) == 0;
        kit_ok &= qx_get_random(handle, answer.data() + 2, 16) == 0;
        kit_ok &= qx_RSA_encrypt(handle, answer.data(), out.data(), &pub) == 0;
        qx_off(handle);
    };

    EVP_PKEY_CTX* dctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(dctx);
    EVP_PKEY_CTX_set_rsa_padding(dctx, RSA_NO_PADDING);
    EVP_PKEY_CTX* ectx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_encrypt_init(ectx);
    EVP_PKEY_CTX_set_rsa_padding(ectx, RSA_NO_PADDING);
    auto raw_operations = [&] {
        std::size_t n = 128;
        EVP_PKEY_decrypt(dctx, work.data(), &n, block.data(), 128);
        n = 128;
        EVP_PKEY_encrypt(ectx, out.data(), &n, answer.data(), 128);
    };
    // The kit's private operation gives OpenSSL's block, and its public
    // operation on the answer OpenSSL's.
    kit_exchange();
    {
        std::vector<uint8_t> theirs(128), sealed(128);
        std::size_t n = 128;
        const bool decrypted = EVP_PKEY_decrypt(dctx, theirs.data(), &n, block.data(), 128) == 1 && n == 128;
        n = 128;
        const bool encrypted = EVP_PKEY_encrypt(ectx, sealed.data(), &n, answer.data(), 128) == 1 && n == 128;
        if (!kit_ok || !decrypted || !encrypted || std::memcmp(work.data(), theirs.data(), 128) != 0 ||
            std::memcmp(out.data(), sealed.data(), 128) != 0) {
            std::printf("THE KIT'S RESULTS ARE NOT OPENSSL'S\n");
            kit_ok = false;
        }
    }
    OpenSslUnwrap unwrap;
    bool anchor_ok = unwrap.ready();
    // [B] reads the key file and takes its steps as the kit does.
    anchor_ok &= unwrap.unwrap(path, password, primes, pub.modulus);
    auto same_work = [&] {
        anchor_ok &= unwrap.unwrap(path, password, primes, pub.modulus);
        std::size_t n = 128;
        anchor_ok &= EVP_PKEY_decrypt(dctx, work.data(), &n, block.data(), 128) == 1;
        anchor_ok &= RAND_bytes(answer.data() + 2, 16) == 1;
        n = 128;
        anchor_ok &= EVP_PKEY_encrypt(ectx, out.data(), &n, answer.data(), 128) == 1;
    };
    qnd::bench::print_conditions();
    std::printf("[A] OpenSSL's raw RSA private and public operations alone\n");
    std::printf("[B] the kit's work with OpenSSL: the same key file read whole, the password's MDC-2 as four\n"
                "    DES steps, DES over the password check and the key record, the primes checked and the CRT\n"
                "    values made (BN), 16 random bytes, the raw private and public operations\n");
    qnd::bench::print_header("kit: open, private op, random, public op, close", "[A] or [B], as the row says");
    qnd::bench::print_row("session-key exchange [A]", qnd::bench::compare(kit_exchange, raw_operations));
    qnd::bench::print_row("session-key exchange [B]", qnd::bench::compare(kit_exchange, same_work));
    if (!anchor_ok) std::printf("THE SAME-WORK ANCHOR FAILED A STEP\n");
    EVP_PKEY_CTX_free(dctx);
    EVP_PKEY_CTX_free(ectx);
    EVP_PKEY_free(key);
    return kit_ok && anchor_ok ? 0 : 1;
}
