/*
 * Tests logon, lockout, typed passwords, expiry, password changes, key-generation options and
 * special user data. The table tests close the handle, delete the file and rebuild the medium for
 * each row, so every row starts with 14 attempts. Typed input comes from the fixture's Script:
 * type() queues characters, then Enter (13), and saw() checks which events the callback received.
 * Time is moved by assigning clock_now_.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
// function that returns a value.
uint32_t attempts_left(uint32_t h) {
    uint32_t n = 0;
    EXPECT_EQ(qx_remaining_pwd_attempts(h, &n), 0u);
    return n;
}

struct LogonCase {
    const char* name;
    std::vector<const char*> passwords;  // tried in turn, each as an argument
    std::vector<uint32_t> results;
    uint32_t attempts_after;
};

// Two wrong passwords and then the right one end at 14, so a successful logon restores the
// counter; one wrong password alone leaves 13.
const LogonCase kLogonCases[] = {
    {"right", {"SECRET1"}, {0}, 14},
    {"letter case does not matter", {"secret1"}, {0}, 14},
    {"wrong then right restores the counter", {"NOPE", "NOPE2", "SECRET1"}, {0xA013, 0xA013, 0}, 14},
    {"wrong", {"NOPE"}, {0xA013}, 13},
};

TEST_F(KitTest, LogonTable) {
    for (const LogonCase& c : kLogonCases) {
        SCOPED_TRACE(c.name);
        close_all();
        std::filesystem::remove(key_path_);
        make_keyless_medium("SECRET1");
        for (std::size_t i = 0; i < c.passwords.size(); ++i) {
            // Logging off after each success ensures the next password is really checked, since a
            // logged-on handle passes protected calls without one.
            EXPECT_EQ(qx_logon(h_, c.passwords[i]), c.results[i]) << i;
            if (c.results[i] == 0) {
                EXPECT_EQ(qx_logoff(h_), 0u);
            }
        }
        EXPECT_EQ(attempts_left(h_), c.attempts_after);
        EXPECT_EQ(qx_is_logged_on(h_), 0xA019u);
    }
}

// Only the first 16 characters count, and case is ignored, so ABCDEFGHIJKLMNOP matches
// abcdefghijklmnop.
TEST_F(KitTest, LongPasswordsAreCutTo16Characters) {
    make_keyless_medium("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(qx_logon(h_, "abcdefghijklmnopXYZ"), 0u);
}

TEST_F(KitTest, TheLastAttemptLocksTheMedium) {
    make_keyless_medium("SECRET1");
    // Thirteen wrong tries bring 14 down to 1. The last try reaches 0, after which even the right
    // password gets 0xA014 until formatting.
    for (uint32_t left = 14; left > 1; --left) ASSERT_EQ(qx_logon(h_, "WRONG"), 0xA013u);
    EXPECT_EQ(attempts_left(h_), 1u);
    EXPECT_EQ(qx_logon(h_, "WRONG"), 0xA013u);
    EXPECT_EQ(attempts_left(h_), 0u);
    EXPECT_EQ(qx_logon(h_, "SECRET1"), 0xA014u);
    // Formatting gives the counter back.
    ASSERT_EQ(qx_format(h_), 0u);
    EXPECT_EQ(attempts_left(h_), 14u);
}

TEST_F(KitTest, TypedPasswordsGetTheirTries) {
    make_keyless_medium("SECRET1");
    // Queued keys: nope and Enter (wrong), then SECRE, X, backspace, T1 and Enter, which spells
    // SECRET1. The counter is back at 14 after the success.
    script_.type("nope");
    script_.type("SECRE", false);
    script_.keys.push_back('X');
    script_.keys.push_back(8);  // backspace
    script_.type("T1");
    ASSERT_EQ(qx_logon(h_, nullptr), 0u);
    EXPECT_TRUE(script_.saw(1, 8));    // caption "Logon"
    EXPECT_TRUE(script_.saw(3, 8));    // the user's lines
    EXPECT_TRUE(script_.saw(10, 1));   // "Please enter your password"
    EXPECT_TRUE(script_.saw(13, 1));   // "Wrong password, try again"
    EXPECT_TRUE(script_.saw(5, 0));    // the erased character
    EXPECT_TRUE(script_.saw(2, 0));
    EXPECT_EQ(attempts_left(h_), 14u);
    // Logged on: protected operations pass without asking, whatever the argument.
    script_.events.clear();
    user_details user{};
    std::strcpy(user.user_name, "Outro Nome");
    // While logged on, the wrong password argument is ignored and no callback event is raised.
    EXPECT_EQ(qx_update_user_data(h_, &user, "WRONG"), 0u);
    EXPECT_TRUE(script_.events.empty());
    ASSERT_EQ(qx_logoff(h_), 0u);
    // Three typed failures use up the call's tries.
    script_.type("A1111");
    script_.type("B2222");
    script_.type("C3333");
    // Each of the three typed failures in one call counts, so 14 falls to 11.
    EXPECT_EQ(qx_logon(h_, nullptr), 0xA013u);
    EXPECT_EQ(attempts_left(h_), 11u);
}

TEST_F(KitTest, EscapeAbortsTypedInput) {
    make_keyless_medium("SECRET1");
    // Escape (27) after two characters aborts with 0xA026 and costs no attempt. The empty string
    // prompts for input, as nullptr does.
    script_.keys = {'A', 'B', 27};
    EXPECT_EQ(qx_logon(h_, ""), 0xA026u);
    EXPECT_EQ(attempts_left(h_), 14u);
}

TEST_F(KitTest, SeventeenthCharacterIsRefused) {
    make_keyless_medium("ABCDEFGHIJKLMNOP");
    // The 17th character is refused with event 6, and the 16 already typed match the password.
    script_.type("ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(qx_logon(h_, nullptr), 0u);
    EXPECT_TRUE(script_.saw(6, 0));
}

struct ExpiryCase {
    const char* name;
    uint32_t validity_days;
    uint32_t force_change;
    uint32_t days_later;
    uint32_t expected;
};

// Day 29 of a 30-day validity passes and day 30 is expired, so expiry takes effect on the last
// counted day itself.
const ExpiryCase kExpiryCases[] = {
    {"no expiry", 0, 0, 5000, 0},
    {"day 29 of 30", 30, 0, 29, 0},
    {"day 30 of 30", 30, 0, 30, 0xA044},
    {"forced change", 0, 1, 0, 0xA044},
};

TEST_F(KitTest, ExpiryTable) {
    for (const ExpiryCase& c : kExpiryCases) {
        SCOPED_TRACE(c.name);
        close_all();
        std::filesystem::remove(key_path_);
        // Each row starts from kCreated, because a row moves the clock forward.
        clock_now_ = kit_test::kCreated;
        make_keyless_medium("SECRET1");
        ASSERT_EQ(qx_set_password_expiration(h_, "SECRET1", c.validity_days, c.force_change), 0u);
        uint32_t validity = 0, force = 0;
        qx_date expires{};
        ASSERT_EQ(qx_get_password_expiration(h_, &validity, &expires, &force), 0u);
        EXPECT_EQ(validity, c.validity_days);
        EXPECT_EQ(force, c.force_change);
        clock_now_ = kit_test::kCreated + c.days_later * 86400;
        EXPECT_EQ(qx_logon(h_, "SECRET1"), c.expected);
    }
}

TEST_F(KitTest, ExpiredPasswordAskedForIsRenewed) {
    make_keyless_medium("SECRET1");
    ASSERT_EQ(qx_set_password_expiration(h_, "SECRET1", 30, 0), 0u);
    // Day 40 of 30 is expired. The queued input is the old password, then NEW (shorter than the
    // minimum of 5), then NEWPASS with a mismatched confirmation, then NEWPASS twice.
    clock_now_ = kit_test::kCreated + 40 * 86400;
    script_.type("SECRET1");
    script_.type("NEW");       // too short
    script_.type("NEWPASS");
    script_.type("NEWPASX");   // not the same
    script_.type("NEWPASS");
    script_.type("NEWPASS");
    ASSERT_EQ(qx_logon(h_, nullptr), 0u);
    EXPECT_TRUE(script_.saw(13, 3));
    EXPECT_TRUE(script_.saw(11, 2));
    EXPECT_TRUE(script_.saw(11, 1));
    ASSERT_EQ(qx_logoff(h_), 0u);
    EXPECT_EQ(qx_logon(h_, "NEWPASS"), 0u);
    qx_date expires{};
    ASSERT_EQ(qx_get_password_expiration(h_, nullptr, &expires, nullptr), 0u);
    qx_date renewed{};
    // The new expiry counts from the clock at renewal, 30 days after day 40, not from kCreated.
    time_t_to_qx_date(clock_now_ + 30 * 86400, &renewed);
    EXPECT_EQ(expires.day, renewed.day);
    EXPECT_EQ(expires.month, renewed.month);
}

TEST_F(KitTest, ChangingThePasswordReEnciphersTheRecords) {
    make_openssl_medium(1024, "SECRET1");
    ASSERT_EQ(qx_change_def_int_param(h_, 8, 1), 0u);  // does not touch an existing file
    // abc is three characters, below the minimum length of 5.
    EXPECT_EQ(qx_change_password(h_, "SECRET1", "abc"), 0xA027u);
    EXPECT_EQ(kit_test::last_message(h_), "Password is shorter than the minimum password length");
    EXPECT_EQ(qx_change_password(h_, "WRONG1", "NOVASENHA"), 0xA013u);
    ASSERT_EQ(qx_change_password(h_, "SECRET1", "NOVASENHA"), 0u);
    std::vector<uint8_t> in(128, 0);
    // With in[0] zero, the block stays below the 1024-bit modulus, so it is a valid raw RSA input.
    in[1] = 7;
    std::vector<uint8_t> out(128);
    EXPECT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "SECRET1"), 0xA013u);
    // The old password now fails, and the new one works in lower case, so the private-key record
    // was re-enciphered.
    ASSERT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "novasenha"), 0u);
    EXPECT_EQ(out, pair_.raw_private(in));
}

TEST_F(KitTest, MinimumLengthGovernsNewPasswords) {
    make_keyless_medium("SECRET1");
    uint32_t length = 0;
    ASSERT_EQ(qx_get_min_pass_len(h_, &length), 0u);
    EXPECT_EQ(length, 5u);
    ASSERT_EQ(qx_set_min_pass_len(h_, 8, "SECRET1"), 0u);
    EXPECT_EQ(qx_change_password(h_, "SECRET1", "SEVEN77"), 0xA027u);
    EXPECT_EQ(qx_change_password(h_, "SECRET1", "EIGHT888"), 0u);
}

TEST_F(KitTest, KeyGenerationOptionsAreChecked) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_format(h_), 0u);
    user_details user{};
    std::strcpy(user.user_id, "U");
    user.key_size = 80;
    int token = 0;
    // A non-null random argument gives 0xA002, and key size 80 gives 0xA015. For
    // qx_change_RSA_keys with size 24, the last-error function name reads qx_generate. After
    // clearing, the same call gives 0xA040.
    EXPECT_EQ(qx_generate(h_, &user, nullptr, 0, "SECRET1", nullptr, &token, nullptr), 0xA002u);
    EXPECT_EQ(kit_test::last_message(h_), "Random parameter should be null");
    EXPECT_EQ(qx_generate(h_, &user, nullptr, 0, "SECRET1", nullptr, nullptr, nullptr), 0xA015u);
    EXPECT_EQ(qx_change_RSA_keys(h_, 24, "SECRET1", nullptr, nullptr), 0xA015u);
    char function[33] = {};
    qx_get_last_error(h_, nullptr, function, nullptr, nullptr);
    EXPECT_STREQ(function, "qx_generate");
    EXPECT_EQ(qx_change_RSA_keys(h_, 64, "SECRET1", &token, nullptr), 0xA002u);
    ASSERT_EQ(qx_clear_key_media(h_, "", 0), 0u);
    EXPECT_EQ(qx_change_RSA_keys(h_, 64, "SECRET1", nullptr, nullptr), 0xA040u);
}

TEST_F(KitTest, SpecialUserDataFollowsItsProtection) {
    make_keyless_medium("SECRET1");
    const uint8_t data[] = "dados especiais";
    EXPECT_EQ(qx_update_special_user_data(h_, data, sizeof data, "SECRET1"), 0u);
    uint8_t buffer[256] = {};
    int32_t length = 256;
    ASSERT_EQ(qx_get_special_user_data(h_, buffer, &length, nullptr), 0u);
    EXPECT_EQ(length, static_cast<int32_t>(sizeof data));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "dados especiais");
    length = 4;
    // A length of 4 is too small, so the call fails and writes back the 16 bytes needed; 257 gives
    // 0xA004. A 237-byte write is too long for the special user data file.
    EXPECT_EQ(qx_get_special_user_data(h_, buffer, &length, nullptr), 0xA003u);
    EXPECT_EQ(length, static_cast<int32_t>(sizeof data));
    length = 257;
    EXPECT_EQ(qx_get_special_user_data(h_, buffer, &length, nullptr), 0xA004u);
    std::vector<uint8_t> big(237, 'x');
    EXPECT_EQ(qx_update_special_user_data(h_, big.data(), 237, "SECRET1"), 0xA028u);
    EXPECT_EQ(kit_test::last_message(h_), "Bad special user data file; file too long");
    sud_file_info info{};
    ASSERT_EQ(qx_sud_file_info(h_, &info), 0u);
    EXPECT_EQ(info.write_needs_password, 1u);
    EXPECT_EQ(info.read_needs_password, 0u);
    EXPECT_EQ(info.max_size, 1024u);
    // Writing 5 at offset 319 makes qx_sud_file_info fail with the access-permissions message.
    poke(319, 5);
    EXPECT_EQ(qx_sud_file_info(h_, &info), 0xA028u);
    EXPECT_EQ(kit_test::last_message(h_), "Bad access permissions for the special user data file");
}

}  // namespace
