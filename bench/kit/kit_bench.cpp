// The kit's DES-CBC, MD5, 1024-bit private operation and key generation,
// each next to OpenSSL doing the same work in the same run.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "keymedia/crypto/digest.hpp"
#include "keymedia/crypto/keygen.hpp"
#include "keymedia/crypto/mode_engine.hpp"
#include "keymedia/crypto/rsa.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of three, so a busy neighbour does not decide the figure.
template <class F>
double best_of_three(F&& f) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) best = std::min(best, seconds(f));
    return best;
}

void report(const char* what, double ours, double anchor, const char* goal) {
    std::printf("%-28s kit %9.4f s  OpenSSL %9.4f s  speed ratio %.2f  (goal %s)\n", what, ours, anchor,
                anchor / ours, goal);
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
    const std::size_t size = 64u << 20;
    std::vector<std::uint8_t> data(size), out(size + 16);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const std::uint8_t iv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};

    // DES-CBC over 64 MiB.
    qnd::crypto::ModeEngine engine;
    engine.set_IV(iv, 8);
    const double des_ours = best_of_three([&] {
        engine.init_encrypt(qnd::crypto::kModeCbc, key, 0);
        engine.cont_encrypt(data.data(), out.data(), static_cast<std::uint32_t>(size));
        engine.end_encrypt();
    });
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    const double des_anchor = best_of_three([&] {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex2(ctx, des, key, iv, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(size));
        EVP_CIPHER_CTX_free(ctx);
    });
    EVP_CIPHER_free(des);
    report("DES-CBC, 64 MiB", des_ours, des_anchor, ">= 0.7");

    // MD5 over 64 MiB.
    std::uint8_t digest[16];
    const double md5_ours = best_of_three([&] { qnd::crypto::md5(data.data(), size, digest); });
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    const double md5_anchor = best_of_three([&] {
        unsigned int n = 0;
        EVP_Digest(data.data(), size, out.data(), &n, md5, nullptr);
    });
    EVP_MD_free(md5);
    report("MD5, 64 MiB", md5_ours, md5_anchor, ">= 0.7");

    // The 1024-bit private operation, 2,000 times, with one OpenSSL key.
    RSA* rsa = RSA_new();
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    RSA_generate_key_ex(rsa, 1024, e, nullptr);
    const BIGNUM *p = nullptr, *q = nullptr;
    RSA_get0_factors(rsa, &p, &q);
    std::uint8_t private_key[128], block[128], result[128];
    BN_bn2binpad(p, private_key, 64);
    BN_bn2binpad(q, private_key + 64, 64);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    block[0] = 0x1f;
    const std::uint8_t exponent[4] = {0, 1, 0, 1};
    // Five alternating rounds of 400, the best round of each side scaled to
    // 2,000, so both meet the same moments of a busy machine.
    double rsa_ours = 1e30, rsa_anchor = 1e30;
    for (int round = 0; round < 5; ++round) {
        rsa_ours = std::min(rsa_ours, 5 * seconds([&] {
            for (int i = 0; i < 400; ++i) qnd::crypto::rsa_private_operation(block, result, private_key, 128, exponent, 4);
        }));
        rsa_anchor = std::min(rsa_anchor, 5 * seconds([&] {
            for (int i = 0; i < 400; ++i) RSA_private_decrypt(128, block, result, rsa, RSA_NO_PADDING);
        }));
    }
    report("RSA-1024 private, 2000x", rsa_ours, rsa_anchor, ">= 0.3");

    // 1024-bit key generation, ten keys each.
    const double keys_ours = seconds([&] {
        for (int i = 0; i < 10; ++i) {
            std::uint8_t seed[128];
            for (auto& b : seed) b = static_cast<std::uint8_t>(rng());
            seed[0] |= 0x80;
            seed[64] |= 0x80;
            qnd::crypto::generate_rsa_primes(seed, 128, exponent, 4);
        }
    });
    const double keys_anchor = seconds([&] {
        for (int i = 0; i < 10; ++i) {
            RSA* fresh = RSA_new();
            RSA_generate_key_ex(fresh, 1024, e, nullptr);
            RSA_free(fresh);
        }
    });
    report("RSA-1024 key generation, 10x", keys_ours, keys_anchor, "one key under 1 s");
    std::printf("%-28s kit %9.4f s per key\n", "", keys_ours / 10);

    RSA_free(rsa);
    BN_free(e);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
    return 0;
}
