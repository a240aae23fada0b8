// The kit's DES-CBC, MD5, 1024-bit private operation and key generation,
// each against OpenSSL doing the same work in the same run.
//
// Key generation is compared twice: with OpenSSL's RSA_generate_key_ex,
// which tests each 512-bit prime with 64 Miller-Rabin rounds while the kit
// builds Gordon strong primes and tests every prime it makes with 4; and
// with an OpenSSL prime search held to the kit's 4 rounds (random odd
// candidates, trial division, 4 rounds, p-1 coprime to e), the like-with-like
// anchor.
//
// Before a row is timed both sides must agree: the same ciphertext, the
// same digest, the same private-operation block, and a kit key pair whose
// primes OpenSSL finds prime, of 512 bits, with p - 1 and q - 1 coprime to e.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/run/command_line.hpp"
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

// Both 64-byte halves of `key` are 512-bit primes, each less one coprime to e.
bool kit_primes_sound(const std::uint8_t* key, const BIGNUM* e, BN_CTX* ctx) {
    bool sound = true;
    for (int half = 0; half < 2; ++half) {
        BIGNUM* p = BN_bin2bn(key + 64 * half, 64, nullptr);
        BIGNUM* p1 = BN_new();
        BIGNUM* g = BN_new();
        sound = sound && p != nullptr && p1 != nullptr && g != nullptr && BN_num_bits(p) == 512 &&
                BN_check_prime(p, ctx, nullptr) == 1 && BN_sub(p1, p, BN_value_one()) == 1 &&
                BN_gcd(g, p1, e, ctx) == 1 && BN_is_one(g);
        BN_free(p);
        BN_free(p1);
        BN_free(g);
    }
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "kit_bench", "",
        "The kit's DES-CBC and MD5 (1 KiB, 100 KiB, 10 MiB, 64 MiB), its 1024-bit private operation and\n"
        "its key generation, each against OpenSSL doing the same work; key generation also against an\n"
        "OpenSSL prime search held to the kit's 4 Miller-Rabin rounds. QND_BENCH_PAIRS and\n"
        "QND_BENCH_SAMPLE_MS trade precision for time.",
        0);
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr || base == nullptr) {
        std::fprintf(stderr, "OpenSSL's legacy provider is missing\n");
        return 1;
    }
    std::mt19937 rng(2026);
    const std::size_t large = 64u << 20;
    std::vector<std::uint8_t> data(large), out(large + 16), theirs(large + 16);
    int failures = 0;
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
        engine.init_encrypt(qnd::crypto::kModeCbc, key, 0);
        engine.cont_encrypt(data.data(), out.data(), static_cast<std::uint32_t>(n));
        engine.end_encrypt();
        int written = 0;
        if (EVP_EncryptInit_ex2(des_ctx, des, key, iv, nullptr) != 1 || EVP_CIPHER_CTX_set_padding(des_ctx, 0) != 1 ||
            EVP_EncryptUpdate(des_ctx, theirs.data(), &written, data.data(), static_cast<int>(n)) != 1 ||
            static_cast<std::size_t>(written) != n || std::memcmp(out.data(), theirs.data(), n) != 0) {
            std::printf("DES-CBC %s: THE KIT'S CIPHERTEXT IS NOT OPENSSL'S\n", b::size_label(n).c_str());
            ++failures;
        }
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
        std::uint8_t kit_digest[16], their_digest[16];
        unsigned int digest_length = 0;
        qnd::crypto::md5(data.data(), n, kit_digest);
        if (EVP_Digest(data.data(), n, their_digest, &digest_length, md5, nullptr) != 1 || digest_length != 16 ||
            std::memcmp(kit_digest, their_digest, 16) != 0) {
            std::printf("MD5 %s: THE KIT'S DIGEST IS NOT OPENSSL'S\n", b::size_label(n).c_str());
            ++failures;
        }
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
    std::uint8_t private_key[128], block[128], ours[128], their_block[128];
    BN_bn2binpad(p, private_key, 64);
    BN_bn2binpad(q, private_key + 64, 64);
    for (auto& x : block) x = static_cast<std::uint8_t>(rng());
    block[0] = 0x1f;
    const std::uint8_t exponent[4] = {0, 1, 0, 1};
    qnd::crypto::rsa_private_operation(block, ours, private_key, 128, exponent, 4);
    RSA_private_decrypt(128, block, their_block, rsa, RSA_NO_PADDING);
    const bool rsa_same = std::memcmp(ours, their_block, 128) == 0;
    if (!rsa_same) {
        std::printf("RSA RESULTS DIFFER\n");
        ++failures;
    }
    const auto rsa_r = b::compare(
        [&] { qnd::crypto::rsa_private_operation(block, ours, private_key, 128, exponent, 4); },
        [&] { RSA_private_decrypt(128, block, their_block, rsa, RSA_NO_PADDING); });
    b::print_row("RSA-1024 private operation", rsa_r);

    // Key generation: each run makes one 1024-bit key pair.
    b::Settings keys = b::default_settings();
    keys.min_sample_seconds = 0;  // one key per sample: their times vary with the primes' distances
    keys.pairs = std::max(keys.pairs, 41);
    std::uint8_t seed[128];
    auto kit_key = [&] {
        for (auto& x : seed) x = static_cast<std::uint8_t>(rng());
        seed[0] |= 0x80;
        seed[64] |= 0x80;
        const int made = qnd::crypto::generate_rsa_primes(seed, 128, exponent, 4);
        b::keep(seed[0]);
        return made;
    };
    BN_CTX* ctx = BN_CTX_new();
    if (kit_key() != 0 || !kit_primes_sound(seed, e, ctx)) {
        std::printf("THE KIT'S KEY PAIR IS NOT SOUND BY OPENSSL\n");
        ++failures;
    }
    const auto keygen_r = b::compare([&] { failures += kit_key() != 0; }, [&] {
        RSA* fresh = RSA_new();
        RSA_generate_key_ex(fresh, 1024, e, nullptr);
        RSA_free(fresh);
    }, keys);
    b::print_row("key pair, RSA_generate_key_ex", keygen_r);
    BIGNUM* p4 = BN_new();
    BIGNUM* q4 = BN_new();
    BIGNUM* n4 = BN_new();
    const auto keygen4_r = b::compare([&] { failures += kit_key() != 0; }, [&] {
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
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
