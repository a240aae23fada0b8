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
        library = qnd::Library::open("QX_MED32.DLL");
        ASSERT_TRUE(library.ok()) << library.error();
        on = library.function<qxmed_on_fn>(1);
        off = library.function<qxmed_off_fn>(2);
        decrypt = library.function<qxmed_RSA_decrypt_fn>(10);
        encrypt = library.function<qxmed_RSA_encrypt_fn>(11);
        random = library.function<qxmed_get_random_fn>(20);
        ASSERT_TRUE(on && off && decrypt && encrypt && random);
    }

    qnd::Library library;
    qxmed_on_fn on = nullptr;
    qxmed_off_fn off = nullptr;
    qxmed_RSA_decrypt_fn decrypt = nullptr;
    qxmed_RSA_encrypt_fn encrypt = nullptr;
    qxmed_get_random_fn random = nullptr;
};

TEST_F(QxMed32Test, TheFiveTransmissionOperationsByOrdinal) {
    make_openssl_medium(1024, "Tq7WmZe3Kpa");
    close_all();

    uint32_t handle = 0;
    EXPECT_EQ(on(&handle, 1, key_path.c_str()), 0xA008u);
    ASSERT_EQ(on(&handle, 2, key_path.c_str()), 0u);
    EXPECT_EQ(handle, 1u);

    // The server's block: R with a leading zero, enciphered under the public key.
    std::vector<uint8_t> r(128);
    ASSERT_EQ(random(handle, r.data() + 1, 127), 0u);
    r[0] = 0;
    const std::vector<uint8_t> block = pair.raw_public(r);
    std::vector<uint8_t> work(132, 0xEE);
    ASSERT_EQ(decrypt(handle, block.data(), work.data(), "Tq7WmZe3Kpa"), 0u);
    EXPECT_EQ(std::vector<uint8_t>(work.begin(), work.begin() + 128), r);
    EXPECT_EQ(work[128], 0xEE);
    EXPECT_EQ(decrypt(handle, block.data(), work.data(), "wrong"), 0xA013u);

    // The client's answer: one zero byte, then 128 bytes; the kit reads the first 128.
    std::vector<uint8_t> plain(129, 0);
    ASSERT_EQ(random(handle, plain.data() + 2, 127), 0u);
    std::vector<uint8_t> out(128);
    ASSERT_EQ(encrypt(handle, plain.data(), out.data(), &pair.public_key), 0u);
    EXPECT_EQ(out, pair.raw_public(std::vector<uint8_t>(plain.begin(), plain.begin() + 128)));

    uint8_t bytes[16] = {};
    EXPECT_EQ(random(handle, bytes, sizeof bytes), 0u);
    EXPECT_EQ(off(handle), 0u);
    qx_handle_info info{};
    ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
    EXPECT_EQ(info.open_count, 0);
}

}  // namespace
