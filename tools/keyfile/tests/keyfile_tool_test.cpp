#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

int run(const std::string& command) { return std::system(command.c_str()); }

TEST_F(KitTest, TheToolMakesAKeyFileTheKitOpensWithThePassword) {
    {
        std::ofstream pw(dir / "password");
        pw << "Tq7WmZe3Kpa\n";
        FILE* f = std::fopen((dir / "private.pem").c_str(), "w");
        ASSERT_NE(f, nullptr);
        pair.generate(1024);
        PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(pair.pkey), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }
    const std::string tool = QND_KEYFILE_TOOL;
    const std::string args = " --out '" + key_path.string() + "' --password-file '" + (dir / "password").string() +
                             "' --key '" + (dir / "private.pem").string() + "' --public-out '" +
                             (dir / "public.pem").string() + "'";
    ASSERT_EQ(run(tool + args), 0);
    EXPECT_NE(run(tool + args + " 2>/dev/null"), 0);  // an existing file is kept
    EXPECT_NE(run(tool + " --out x 2>/dev/null"), 0);

    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_is_media_formatted(h), 0u);
    rsa_public_key stored{};
    ASSERT_EQ(qx_get_public_key(h, &stored), 0u);
    EXPECT_EQ(stored.modulus_length, 128u);
    EXPECT_EQ(std::memcmp(stored.modulus, pair.public_key.modulus, 128), 0);
    std::vector<uint8_t> in(128, 3);
    in[0] = 0;
    std::vector<uint8_t> out(128);
    ASSERT_EQ(qx_RSA_decrypt(h, in.data(), out.data(), "Tq7WmZe3Kpa"), 0u);
    EXPECT_EQ(out, pair.raw_private(in));
    // The public key it wrote is the pair's.
    FILE* f = std::fopen((dir / "public.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* pub = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(pub, static_cast<EVP_PKEY*>(pair.pkey)), 1);
    EVP_PKEY_free(pub);
}

TEST_F(KitTest, TheToolMakesAPairWhenNoneIsGiven) {
    {
        std::ofstream pw(dir / "password");
        pw << "OUTRASENHA\n";
    }
    ASSERT_EQ(run(std::string(QND_KEYFILE_TOOL) + " --out '" + key_path.string() + "' --password-file '" +
                  (dir / "password").string() + "'"),
              0);
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_logon(h, "outrasenha"), 0u);
    user_details user{};
    ASSERT_EQ(qx_get_user_data(h, &user), 0u);
    EXPECT_EQ(user.key_size, 128u);
    EXPECT_STREQ(user.user_id, "TRANSMISSAO");
}

}  // namespace
