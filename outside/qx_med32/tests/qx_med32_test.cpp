/*
 * Drives the QX_MED32 library the way the transmission binds it, by ordinal, on top of the kit
 * fixture. SetUp opens the library and resolves the entry points at ordinals 1, 2, 10, 11 and 20.
 * The one test then calls them in the order a session uses them: open medium 2, random bytes, the
 * private-key operation on a block built with the fixture key pair's public operation, the
 * public-key operation, random again, and close. After the close, the kit reports the handle with
 * no opens.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "outside/qx_med32/qx_med32.h"
#include "platform/loader.hpp"

namespace {

class QxMed32Test : public kit_test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        library_ = qnd::Library::open("QX_MED32.DLL");
        ASSERT_TRUE(library_.ok()) << library_.error();
        on_ = library_.function<qxmed_on_fn>(1);
        off_ = library_.function<qxmed_off_fn>(2);
        decrypt_ = library_.function<qxmed_RSA_decrypt_fn>(10);
        encrypt_ = library_.function<qxmed_RSA_encrypt_fn>(11);
        random_ = library_.function<qxmed_get_random_fn>(20);
        // A missing ordinal stops each test here, before any pointer is called.
        ASSERT_TRUE(on_ && off_ && decrypt_ && encrypt_ && random_);
    }

    qnd::Library library_;
    qxmed_on_fn on_ = nullptr;
    qxmed_off_fn off_ = nullptr;
    qxmed_RSA_decrypt_fn decrypt_ = nullptr;
    qxmed_RSA_encrypt_fn encrypt_ = nullptr;
    qxmed_get_random_fn random_ = nullptr;
};

TEST_F(QxMed32Test, TheFiveTransmissionOperationsByOrdinal) {
    make_openssl_medium(1024, "Tq7WmZe3Kpa");
    close_all();

    uint32_t handle = 0;
    // Media number 1 is refused with 0xA008; number 2 opens the key file, and the handle it gives
    // is 1.
    EXPECT_EQ(on_(&handle, 1, key_path_.c_str()), 0xA008u);
    ASSERT_EQ(on_(&handle, 2, key_path_.c_str()), 0u);
    EXPECT_EQ(handle, 1u);

    // The server's block: R with a leading zero, enciphered under the public key.
    std::vector<uint8_t> r(128);
    ASSERT_EQ(random_(handle, r.data() + 1, 127), 0u);
    // A zero first byte is the leading byte the caller drops from the raw result.
    r[0] = 0;
    const std::vector<uint8_t> block = pair_.raw_public(r);
    // The buffer is prefilled with 0xEE, so the byte after the 128-byte result shows whether
    // anything is written past out[127].
    std::vector<uint8_t> work(132, 0xEE);
    ASSERT_EQ(decrypt_(handle, block.data(), work.data(), "Tq7WmZe3Kpa"), 0u);
    EXPECT_EQ(std::vector<uint8_t>(work.begin(), work.begin() + 128), r);
    EXPECT_EQ(work[128], 0xEE);
    EXPECT_EQ(decrypt_(handle, block.data(), work.data(), "wrong"), 0xA013u);

    // The client's answer: one zero byte, then 128 bytes; the kit reads the first 128.
    std::vector<uint8_t> plain(129, 0);
    // Bytes 0 and 1 stay zero and byte 128 is random, but it must not change the result, since
    // only the first 128 bytes are compared.
    ASSERT_EQ(random_(handle, plain.data() + 2, 127), 0u);
    std::vector<uint8_t> out(128);
    ASSERT_EQ(encrypt_(handle, plain.data(), out.data(), &pair_.public_key), 0u);
    EXPECT_EQ(out, pair_.raw_public(std::vector<uint8_t>(plain.begin(), plain.begin() + 128)));

    uint8_t bytes[16] = {};
    EXPECT_EQ(random_(handle, bytes, sizeof bytes), 0u);
    EXPECT_EQ(off_(handle), 0u);
    // After the close, kit handle 1 must report no opens.
    qx_handle_info info{};
    ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
    EXPECT_EQ(info.open_count, 0);
}

}  // namespace
