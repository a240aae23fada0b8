/*
 * Tests how the kit opens, shares and closes a medium entry, and which calls work with no medium
 * open. Each test runs on the KitTest fixture. The fixture supplies key_path_, dir_, the handle
 * h_, and helpers such as open() and make_keyless_medium(). After a refused call,
 * kit_test::last_message reads the message the kit recorded under a handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

TEST_F(KitTest, OpenTakesOnlyTheKitsDescriptor) {
    uint32_t handle = 77;
    const uint32_t number = 2;
    // A descriptor other than the one get_media_struct_addr(2) returns is refused, and the
    // caller's handle keeps its old value of 77.
    EXPECT_EQ(qx_on(&handle, &number, key_path_.c_str()), 0xA008u);
    EXPECT_EQ(handle, 77u);
    // Only index 2 yields a descriptor, and the number it holds is 2.
    EXPECT_EQ(get_media_struct_addr(1), nullptr);
    EXPECT_EQ(get_media_struct_addr(3), nullptr);
    EXPECT_EQ(*get_media_struct_addr(2), 2u);
    // The kit's own descriptor with an empty path is still refused, but this time the handle is
    // set to 1 and the message is recorded under handle 1.
    EXPECT_EQ(qx_on(&handle, get_media_struct_addr(2), ""), 0xA027u);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(kit_test::last_message(1), "Bad special media argument");
}

// A path that reaches the key file through config/.. counts as the same file, so it reuses entry 1
// and the open count becomes 2. A spelling that differs only in letter case counts as another path
// and is refused.
TEST_F(KitTest, OpensOfOnePathShareTheEntry) {
    ASSERT_EQ(open(), 0u);
    const std::string same = (dir_ / "config" / ".." / "kvt.dat").string();
    uint32_t second = 0;
    EXPECT_EQ(qx_on(&second, get_media_struct_addr(2), same.c_str()), 0u);
    const std::string other_case = (dir_ / "KVT.DAT").string();
    EXPECT_EQ(qx_on(&second, get_media_struct_addr(2), other_case.c_str()), 0xA027u);
    EXPECT_EQ(kit_test::last_message(1), "Previous qx_on had a different media argument");
    qx_handle_info info{};
    ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
    EXPECT_EQ(info.in_use, 1u);
    EXPECT_EQ(info.open_count, 2);
    // The entry keeps only the first 63 characters of the path.
    EXPECT_EQ(std::string(info.key_file_path), key_path_.string().substr(0, 63));
    uint32_t type = 0;
    EXPECT_EQ(qx_get_media_type(h_, &type), 0u);
    EXPECT_EQ(type, 2u);
    // Opening touches no file.
    EXPECT_FALSE(std::filesystem::exists(key_path_));
}

TEST_F(KitTest, LastCloseClearsTheEntry) {
    // Handle 3 was never opened, so closing it is refused.
    EXPECT_EQ(qx_off(3), 0xA027u);
    make_keyless_medium();
    ASSERT_EQ(qx_logon(h_, "SECRET1"), 0u);
    ASSERT_EQ(qx_is_logged_on(h_), 0u);
    ASSERT_EQ(qx_off(h_), 0u);
    qx_handle_info info{};
    ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
    EXPECT_EQ(info.open_count, 0);
    EXPECT_EQ(info.in_use, 0u);
    EXPECT_EQ(info.key_file_path[0], '\0');
    // Once the last close clears the entry, the logon is gone as well, and calls on the old handle
    // report that qx_on has not been called.
    EXPECT_EQ(qx_is_logged_on(h_), 0xA019u);
    EXPECT_EQ(qx_get_user_data(h_, nullptr), 0xA028u);
    EXPECT_EQ(kit_test::last_message(1), "qx_on has not been called");
}

TEST_F(KitTest, PathsLongerThanTheFieldAreRefused) {
    const std::string too_long(5000, 'a');
    uint32_t handle = 0;
    // A 5000-character path is refused outright rather than cut short, so no entry is taken and
    // the open count stays 0.
    EXPECT_EQ(qx_on(&handle, get_media_struct_addr(2), too_long.c_str()), 0xA027u);
    qx_handle_info info{};
    ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
    EXPECT_EQ(info.open_count, 0);
}

TEST_F(KitTest, RandomBytesNeedNoOpenMedium) {
    uint8_t a[64] = {};
    uint8_t b[64] = {};
    // Handles 0 and 2 both give random bytes with nothing open, while handle 3 is refused.
    EXPECT_EQ(qx_get_random(0, a, sizeof a), 0u);
    EXPECT_EQ(qx_get_random(2, b, sizeof b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(qx_get_random(3, a, sizeof a), 0xA027u);
    // All four bytes of every word vary: the high bytes are not left zero.
    uint8_t words[400] = {};
    ASSERT_EQ(qx_get_random(0, words, sizeof words), 0u);
    int high_non_zero = 0;
    // The loop starts at byte 2 and steps by 4, so it checks the upper two bytes of each of the
    // 100 words; more than 80 words must have a non-zero upper half.
    for (std::size_t i = 2; i < sizeof words; i += 4) high_non_zero += words[i] != 0 || words[i + 1] != 0;
    EXPECT_GT(high_non_zero, 80);
}

TEST_F(KitTest, FixedAnswersOfTheSoftwareMedium) {
    qx_version v{};
    EXPECT_EQ(qx_get_lib_version(&v), 0u);
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 11u);
    EXPECT_STREQ(v.date, "Jul 17 1997");
    // These entry points return fixed codes whatever their arguments.
    EXPECT_EQ(qx_zin68_to_qx(1, 2), 0xA002u);
    EXPECT_EQ(qx_get_app_media_info(1, 2, 3), 0xA001u);
    EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1u);
    // Outside the three rows the record reader does nothing.
    uint32_t detail = 99;
    qx_get_last_error(3, &detail, nullptr, nullptr, nullptr);
    EXPECT_EQ(detail, 99u);
    qx_date now{};
    EXPECT_EQ(qx_get_time(0, &now), 0u);
    EXPECT_EQ(now.year, 100);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 11);
}

TEST_F(KitTest, NullCallbackRestoresTheBuiltInOne) {
    qx_set_callback(nullptr);
    // The first call resets the callback, so the second returns the previous one, which is the
    // built-in callback.
    EXPECT_EQ(qx_set_callback(nullptr), &DefaultCallback);
    // Without a window the built-in callback answers key polls as escape.
    EXPECT_EQ(DefaultCallback(1, 14, nullptr, 0x2000), 27u);
    // A poll without the 0x2000 bit gets 0 instead of escape.
    EXPECT_EQ(DefaultCallback(1, 14, nullptr, 0x4), 0u);
    make_keyless_medium();
    // With a null password the logon asks through the callback, which answers escape, so the logon
    // fails with 0xA026.
    EXPECT_EQ(qx_logon(h_, nullptr), 0xA026u);
}

}  // namespace
