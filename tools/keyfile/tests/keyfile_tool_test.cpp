/*
 * Runs the key-file tool either as a shell command or through the fault-injection runner, then
 * opens what it made through the kit fixture's open() and qx_ calls. Each check compares the
 * stored modulus and a raw decryption against the OpenSSL pair used to make the file. The
 * file-level helpers read and write PEM keys and raw bytes so that a test can snapshot a key file
 * and its public half and put them back. The tests cover making a file from a given key or a
 * generated pair, replacing one under injected faults, the mode of a file made over a FIFO, and
 * rebuilding the public half with --public-of.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "platform/testing/fault_injection.hpp"

namespace {

using kit_test::KitTest;

// Returns std::system's raw wait status, not the exit code; the tests only compare it with zero,
// so the encoding does not matter.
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
    // Single quotes keep each path one shell argument even when it holds spaces.
    const std::string args = " --out '" + key_path.string() + "' --password-file '" + (dir / "password").string() +
                             "' --key '" + (dir / "private.pem").string() + "' --public-out '" +
                             (dir / "public.pem").string() + "'";
    ASSERT_EQ(run(tool + args), 0);
    // The same command a second time has no --force, so it must fail and leave the first file in
    // place; stderr is dropped to keep the log clean.
    EXPECT_NE(run(tool + args + " 2>/dev/null"), 0);  // an existing file is kept
    // With only --out and neither password file nor key, the tool must refuse.
    EXPECT_NE(run(tool + " --out x 2>/dev/null"), 0);

    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_is_media_formatted(h), 0u);
    rsa_public_key stored{};
    ASSERT_EQ(qx_get_public_key(h, &stored), 0u);
    // generate(1024) gives a 1024-bit modulus, which is 128 bytes.
    EXPECT_EQ(stored.modulus_length, 128u);
    EXPECT_EQ(std::memcmp(stored.modulus, pair.public_key.modulus, 128), 0);
    std::vector<uint8_t> in(128, 3);
    // A leading zero byte puts the block below any 1024-bit modulus, whose top bit is set, so raw
    // RSA takes it without reduction and raw_private can predict the output.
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
    // The file holds the password in upper case, yet logon with the lower-case form is expected to
    // succeed.
    EXPECT_EQ(qx_logon(h, "outrasenha"), 0u);
    user_details user{};
    ASSERT_EQ(qx_get_user_data(h, &user), 0u);
    // With no --key the tool generates its own pair; a key_size of 128 bytes means a 1024-bit
    // modulus.
    EXPECT_EQ(user.key_size, 128u);
    EXPECT_STREQ(user.user_id, "TRANSMISSAO");
}

EVP_PKEY* read_public(const std::filesystem::path& p) {
    FILE* f = std::fopen(p.c_str(), "r");
    if (f == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

// The pair the public key file holds: 1 the old, 2 the new, 0 neither or no
// whole public key.
int public_pair(const std::filesystem::path& p, kit_test::OpenSslPair& old_pair, kit_test::OpenSslPair& new_pair) {
    // A missing or unparsable file leaves key null, and both comparisons are then skipped, so the
    // result is 0; EVP_PKEY_free accepts null.
    EVP_PKEY* key = read_public(p);
    int which = 0;
    if (key != nullptr && EVP_PKEY_eq(key, static_cast<EVP_PKEY*>(old_pair.pkey)) == 1) which = 1;
    if (key != nullptr && EVP_PKEY_eq(key, static_cast<EVP_PKEY*>(new_pair.pkey)) == 1) which = 2;
    EVP_PKEY_free(key);
    return which;
}

// Calls generate(bits) on `keys` before writing, so the caller's pair always matches the PEM file;
// an ASSERT failure here returns only from this helper.
void write_pem(const std::filesystem::path& p, kit_test::OpenSslPair& keys, int bits) {
    keys.generate(bits);
    FILE* f = std::fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(keys.pkey), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing file yields an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
    // Creates or truncates the file, so put_bytes with an empty vector leaves an empty file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Replacing a key file and its public half with --force, killed at each
// step that touches the disk or with that step failing as a full disk, a
// read-only folder or a failing disk would: afterwards the old key file or
// the new one is there, whole, and opens with its password; the public key
// file is a whole public key of the old pair or the new; and --public-of
// makes it the key file's own.
TEST_F(KitTest, ReplacingAKeyFileStoppedAnywhereLeavesTheOldOrTheNew) {
    kit_test::OpenSslPair old_pair;
    kit_test::OpenSslPair new_pair;
    write_pem(dir / "old.pem", old_pair, 512);
    write_pem(dir / "new.pem", new_pair, 512);
    std::ofstream(dir / "password") << "Tq7WmZe3Kpa\n";
    const std::filesystem::path media = dir / "media";
    std::filesystem::create_directories(media);
    key_path = media / "kvt.dat";
    const std::filesystem::path public_path = media / "kvt-public.pem";
    const std::string tool = QND_KEYFILE_TOOL;
    const auto make = [&](const char* pem, bool force) {
        std::vector<std::string> argv = {tool, "--out", key_path.string(), "--password-file",
                                         (dir / "password").string(), "--key", (dir / pem).string(),
                                         "--public-out", public_path.string()};
        if (force) argv.push_back("--force");
        return argv;
    };
    // Step 0 with Kill is expected to exit 0, so this run makes the old key file and its public
    // half in full.
    qnd::testing::FaultRun first;
    first.argv = make("old.pem", false);
    first.folder = media;
    // The prefix carries this process's pid, so it differs from that of any other process running
    // the test at the same time.
    first.env = {{"QND_SHM_PREFIX", "keytool" + std::to_string(::getpid())}};
    ASSERT_EQ(qnd::testing::run_with_fault(first, 0, qnd::testing::Fault::Kill).exit_code, 0);
    // Snapshots restored after every step, so each faulted replacement starts from the same old
    // pair.
    const std::vector<std::uint8_t> old_file = file_bytes();
    const std::vector<std::uint8_t> old_public = bytes_of(public_path);
    ASSERT_EQ(public_pair(public_path, old_pair, new_pair), 1);
    // Copies the folder and environment of `first`; only the arguments change to --public-of.
    qnd::testing::FaultRun mend = first;
    mend.argv = {tool, "--public-of", key_path.string(), "--public-out", public_path.string()};

    // 64 bytes match the 512-bit pairs, and the leading zero again keeps the block below the
    // modulus.
    std::vector<uint8_t> block(64, 7);
    block[0] = 0;
    qnd::testing::FaultRun replace = first;
    replace.argv = make("new.pem", true);
    for (const auto fault : {qnd::testing::Fault::Kill, qnd::testing::Fault::NoSpace, qnd::testing::Fault::ReadOnly,
                             qnd::testing::Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(fault));
        // The callback runs once per step at which the fault was injected; the returned count must
        // exceed 4 to show the replacement was really stepped through.
        const long steps = qnd::testing::for_each_step(replace, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(at));
            ASSERT_EQ(open(), 0u);
            rsa_public_key stored{};
            ASSERT_EQ(qx_get_public_key(h, &stored), 0u) << "no whole key file is there";
            // The new pair's modulus decides which pair the decryption is checked against;
            // matching neither is a failure.
            const bool is_new = std::memcmp(stored.modulus, new_pair.public_key.modulus, 64) == 0;
            EXPECT_TRUE(is_new || std::memcmp(stored.modulus, old_pair.public_key.modulus, 64) == 0);
            std::vector<uint8_t> out(64);
            ASSERT_EQ(qx_RSA_decrypt(h, block.data(), out.data(), "Tq7WmZe3Kpa"), 0u);
            EXPECT_EQ(out, (is_new ? new_pair : old_pair).raw_private(block));
            close_all();
            // A fault other than Kill lets the tool finish, so when the old file survived it must
            // report failure with exit 1.
            if (!is_new && fault != qnd::testing::Fault::Kill) {
                EXPECT_EQ(o.exit_code, 1) << "a replacement that did not happen is reported";
            }
            EXPECT_NE(public_pair(public_path, old_pair, new_pair), 0) << "the public key file is not a whole key of either pair";
            // Only a killed run may leave the public file from the other pair; a run that ends by
            // itself must leave it matching the key file.
            if (fault != qnd::testing::Fault::Kill) {
                EXPECT_EQ(public_pair(public_path, old_pair, new_pair), is_new ? 2 : 1)
                    << "a run that stopped by itself leaves a matching pair";
            }
            EXPECT_EQ(qnd::testing::run_with_fault(mend, 0, qnd::testing::Fault::Kill).exit_code, 0);
            EXPECT_EQ(public_pair(public_path, old_pair, new_pair), is_new ? 2 : 1) << "not mended";
            // Clears the media folder, including any temporaries, before putting the snapshots
            // back for the next step.
            for (const auto& e : std::filesystem::directory_iterator(media)) std::filesystem::remove_all(e.path());
            write_bytes(old_file);
            put_bytes(public_path, old_public);
        });
        EXPECT_GT(steps, 4);
    }
}

TEST_F(KitTest, AKeyFileIsTheUsersAloneWhateverItReplaces) {
    kit_test::OpenSslPair keys;
    write_pem(dir / "private.pem", keys, 512);
    std::ofstream(dir / "password") << "Tq7WmZe3Kpa\n";
    // With umask 022 and a 0644 FIFO at the target, the new file would be 0644 if the tool took
    // either one's mode; the test wants a regular 0600 file in place of the FIFO.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(::mkfifo(key_path.c_str(), 0644), 0);
    const int rc = run(std::string(QND_KEYFILE_TOOL) + " --force --out '" + key_path.string() + "' --password-file '" +
                       (dir / "password").string() + "' --key '" + (dir / "private.pem").string() + "'");
    ::umask(mask);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(key_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// --public-of writes the key file's public half where it is missing or
// another, leaves it alone where it is already there, and writes nothing
// without a key file.
TEST_F(KitTest, ThePublicHalfIsMadeAgainFromTheKeyFile) {
    kit_test::OpenSslPair keys;
    kit_test::OpenSslPair other;
    write_pem(dir / "private.pem", keys, 512);
    write_pem(dir / "other.pem", other, 512);
    std::ofstream(dir / "password") << "Tq7WmZe3Kpa\n";
    const std::string tool = QND_KEYFILE_TOOL;
    ASSERT_EQ(run(tool + " --out '" + key_path.string() + "' --password-file '" + (dir / "password").string() +
                  "' --key '" + (dir / "private.pem").string() + "'"),
              0);
    const std::filesystem::path pub = dir / "public.pem";
    const auto mend = [&](const std::filesystem::path& key_file) {
        return run(tool + " --public-of '" + key_file.string() + "' --public-out '" + pub.string() + "' 2>/dev/null");
    };
    // The expected pair goes in the first slot of public_pair, so a result of 1 means the file
    // holds exactly that pair's key.
    const auto holds = [&](kit_test::OpenSslPair& expected) { return public_pair(pub, expected, other) == 1; };

    ASSERT_EQ(mend(key_path), 0);  // missing
    EXPECT_TRUE(holds(keys));
    {
        FILE* f = std::fopen(pub.c_str(), "w");
        ASSERT_NE(f, nullptr);
        PEM_write_PUBKEY(f, static_cast<EVP_PKEY*>(other.pkey));
        std::fclose(f);
    }
    ASSERT_EQ(mend(key_path), 0);  // another pair's
    EXPECT_TRUE(holds(keys));
    // Three bytes that are not PEM stand for a cut public key file.
    put_bytes(pub, {'c', 'u', 't'});
    ASSERT_EQ(mend(key_path), 0);  // cut
    EXPECT_TRUE(holds(keys));

    struct stat before {};
    ASSERT_EQ(::stat(pub.c_str(), &before), 0);
    ASSERT_EQ(mend(key_path), 0);  // already there: not written again
    struct stat after {};
    ASSERT_EQ(::stat(pub.c_str(), &after), 0);
    // An unchanged inode shows the file was not replaced by a rename when it already matched.
    EXPECT_EQ(before.st_ino, after.st_ino);

    EXPECT_NE(mend(dir / "missing.dat"), 0);
    // Asking for the public half of a missing key file must not create one.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat")) << "looking made a key file";
    put_bytes(dir / "empty.dat", {});
    EXPECT_NE(mend(dir / "empty.dat"), 0);
    // The empty key file must fail without touching the public file mended earlier.
    EXPECT_TRUE(holds(keys)) << "a failed mend changed the public key file";
    EXPECT_NE(run(tool + " --public-of '" + key_path.string() + "' 2>/dev/null"), 0) << "--public-out is needed";
}

}  // namespace
