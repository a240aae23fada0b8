/*
 * Tests the default parameters a medium entry keeps: which integer values each index accepts,
 * which defaults come back after the entry is reopened, and the limits on string parameters. Each
 * test opens a medium through the KitTest fixture and uses the handle h_.
 */
#include <gtest/gtest.h>

#include <string>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

// One probe: the parameter index, the value to store, and the code qx_change_def_int_param must
// return.
struct IntCase {
    uint32_t index;
    int32_t value;
    uint32_t expected;
};

// The rows probe values on both sides of what each index accepts. Index 1, for example, takes 2
// and 14 but refuses 0, 7 and 16. Indices 2, 14 and 67 return 0xA009 for any value, and index 10
// returns 0xA002.
const IntCase kIntCases[] = {
    {1, 7, 0xA016},  {1, 16, 0xA016}, {1, 2, 0},     {1, 14, 0},     {1, 0, 0xA016},
    {4, 0, 0xA016},  {4, 17, 0xA016}, {4, 1, 0},     {4, 16, 0},     {7, 257, 0xA016},
    {7, 0, 0},       {7, 256, 0},     {11, 0, 0xA016}, {11, 15, 0xA016}, {11, 14, 0},
    {10, 5, 0xA002}, {2, 1, 0xA009},  {14, 1, 0xA009}, {67, 1, 0xA009}, {12, 30, 0},
};

TEST_F(KitTest, IntegerParametersKeepTheirRanges) {
    ASSERT_EQ(open(), 0u);
    for (const IntCase& c : kIntCases) {
        uint32_t before = 0;
        const uint32_t known = qx_get_def_int_param(h_, c.index, &before);
        EXPECT_EQ(qx_change_def_int_param(h_, c.index, c.value), c.expected) << c.index << "=" << c.value;
        // An index that cannot be read back cannot be checked for a stored value, so it is
        // skipped.
        if (known != 0) continue;
        uint32_t after = 0;
        ASSERT_EQ(qx_get_def_int_param(h_, c.index, &after), 0u);
        // Code 0xA002 still stores the value; any other non-zero code must leave the value read
        // before the change.
        const bool stored = c.expected == 0 || c.expected == 0xA002;
        EXPECT_EQ(after, stored ? static_cast<uint32_t>(c.value) : before) << c.index;
    }
}

TEST_F(KitTest, FirstOpenWritesTheDefaults) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(qx_change_def_int_param(h_, 1, 4), 0u);
    ASSERT_EQ(qx_change_def_str_param(h_, 40, "Gerando chaves"), 0u);
    // Closing the only handle clears the entry, so the next open starts again from the defaults,
    // and both changes made above are gone.
    qx_off(h_);
    ASSERT_EQ(open(), 0u);
    const struct {
        uint32_t index;
        uint32_t value;
    } defaults[] = {{1, 14}, {3, 1}, {4, 5}, {6, 1}, {7, 128}, {9, 1}, {11, 3}, {13, 4}, {65, 1}, {66, 1}};
    for (const auto& d : defaults) {
        uint32_t v = 0;
        ASSERT_EQ(qx_get_def_int_param(h_, d.index, &v), 0u);
        EXPECT_EQ(v, d.value) << d.index;
    }
    char text[80] = {};
    ASSERT_EQ(qx_get_def_str_param(h_, 40, text), 0u);
    EXPECT_STREQ(text, "Generating RSA keys");
    ASSERT_EQ(qx_get_def_str_param(h_, 64, text), 0u);
    EXPECT_STREQ(text, "The password has expired");
    unsigned char exponent[4] = {};
    // Index 2 is read as raw bytes, not text; only bytes 1 and 3 are checked.
    ASSERT_EQ(qx_get_def_str_param(h_, 2, reinterpret_cast<char*>(exponent)), 0u);
    EXPECT_EQ(exponent[1], 1);
    EXPECT_EQ(exponent[3], 1);
}

TEST_F(KitTest, StringParametersRefuseLongTextsAndUnknownIndices) {
    ASSERT_EQ(open(), 0u);
    const std::string longest(64, 'x');
    EXPECT_EQ(qx_change_def_str_param(h_, 50, longest.c_str()), 0u);
    // Sixty-four characters fit, but sixty-five are refused, and the stored value stays the
    // 64-character text, as the read below shows.
    EXPECT_EQ(qx_change_def_str_param(h_, 50, (longest + "y").c_str()), 0xA016u);
    EXPECT_EQ(kit_test::last_message(h_), "String parameter too long");
    char text[80] = {};
    ASSERT_EQ(qx_get_def_str_param(h_, 50, text), 0u);
    EXPECT_EQ(text, longest);
    // Index 14 takes at most eight characters.
    EXPECT_EQ(qx_change_def_str_param(h_, 14, "123456789"), 0xA016u);
    EXPECT_EQ(qx_change_def_str_param(h_, 14, "12345678"), 0u);
    EXPECT_EQ(qx_change_def_str_param(h_, 39, "x"), 0xA009u);
    EXPECT_EQ(qx_change_def_str_param(h_, 65, "x"), 0xA009u);
    EXPECT_EQ(qx_get_def_str_param(h_, 3, text), 0xA009u);
    // A handle that is not open is refused with 0xA027, even with a valid index.
    EXPECT_EQ(qx_change_def_str_param(3, 40, "x"), 0xA027u);
}

}  // namespace
