// The kit's part of one session-key exchange (open the key medium, the RSA
// private operation with the password, 16 random bytes, the RSA public
// operation with the server's key, close) against OpenSSL's raw RSA private
// and public operations on the same 1024-bit key, in the same run, in
// alternating pairs. Prints the time of one exchange and the ratio.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timer/pair_timer.hpp"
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

}  // namespace

int main() {
    setenv("QND_SHM_PREFIX", ("bench" + std::to_string(getpid())).c_str(), 1);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qnd-exchange-" + std::to_string(getpid()));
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
    qnd::bench::print_conditions();
    qnd::bench::print_header("kit: open, private op, random, public op, close", "OpenSSL raw RSA");
    const auto r = qnd::bench::compare(kit_exchange, [&] {
        std::size_t n = 128;
        EVP_PKEY_decrypt(dctx, work.data(), &n, block.data(), 128);
        n = 128;
        EVP_PKEY_encrypt(ectx, out.data(), &n, answer.data(), 128);
    });
    qnd::bench::print_row("session-key exchange", r);
    EVP_PKEY_CTX_free(dctx);
    EVP_PKEY_CTX_free(ectx);
    EVP_PKEY_free(key);
    std::filesystem::remove_all(folder);

    return kit_ok ? 0 : 1;
}
