/*
 * Implements the KitTest fixture. SetUp points the kit at a scratch folder through environment
 * variables, fixes the kit's clock to clock_now_, and installs a callback that logs every event
 * into the test's Script and answers key polls from its queue. TearDown undoes these and deletes
 * the folder. Helpers read, write and poke the key file directly. Media are built through
 * qx_generate, or, for a known pair, through provision_with_pair from an OpenSSL pair whose primes
 * each fill half the modulus.
 */
#include "keymedia/tests/kit_fixture.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "keymedia/calendar.hpp"
#include "keymedia/provisioning.hpp"
#include "platform/testing/scratch.hpp"

namespace kit_test {
namespace {

// File-level because the callback is a plain function with no context pointer. It is set in SetUp
// and cleared in TearDown, so events outside a test are dropped.
Script* g_script = nullptr;

// Every event is logged. Only event 14 with bit 0x2000 set is answered from the queue front. An
// empty queue answers 27, which the Script header calls escape, so an input loop ends instead of
// polling forever. Every other event gets 0.
std::uint32_t scripted(std::uint32_t, std::uint32_t event, void*, std::uint32_t value) {
    if (!g_script) return 0;
    g_script->events.push_back({event, value});
    if (event == 14 && (value & 0x2000)) {
        if (g_script->keys.empty()) return 27;
        const std::uint32_t k = g_script->keys.front();
        g_script->keys.pop_front();
        return k;
    }
    return 0;
}

// Reads clock_now_ on each call, so a test moves the kit's time by assigning it.
std::uint32_t fixed_clock() { return KitTest::clock_now_; }

}  // namespace

std::uint32_t KitTest::clock_now_ = kCreated;

bool Script::saw(std::uint32_t event, std::uint32_t value) const {
    for (const Event& e : events)
        if (e.event == event && e.value == value) return true;
    return false;
}

void KitTest::SetUp() {
    dir_ = qnd::testing::scratch_folder();
    std::filesystem::create_directories(dir_ / "config");
    // QND_WINDIR is always overwritten. QND_SHM_PREFIX uses overwrite 0, so a prefix already set
    // in the environment, as the fault runs set for the driver, is kept.
    setenv("QND_WINDIR", (dir_ / "config").c_str(), 1);
    // Each test process gets its own shared section.
    setenv("QND_SHM_PREFIX", ("kittest" + std::to_string(getpid())).c_str(), 0);
    key_path_ = dir_ / "kvt.dat";
    // clock_now_ is static and outlives each test, so it is reset here.
    clock_now_ = kCreated;
    qnd::keymedia::set_clock(&fixed_clock);
    g_script = &script_;
    qx_set_callback(&scripted);
}

void KitTest::TearDown() {
    close_all();
    qx_set_callback(nullptr);
    g_script = nullptr;
    qnd::keymedia::set_clock(nullptr);
    std::filesystem::remove_all(dir_);
}

std::uint32_t KitTest::open() {
    return qx_on(&h_, get_media_struct_addr(2), key_path_.c_str());
}

void KitTest::close_all() {
    qx_handle_info info{};
    // Closes handle 1 until its open count is 0, or until qx_get_handle_info fails. The cap of 100
    // keeps a count that never drops from hanging the test.
    for (int i = 0; i < 100 && qx_get_handle_info(1, &info) == 0 && info.open_count > 0; ++i) qx_off(1);
}

std::vector<std::uint8_t> KitTest::file_bytes() const {
    std::ifstream in(key_path_, std::ios::binary);
    // A missing file reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void KitTest::write_bytes(const std::vector<std::uint8_t>& bytes) const {
    // trunc ensures a shorter vector leaves no old bytes behind.
    std::ofstream out(key_path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void KitTest::poke(std::uint32_t offset, std::uint8_t value) const {
    std::vector<std::uint8_t> b = file_bytes();
    // at() throws std::out_of_range for an offset past the end of the file.
    b.at(offset) = value;
    write_bytes(b);
}

void KitTest::make_keyless_medium(const char* password) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    std::strcpy(user.user_name, "Maria Silva");
    user.key_size = 0;
    // key_size 0 with a null output record makes a user-only medium with no pair.
    ASSERT_EQ(qx_generate(h_, &user, nullptr, 0, password, nullptr, nullptr, nullptr), 0u);
}

void KitTest::make_keyed_medium(std::uint32_t size, const char* password) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    std::strcpy(user.user_name, "Maria Silva");
    user.key_size = size;
    public_key_record pub{};
    ASSERT_EQ(qx_generate(h_, &user, nullptr, 0, password, nullptr, nullptr, &pub), 0u);
    ASSERT_EQ(pub.key.modulus_length, size);
}

OpenSslPair::~OpenSslPair() { EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey)); }

namespace {

// BN_bn2binpad left-pads with zeros to exactly length bytes, so the primes come out as fixed-width
// halves.
std::vector<std::uint8_t> bn_bytes(EVP_PKEY* key, const char* name, int length) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    BN_bn2binpad(bn, out.data(), length);
    BN_free(bn);
    return out;
}

// Raw RSA with no padding: in must be exactly the modulus size and numerically below the modulus.
// out has the same size.
std::vector<std::uint8_t> raw(EVP_PKEY* key, bool private_op, const std::vector<std::uint8_t>& in) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::vector<std::uint8_t> out(in.size());
    std::size_t length = out.size();
    if (private_op) {
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
        EVP_PKEY_decrypt(ctx, out.data(), &length, in.data(), in.size());
    } else {
        EVP_PKEY_encrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
        EVP_PKEY_encrypt(ctx, out.data(), &length, in.data(), in.size());
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

}  // namespace

// Regenerates until both primes have their top bit set in length / 2 bytes; for 512 bits that is
// 64-byte moduli and 32-byte primes. Freeing the old key at the top of each pass leaves pkey
// owning only the latest key.
void OpenSslPair::generate(int bits) {
    const int length = bits / 8;
    for (;;) {
        EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey));
        EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
        pkey = key;
        const std::vector<std::uint8_t> p = bn_bytes(key, OSSL_PKEY_PARAM_RSA_FACTOR1, length / 2);
        const std::vector<std::uint8_t> q = bn_bytes(key, OSSL_PKEY_PARAM_RSA_FACTOR2, length / 2);
        const std::vector<std::uint8_t> n = bn_bytes(key, OSSL_PKEY_PARAM_RSA_N, length);
        // The kit keeps each prime in exactly half the modulus.
        if (!(p[0] & 0x80) || !(q[0] & 0x80)) continue;
        primes = p;
        primes.insert(primes.end(), q.begin(), q.end());
        public_key = rsa_public_key{};
        public_key.modulus_length = static_cast<std::uint32_t>(length);
        std::memcpy(public_key.modulus, n.data(), n.size());
        // 65537, the exponent EVP_RSA_gen uses by default, stored as four big-endian bytes.
        public_key.exponent_length = 4;
        const std::uint8_t e[4] = {0, 1, 0, 1};
        std::memcpy(public_key.exponent, e, 4);
        return;
    }
}

std::vector<std::uint8_t> OpenSslPair::raw_public(const std::vector<std::uint8_t>& in) const {
    return raw(static_cast<EVP_PKEY*>(pkey), false, in);
}

std::vector<std::uint8_t> OpenSslPair::raw_private(const std::vector<std::uint8_t>& in) const {
    return raw(static_cast<EVP_PKEY*>(pkey), true, in);
}

void KitTest::make_openssl_medium(int bits, const char* password) {
    pair_.generate(bits);
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    std::strcpy(user.user_name, "Maria Silva");
    // The kit counts key size in bytes, so 1024 bits becomes 128.
    user.key_size = static_cast<std::uint32_t>(bits / 8);
    ASSERT_EQ(qnd::keymedia::provision_with_pair(h_, &user, password, pair_.primes.data(), pair_.public_key), 0u);
}

std::string last_message(std::uint32_t h) {
    // The buffer is zeroed, so the string ends even if the kit writes nothing.
    char message[129] = {};
    qx_get_last_error(h, nullptr, nullptr, nullptr, message);
    return message;
}

std::uint32_t last_detail(std::uint32_t h) {
    // 0xFFFFFFFF stays as the result if the kit does not write a detail.
    std::uint32_t detail = 0xFFFFFFFF;
    qx_get_last_error(h, &detail, nullptr, nullptr, nullptr);
    return detail;
}

}  // namespace kit_test
