// The kit's DES-CBC, MD5, 1024-bit private operation and key generation,
// each against OpenSSL doing the same work in the same run.
//
// Key generation is compared twice: with OpenSSL's RSA_generate_key_ex,
// which tests each 512-bit prime with 64 Miller-Rabin rounds while the kit
// builds Gordon strong primes and tests every prime it makes with 4; and
// with the prime search a careful engineer writes on OpenSSL's arithmetic,
// held to the kit's 4 rounds: a random odd start, the numbers after it
// sieved and stepped through, 4 rounds per survivor, p - 1 coprime to e
// (FourRoundPrimes below), the like-with-like anchor. It searches plain
// primes, where the kit makes strong ones: the kit's four searches per
// prime (three of half the size) are its method's own cost.
//
// Before a row is timed both sides must agree: the same ciphertext, the
// same digest, the same private-operation block, a kit key pair whose
// primes OpenSSL finds prime, of 512 bits, with p - 1 and q - 1 coprime to
// e, and an anchor's key pair whose primes OpenSSL's full test finds prime.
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

// The prime search a careful engineer writes with OpenSSL's arithmetic and
// the kit's four Miller-Rabin rounds: a random odd 512-bit start with its
// top two bits set, the odd numbers after it sieved by the first
// kSmallPrimes odd primes (each prime's remainder of the start taken once
// per window, then every multiple in the window struck out), each survivor
// in turn given four rounds with random bases (one Montgomery
// exponentiation, then squarings) until one passes, and that one kept when
// p - 1 is coprime to e. (BN_is_prime_fasttest_ex and BN_check_prime cannot
// serve: OpenSSL 3 gives every number below 2,049 bits at least 64 rounds,
// whatever is asked.)
class FourRoundPrimes {
public:
    static constexpr int kSmallPrimes = 2048;
    static constexpr int kWindow = 2048;  // odd numbers sieved at a time

    explicit FourRoundPrimes(BN_CTX* ctx) : ctx_(ctx) {
        for (BN_ULONG n = 3; static_cast<int>(small_.size()) < kSmallPrimes; n += 2) {
            bool prime = true;
            for (const BN_ULONG q : small_) {
                if (q * q > n) break;
                if (n % q == 0) {
                    prime = false;
                    break;
                }
            }
            if (prime) small_.push_back(n);
        }
        for (BIGNUM** x : {&start_, &c_, &c1_, &d_, &a_, &range_, &x_, &g_}) *x = BN_new();
        mont_ = BN_MONT_CTX_new();
    }
    ~FourRoundPrimes() {
        for (BIGNUM* x : {start_, c_, c1_, d_, a_, range_, x_, g_}) BN_clear_free(x);
        BN_MONT_CTX_free(mont_);
    }
    FourRoundPrimes(const FourRoundPrimes&) = delete;
    FourRoundPrimes& operator=(const FourRoundPrimes&) = delete;

    // A 512-bit probable prime p with gcd(e, p - 1) = 1.
    void find(BIGNUM* p, const BIGNUM* e) {
        for (;;) {
            BN_priv_rand(start_, 512, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ODD);
            for (int window = 0; window < 64; ++window) {
                sieve();
                for (int j = 0; j < kWindow; ++j) {
                    if (struck_[static_cast<std::size_t>(j)]) continue;
                    BN_copy(c_, start_);
                    BN_add_word(c_, static_cast<BN_ULONG>(2 * j));
                    if (BN_num_bits(c_) != 512 || !four_rounds()) continue;
                    BN_sub(c1_, c_, BN_value_one());
                    BN_gcd(g_, c1_, e, ctx_);
                    if (!BN_is_one(g_)) continue;
                    BN_copy(p, c_);
                    return;
                }
                BN_add_word(start_, 2 * kWindow);
            }
        }
    }

private:
    // struck_[j]: start + 2j has one of the small primes as a factor.
    void sieve() {
        struck_.assign(kWindow, false);
        for (const BN_ULONG q : small_) {
            const BN_ULONG r = BN_mod_word(start_, q);
            // start + 2j = 0 (mod q) at j = -r / 2 = (q - r) (q + 1) / 2 (mod q).
            BN_ULONG j = static_cast<BN_ULONG>((q - r) % q * ((q + 1) / 2) % q);
            for (; j < static_cast<BN_ULONG>(kWindow); j += q) struck_[static_cast<std::size_t>(j)] = true;
        }
    }

    // Four Miller-Rabin rounds on c_.
    bool four_rounds() {
        BN_sub(c1_, c_, BN_value_one());
        int s = 0;
        while (!BN_is_bit_set(c1_, s)) ++s;
        BN_rshift(d_, c1_, s);
        BN_MONT_CTX_set(mont_, c_, ctx_);
        BN_sub(range_, c_, BN_value_one());
        BN_sub_word(range_, 2);  // bases 2 .. c - 2
        for (int round = 0; round < 4; ++round) {
            BN_priv_rand_range(a_, range_);
            BN_add_word(a_, 2);
            BN_mod_exp_mont(x_, a_, d_, c_, ctx_, mont_);
            if (BN_is_one(x_) || BN_cmp(x_, c1_) == 0) continue;
            bool passed = false;
            for (int i = 1; i < s && !passed; ++i) {
                BN_mod_sqr(x_, x_, c_, ctx_);
                if (BN_is_one(x_)) return false;
                passed = BN_cmp(x_, c1_) == 0;
            }
            if (!passed) return false;
        }
        return true;
    }

    BN_CTX* ctx_;
    std::vector<BN_ULONG> small_;
    std::vector<bool> struck_;
    BIGNUM *start_ = nullptr, *c_ = nullptr, *c1_ = nullptr, *d_ = nullptr, *a_ = nullptr, *range_ = nullptr,
           *x_ = nullptr, *g_ = nullptr;
    BN_MONT_CTX* mont_ = nullptr;
};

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
        "its key generation, each against OpenSSL doing the same work; key generation also against a\n"
        "sieved prime search on OpenSSL's arithmetic held to the kit's 4 Miller-Rabin rounds.\n"
        "QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade precision for time.",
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
    FourRoundPrimes search(ctx);
    const auto anchor_key = [&] {
        search.find(p4, e);
        search.find(q4, e);
        BN_mul(n4, p4, q4, ctx);
    };
    // The anchor's primes are primes by OpenSSL's own full test.
    anchor_key();
    if (!(BN_check_prime(p4, ctx, nullptr) == 1 && BN_check_prime(q4, ctx, nullptr) == 1 && BN_num_bits(n4) == 1024)) {
        std::printf("THE ANCHOR'S PRIMES ARE NOT PRIME BY OPENSSL\n");
        ++failures;
    }
    const auto keygen4_r = b::compare([&] { failures += kit_key() != 0; }, anchor_key, keys);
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
