#pragma once
// A key file in a fresh folder per test, a fixed clock, and a scripted
// callback that answers key polls from a queue and records every event.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "keymedia/qxsoft32.h"

namespace kit_test {

inline constexpr std::uint32_t kCreated = 946684800 + 86400 * 10;  // 11 January 2000

struct Event {
    std::uint32_t event;
    std::uint32_t value;
    bool operator==(const Event&) const = default;
};

// Installed as the process's callback while a test runs.
struct Script {
    std::deque<std::uint32_t> keys;  // answers to key polls; empty answers escape
    std::vector<Event> events;
    void type(const std::string& text, bool enter = true) {
        for (char c : text) keys.push_back(static_cast<unsigned char>(c));
        if (enter) keys.push_back(13);
    }
    bool saw(std::uint32_t event, std::uint32_t value) const;
};

// An RSA key pair made by OpenSSL, with its parts as the kit stores them.
struct OpenSslPair {
    OpenSslPair() = default;
    ~OpenSslPair();
    OpenSslPair(const OpenSslPair&) = delete;
    OpenSslPair& operator=(const OpenSslPair&) = delete;
    void generate(int bits);
    // out = in^e mod n, or in^d mod n, without padding.
    std::vector<std::uint8_t> raw_public(const std::vector<std::uint8_t>& in) const;
    std::vector<std::uint8_t> raw_private(const std::vector<std::uint8_t>& in) const;

    void* pkey = nullptr;  // EVP_PKEY*
    std::vector<std::uint8_t> primes;  // p then q
    rsa_public_key public_key{};
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::uint32_t open();      // qx_on on key_path
    void close_all();
    std::vector<std::uint8_t> file_bytes() const;
    void write_bytes(const std::vector<std::uint8_t>& bytes) const;
    void poke(std::uint32_t offset, std::uint8_t value) const;

    // A formatted medium with a user and no keys, password `password`.
    void make_keyless_medium(const char* password = "SECRET1");
    // A formatted medium with a generated key pair of `size` bytes.
    void make_keyed_medium(std::uint32_t size, const char* password = "SECRET1");
    // A formatted medium holding a key pair that OpenSSL made (kept in `pair`).
    void make_openssl_medium(int bits, const char* password = "SECRET1");

    std::filesystem::path dir_;
    std::filesystem::path key_path_;
    std::uint32_t h_ = 0;
    Script script_;
    OpenSslPair pair_;
public:
    static std::uint32_t clock_now_;
};

std::string last_message(std::uint32_t h);
std::uint32_t last_detail(std::uint32_t h);

}  // namespace kit_test
