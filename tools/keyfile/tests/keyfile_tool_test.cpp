#include <gtest/gtest.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "platform/testing/fault_injection.hpp"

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

// Replacing a key file with --force, killed at each step that touches the
// disk or with that step failing as a full disk, a read-only folder or a
// failing disk would: afterwards the old key file or the new one is there,
// whole, and opens with its password; never neither.
TEST_F(KitTest, ReplacingAKeyFileStoppedAnywhereLeavesTheOldOrTheNew) {
    const auto write_pem = [](const std::filesystem::path& p, kit_test::OpenSslPair& keys, int bits) {
        keys.generate(bits);
        FILE* f = std::fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(keys.pkey), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    };
    kit_test::OpenSslPair old_pair;
    kit_test::OpenSslPair new_pair;
    write_pem(dir / "old.pem", old_pair, 512);
    write_pem(dir / "new.pem", new_pair, 512);
    std::ofstream(dir / "password") << "Tq7WmZe3Kpa\n";
    const std::filesystem::path media = dir / "media";
    std::filesystem::create_directories(media);
    key_path = media / "kvt.dat";
    const std::string tool = QND_KEYFILE_TOOL;
    const auto make = [&](const char* pem, bool force) {
        std::vector<std::string> argv = {tool, "--out", key_path.string(), "--password-file",
                                         (dir / "password").string(), "--key", (dir / pem).string()};
        if (force) argv.push_back("--force");
        return argv;
    };
    qnd::testing::FaultRun first;
    first.argv = make("old.pem", false);
    first.folder = media;
    first.env = {{"QND_SHM_PREFIX", "keytool" + std::to_string(::getpid())}};
    ASSERT_EQ(qnd::testing::run_with_fault(first, 0, qnd::testing::Fault::Kill).exit_code, 0);
    const std::vector<std::uint8_t> old_file = file_bytes();

    std::vector<uint8_t> block(64, 7);
    block[0] = 0;
    qnd::testing::FaultRun replace = first;
    replace.argv = make("new.pem", true);
    for (const auto fault : {qnd::testing::Fault::Kill, qnd::testing::Fault::NoSpace, qnd::testing::Fault::ReadOnly,
                             qnd::testing::Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(fault));
        const long steps = qnd::testing::for_each_step(replace, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(at));
            ASSERT_EQ(open(), 0u);
            rsa_public_key stored{};
            ASSERT_EQ(qx_get_public_key(h, &stored), 0u) << "no whole key file is there";
            const bool is_new = std::memcmp(stored.modulus, new_pair.public_key.modulus, 64) == 0;
            EXPECT_TRUE(is_new || std::memcmp(stored.modulus, old_pair.public_key.modulus, 64) == 0);
            std::vector<uint8_t> out(64);
            ASSERT_EQ(qx_RSA_decrypt(h, block.data(), out.data(), "Tq7WmZe3Kpa"), 0u);
            EXPECT_EQ(out, (is_new ? new_pair : old_pair).raw_private(block));
            if (!is_new && fault != qnd::testing::Fault::Kill) {
                EXPECT_EQ(o.exit_code, 1) << "a replacement that did not happen is reported";
            }
            close_all();
            for (const auto& e : std::filesystem::directory_iterator(media)) std::filesystem::remove_all(e.path());
            write_bytes(old_file);
        });
        EXPECT_GT(steps, 2);
    }
}

}  // namespace
