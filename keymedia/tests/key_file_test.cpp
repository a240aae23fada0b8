/*
 * Checks how the kit lays out and reads the key file on disk. Formatting is compared byte for byte
 * with a golden file that a Python script writes from the same creation time and, where given, the
 * same access code. Status reads are traced while header bytes are poked. Checked slots are shown
 * to fail when damaged or moved, and the user-details parser is shown to report which field is
 * bad. Each test opens a handle through the fixture, which gives it a fresh folder and a clock
 * fixed at kit_test::kCreated, so kit output and script output can agree exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

// The golden file is built from kit_test::kCreated, the value the fixture's clock returns to the
// kit, so any time the formatter writes matches the script's.
TEST_F(KitTest, FormattingWritesTheLayoutByteForByte) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    const std::filesystem::path golden = dir_ / "golden.dat";
    const std::string command = "python3 " QND_SOURCE_DIR "/keymedia/tests/make_formatted_key_file.py '" +
                                golden.string() + "' " + std::to_string(kit_test::kCreated);
    // std::system returns the script's exit status; a nonzero status stops the test before a
    // missing or partial golden file is compared.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> made = file_bytes();
    std::vector<std::uint8_t> expected;
    {
        FILE* f = std::fopen(golden.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int c;
        while ((c = std::fgetc(f)) != EOF) expected.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    // The size is checked first, so a short file fails once here rather than at every missing
    // offset.
    ASSERT_EQ(made.size(), 3232u);
    ASSERT_EQ(made.size(), expected.size());
    // ASSERT stops at the first differing byte and reports its offset.
    for (std::size_t i = 0; i < made.size(); ++i) ASSERT_EQ(made[i], expected[i]) << "offset " << i;
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA006u);
    uint32_t version = 0;
    EXPECT_EQ(qx_get_media_version(h_, &version), 0u);
    EXPECT_EQ(version, 1u);
    uint32_t attempts = 0;
    EXPECT_EQ(qx_remaining_pwd_attempts(h_, &attempts), 0u);
    // A fresh format gives 14 attempts, the same count LogonTable expects after a right password.
    EXPECT_EQ(attempts, 14u);
}

// The settings file goes in dir_/config, the folder SetUp exports as QND_WINDIR. It is written
// before open() and qx_format, and the script gets the same 11223344, so both files should carry
// that code.
TEST_F(KitTest, TheAccessCodeComesFromTheSettings) {
    {
        FILE* f = std::fopen((dir_ / "config" / "qxsoft32.ini").c_str(), "wb");
        std::fputs("[QXSOFT32]\r\nDefaultAccessCode=11223344\r\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    const std::filesystem::path golden = dir_ / "golden.dat";
    const std::string command = "python3 " QND_SOURCE_DIR "/keymedia/tests/make_formatted_key_file.py '" +
                                golden.string() + "' " + std::to_string(kit_test::kCreated) + " 11223344";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> made = file_bytes();
    FILE* f = std::fopen(golden.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The golden file is read into 3232 bytes, the size the first test asserts; a shorter file
    // fails the fread check.
    std::vector<std::uint8_t> expected(3232);
    ASSERT_EQ(std::fread(expected.data(), 1, expected.size(), f), expected.size());
    std::fclose(f);
    EXPECT_EQ(made, expected);
}

TEST_F(KitTest, MediumStatusFollowsHeaderAndState) {
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA005u);
    // Only the status call has run, and the file is still absent, so asking for status must not
    // create the medium.
    EXPECT_FALSE(std::filesystem::exists(key_path_));  // a status read creates nothing
    // A seven-byte file is too short for a formatted header, so the answer stays the same as with
    // no file.
    write_bytes({'V', 'N', 'L', '.', 0xB3, 0x9E, 0xF4});
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA005u);
    ASSERT_EQ(qx_format(h_), 0u);
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA006u);
    // On a formatted file, offset 9 holding 3 gives the unformatted answer and 2 gives 0. Zeroing
    // offset 4 afterwards gives the unformatted answer again, so the status depends on both bytes.
    poke(9, 3);
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA005u);
    poke(9, 2);
    EXPECT_EQ(qx_is_media_formatted(h_), 0u);
    poke(4, 0);
    EXPECT_EQ(qx_is_media_formatted(h_), 0xA005u);
}

// qx_is_media_available creates a 32-byte empty medium readable and writable by its owner only.
// Formatting makes it non-empty, and clearing with an empty password shrinks it back to 32 bytes.
TEST_F(KitTest, AvailabilityCreatesAnEmptyMedium) {
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_is_media_available(h_), 0u);
    const std::vector<std::uint8_t> bytes = file_bytes();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::memcmp(bytes.data() + 16, "I am empty", 10), 0);
    EXPECT_EQ(qx_is_media_empty(h_), 0u);
    EXPECT_EQ(std::filesystem::status(key_path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(qx_format(h_), 0u);
    EXPECT_EQ(qx_is_media_empty(h_), 0xA007u);
    EXPECT_EQ(qx_clear_key_media(h_, "", 0), 0u);
    EXPECT_EQ(file_bytes().size(), 32u);
    EXPECT_EQ(qx_is_media_empty(h_), 0u);
}

TEST_F(KitTest, FormattingWithoutClearingNeedsAnEmptyMedium) {
    ASSERT_EQ(open(), 0u);
    // With parameter 3 set to 0, qx_format refuses the 40-byte non-empty file and succeeds only
    // after qx_clear_key_media.
    ASSERT_EQ(qx_change_def_int_param(h_, 3, 0), 0u);
    write_bytes(std::vector<std::uint8_t>(40, 0x11));
    EXPECT_EQ(qx_format(h_), 0xA007u);
    ASSERT_EQ(qx_clear_key_media(h_, "", 0), 0u);
    EXPECT_EQ(qx_format(h_), 0u);
}

TEST_F(KitTest, UnreachableFolderIsUnavailable) {
    // The parent folder does not exist, so fopen inside the kit fails. The last-error detail
    // carries ENOENT, and nothing is created.
    key_path_ = dir_ / "missing-folder" / "kvt.dat";
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(qx_is_media_available(h_), 0xA033u);
    EXPECT_EQ(qx_get_user_data(h_, nullptr), 0xA028u);
    EXPECT_EQ(kit_test::last_message(h_), "fopen returned a NULL");
    EXPECT_EQ(kit_test::last_detail(h_), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(key_path_));
}

TEST_F(KitTest, ACheckedSlotBelongsToItsOffset) {
    make_keyless_medium();
    user_details user{};
    ASSERT_EQ(qx_get_user_data(h_, &user), 0u);
    EXPECT_STREQ(user.user_id, "USER01");
    EXPECT_STREQ(user.user_name, "Maria Silva");
    EXPECT_EQ(user.key_size, 0u);
    // created.year is 100 for the fixture's clock, whose date falls in 2000.
    EXPECT_EQ(user.created.year, 100);
    // Moving the user slot over the expiration slot does not pass the check.
    std::vector<std::uint8_t> bytes = file_bytes();
    // Copies the valid 256-byte slot at 512 over the slot at 2304. The read of 2304 still fails
    // and reports 2304 as its detail, so a slot's check ties it to its own offset.
    std::copy(bytes.begin() + 512, bytes.begin() + 768, bytes.begin() + 2304);
    write_bytes(bytes);
    uint32_t validity = 0;
    EXPECT_EQ(qx_get_password_expiration(h_, &validity, nullptr, nullptr), 0xA028u);
    EXPECT_EQ(kit_test::last_detail(h_), 2304u);
    EXPECT_EQ(kit_test::last_message(h_), "Key file has been corrupted or tamperred with");
}

TEST_F(KitTest, ATamperedUserSlotFailsEveryRead) {
    make_keyless_medium();
    certificate cert{};
    std::strcpy(cert.certifier_id, "AC RAIZ");
    cert.signature_length = 4;
    cert.certificate_type = 2;
    cert.signature[0] = 0xAB;
    ASSERT_EQ(qx_put_certificate(h_, &cert), 0u);
    // Flips one bit at 520, inside the user slot that starts at 512.
    poke(520, static_cast<std::uint8_t>(file_bytes()[520] ^ 1));
    // Two reads show that the first failure leaves nothing cached that would let a second read
    // pass.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(qx_get_user_data(h_, nullptr), 0xA028u);
        EXPECT_EQ(kit_test::last_detail(h_), 512u);
    }
    certificate back{};
    // The certificate slot at 1280 still reads back, so damage to one slot does not spread to
    // others.
    EXPECT_EQ(qx_get_certificate(h_, &back), 0u);
    EXPECT_STREQ(back.certifier_id, "AC RAIZ");
    EXPECT_EQ(back.certificate_type, 2u);
    EXPECT_EQ(back.signature[0], 0xAB);
    EXPECT_EQ(std::memcmp(file_bytes().data() + 1280 + 169, "QXS", 3), 0);
}

// One user-details record given as hex; the script's --slot mode writes it into the slot at 512.
struct TagCase {
    const char* record;  // hex of the user-details record
    uint32_t field;      // the field reported, 0 = accepted
};

// u16 length, two-character tag, value; the five fields in order.
const TagCase kTagCases[] = {
    {"0002" "4944" "4142" "0002" "4e4d" "4344" "0008" "4b44" "0102030405060708" "0002" "4b53" "0000"
     "0006" "4354" "640b0a000000", 0},
    {"0002" "4e4d" "4142", 1},
    {"0002" "4944" "4142" "0002" "4944" "4344", 2},
    {"0002" "4944" "4142" "0002" "4e4d" "4344" "0008" "4b53" "0102030405060708", 3},
    {"0002" "4944" "4142" "0002" "4e4d" "4344" "0008" "4b44" "0102030405060708" "0002" "4354" "0000", 4},
    {"0002" "4944" "4142" "0002" "4e4d" "4344" "0008" "4b44" "0102030405060708" "0002" "4b53" "0000"
     "0006" "4b44" "640b0a000000", 5},
    {"0021" "4944" "4142", 1},  // a 33-character identifier
};

// Each case rewrites slot 512 and reads it back. An accepted record must yield the parsed fields.
// A bad record must give 0xA020 with the field's 1-based position as detail, for example 2 when
// the second field repeats the first field's tag, or 1 when the first length is 33.
TEST_F(KitTest, UserDetailsParserNamesTheBadField) {
    make_keyless_medium();
    for (const TagCase& c : kTagCases) {
        const std::string command = "python3 " QND_SOURCE_DIR "/keymedia/tests/make_formatted_key_file.py --slot '" +
                                    key_path_.string() + "' 512 " + c.record;
        ASSERT_EQ(std::system(command.c_str()), 0);
        user_details user{};
        if (c.field == 0) {
            ASSERT_EQ(qx_get_user_data(h_, &user), 0u) << c.record;
            EXPECT_STREQ(user.user_id, "AB");
            EXPECT_STREQ(user.user_name, "CD");
            EXPECT_EQ(user.key_id[7], 8);
            EXPECT_EQ(user.created.year, 100);
            EXPECT_EQ(user.created.month, 11);
            continue;
        }
        EXPECT_EQ(qx_get_user_data(h_, &user), 0xA020u) << c.record;
        EXPECT_EQ(kit_test::last_detail(h_), c.field) << c.record;
        EXPECT_EQ(kit_test::last_message(h_), "Badly formatted user-info file");
    }
}

}  // namespace
