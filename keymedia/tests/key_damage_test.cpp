// A damaged private-key record: every byte of it changed in turn (the bit
// the stream cipher turns into a one-byte change, and the whole byte).
// Nothing built on a damaged key may come back as success: a decryption
// either fails or is the right one, a signature either fails or verifies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

constexpr std::uint32_t kPrivateKeyRecord = 768;
constexpr std::uint32_t kRecordLength = 140;

TEST_F(KitTest, NoChangedByteOfThePrivateKeyRecordGivesAWrongResultAsSuccess) {
    make_openssl_medium(1024);
    close_all();
    const std::vector<std::uint8_t> intact = file_bytes();
    std::vector<std::uint8_t> block(128, 0x5C);
    block[0] = 0;
    const std::vector<std::uint8_t> expected = pair_.raw_private(block);
    const std::uint8_t data[20] = "declaracao assinada";
    int refused = 0;
    for (std::uint32_t at = 0; at < kRecordLength; ++at) {
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(flip));
            std::vector<std::uint8_t> damaged = intact;
            damaged[kPrivateKeyRecord + at] ^= flip;
            write_bytes(damaged);
            ASSERT_EQ(open(), 0u);
            std::vector<std::uint8_t> out(128);
            const std::uint32_t decrypted = qx_RSA_decrypt(h_, block.data(), out.data(), "SECRET1");
            if (decrypted == 0) {
                EXPECT_EQ(out, expected);
            } else {
                ++refused;
                EXPECT_EQ(decrypted, 0xA028u);
            }
            std::uint8_t signature[128] = {};
            if (qx_sign(h_, data, sizeof data, signature, "SECRET1", 1) == 0) {
                EXPECT_EQ(qx_verify_signature(h_, signature, &pair_.public_key, data, sizeof data, 1, nullptr), 0u);
            }
            close_all();
        }
    }
    EXPECT_GT(refused, 0);
    // The intact file still works.
    write_bytes(intact);
    ASSERT_EQ(open(), 0u);
    std::vector<std::uint8_t> out(128);
    ASSERT_EQ(qx_RSA_decrypt(h_, block.data(), out.data(), "SECRET1"), 0u);
    EXPECT_EQ(out, expected);
}

TEST_F(KitTest, AKeyFileThatIsAPipeOrADeviceIsRefusedWithoutWaiting) {
    // A named pipe nobody writes to would hold every read for ever.
    ASSERT_EQ(::mkfifo(key_path_.c_str(), 0600), 0);
    ASSERT_EQ(open(), 0u);
    std::vector<std::uint8_t> block(64, 1), out(64);
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA005u);
    EXPECT_EQ(qx_RSA_decrypt(h_, block.data(), out.data(), "SECRET1"), 0xA028u);
    EXPECT_NE(qx_clear_key_media(h_, nullptr, 0), 0u) << "nor is it replaced";
    EXPECT_TRUE(std::filesystem::is_fifo(key_path_));
    close_all();
    key_path_ = "/dev/zero";
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_RSA_decrypt(h_, block.data(), out.data(), "SECRET1"), 0xA028u);
}

}  // namespace
