// The kit's DES-CBC, MD5, 1024-bit private operation and key generation,
// each against OpenSSL doing the same work in the same run.
//
// Key generation is compared twice: with OpenSSL's RSA_generate_key_ex,
// which tests each 512-bit prime with 64 Miller-Rabin rounds while the kit
// builds Gordon strong primes and tests every prime it makes with 4; and
// with an OpenSSL prime search held to the kit's 4 rounds (random odd
// candidates, trial division, 4 rounds, p-1 coprime to e), the like-with-like
// anchor.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/timer/pair_timer.hpp"
#include "keymedia/crypto/digest.hpp"
#include "keymedia/crypto/keygen.hpp"
#include "keymedia/crypto/mode_engine.hpp"
#include "keymedia/crypto/rsa.hpp"

namespace b = qnd::bench;

namespace {

// A 512-bit prime p with gcd(e, p - 1) = 1, top two bits set, tested with
// the kit's four Miller-Rabin rounds after trial division.
void openssl_prime_four_rounds(BIGNUM* p, const BIGNUM* e, BN_CTX* ctx) {
    BIGNUM* p1 = BN_new();
    BIGNUM* g = BN_new();
    for (;;) {
        BN_rand(p, 512, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ODD);
        if (BN_is_prime_fasttest_ex(p, 4, ctx, 1, nullptr) != 1) continue;
        BN_sub(p1, p, BN_value_one());
        BN_gcd(g, p1, e, ctx);
        if (BN_is_one(g)) break;
    }
    BN_free(p1);
    BN_free(g);
}

}  // namespace

int main() {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr || base == nullptr) {
        std::fprintf(stderr, "OpenSSL's legacy provider is missing\n");
        return 1;
    }
    std::mt19937 rng(2026);
    const std::size_t large = 64u << 20;
    std::vector<std::uint8_t> data(large), out(large + 16);
    for (auto& x : data) x = static_cast<std::uint8_t>(rng());
    const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const std::uint8_t iv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};
    std::vector<std::size_t> sizes(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    sizes.push_back(large);

    b::print_conditions();
    b::print_header("the kit", "OpenSSL");

    qnd::crypto::ModeEngine engine;
    engine.set_IV(iv, 8);
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    EVP_CIPHER_CTX* des_ctx = EVP_CIPHER_CTX_new();
    for (std::size_t n : sizes) {
        const auto r = b::compare(
            [&] {
                engine.init_encrypt(qnd::crypto::kModeCbc, key, 0);
                engine.cont_encrypt(data.data(), out.data(), static_cast<std::uint32_t>(n));
                engine.end_encrypt();
            },
            [&] {
                int k = 0;
                EVP_EncryptInit_ex2(des_ctx, des, key, iv, nullptr);
                EVP_CIPHER_CTX_set_padding(des_ctx, 0);
                EVP_EncryptUpdate(des_ctx, out.data(), &k, data.data(), static_cast<int>(n));
            });
        b::print_row("DES-CBC " + b::size_label(n), r, n);
    }
    EVP_CIPHER_CTX_free(des_ctx);
    EVP_CIPHER_free(des);

    std::uint8_t digest[16];
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    for (std::size_t n : sizes) {
        const auto r = b::compare([&] { qnd::crypto::md5(data.data(), n, digest); },
                                  [&] {
                                      unsigned int k = 0;
                                      EVP_Digest(data.data(), n, digest, &k, md5, nullptr);
                                  });
        b::print_row("MD5 " + b::size_label(n), r, n);
    }
    EVP_MD_free(md5);

    // The private operation with one key, the kit's primes being OpenSSL's.
    RSA* rsa = RSA_new();
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    const BIGNUM *p = nullptr, *q = nullptr;
    do {
        RSA_generate_key_ex(rsa, 1024, e, nullptr);
        RSA_get0_factors(rsa, &p, &q);
    } while (BN_num_bits(p) != 512 || BN_num_bits(q) != 512);
    std::uint8_t private_key[128], block[128], ours[128], theirs[128];
    BN_bn2binpad(p, private_key, 64);
    BN_bn2binpad(q, private_key + 64, 64);
    for (auto& x : block) x = static_cast<std::uint8_t>(rng());
    block[0] = 0x1f;
    const std::uint8_t exponent[4] = {0, 1, 0, 1};
    qnd::crypto::rsa_private_operation(block, ours, private_key, 128, exponent, 4);
    RSA_private_decrypt(128, block, theirs, rsa, RSA_NO_PADDING);
    const bool rsa_same = std::memcmp(ours, theirs, 128) == 0;
    const auto rsa_r = b::compare(
        [&] { qnd::crypto::rsa_private_operation(block, ours, private_key, 128, exponent, 4); },
        [&] { RSA_private_decrypt(128, block, theirs, rsa, RSA_NO_PADDING); });
    b::print_row("RSA-1024 private operation", rsa_r);
    if (!rsa_same) std::printf("RSA RESULTS DIFFER\n");

    // Key generation: each run makes one 1024-bit key pair.
    b::Settings keys = b::default_settings();
    keys.min_sample_seconds = 0;  // one key per sample: their times vary with the primes' distances
    keys.pairs = std::max(keys.pairs, 41);
    auto kit_key = [&] {
        std::uint8_t seed[128];
        for (auto& x : seed) x = static_cast<std::uint8_t>(rng());
        seed[0] |= 0x80;
        seed[64] |= 0x80;
        qnd::crypto::generate_rsa_primes(seed, 128, exponent, 4);
        b::keep(seed[0]);
    };
    const auto keygen_r = b::compare(kit_key, [&] {
        RSA* fresh = RSA_new();
        RSA_generate_key_ex(fresh, 1024, e, nullptr);
        RSA_free(fresh);
    }, keys);
    b::print_row("key pair, RSA_generate_key_ex", keygen_r);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p4 = BN_new();
    BIGNUM* q4 = BN_new();
    BIGNUM* n4 = BN_new();
    const auto keygen4_r = b::compare(kit_key, [&] {
        openssl_prime_four_rounds(p4, e, ctx);
        openssl_prime_four_rounds(q4, e, ctx);
        BN_mul(n4, p4, q4, ctx);
    }, keys);
    b::print_row("key pair, 4-round prime search", keygen4_r);
    std::printf("%-30s kit: %.1f ms per key pair (median)\n", "", keygen4_r.ours_seconds.median * 1e3);
    BN_free(p4);
    BN_free(q4);
    BN_free(n4);
    BN_CTX_free(ctx);

    RSA_free(rsa);
    BN_free(e);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
    return rsa_same ? 0 : 1;
}
