/*
 * Exercises application directories and files on a keyless medium that SetUp has already logged on
 * with its password. The tests check the error codes for bad names, numbers, sizes and offsets,
 * the seven-directory limit, the read and write rules set by the access bits, supervisor codes,
 * and the limit on file entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

// Supervisor code given to every supervisor directory and presented at supervisor logon.
const uint8_t kCode[8] = {1, 2, 3, 4, 5, 6, 7, 8};

class KitAppTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        make_keyless_medium("SECRET1");
        ASSERT_EQ(qx_logon(h_, "SECRET1"), 0u);
    }
};

TEST_F(KitAppTest, DirectoriesAreCountedAndLimitedToSeven) {
    // An empty directory name is refused with 0xA027.
    EXPECT_EQ(qx_create_app_dir(h_, ""), 0xA027u);
    for (int i = 0; i < 7; ++i) {
        const std::string name = "DIR" + std::to_string(i);
        // Odd i makes DIR1, DIR3 and DIR5 supervisor directories: 3 with a code and 4 without, as
        // checked below.
        if (i % 2) {
            ASSERT_EQ(qx_create_sup_app_dir(h_, name.c_str(), kCode), 0u);
        } else {
            ASSERT_EQ(qx_create_app_dir(h_, name.c_str()), 0u);
        }
        if (i == 2) {
            // A duplicate name gives 0xA042, while allocating one more directory still succeeds
            // with only three made.
            EXPECT_EQ(qx_create_app_dir(h_, "DIR0"), 0xA042u);
            EXPECT_EQ(qx_alloc_app_dirs(h_, 1, 0), 0u);
        }
    }
    // With seven made, both creating and allocating fail with 0xA036.
    EXPECT_EQ(qx_create_app_dir(h_, "DIR7"), 0xA036u);
    EXPECT_EQ(qx_alloc_app_dirs(h_, 1, 0), 0xA036u);
    char names[7][8] = {};
    int32_t count = 0;
    ASSERT_EQ(qx_list_app_dirs(h_, names, &count), 0u);
    EXPECT_EQ(count, 7);
    // Entry 3 holds the fourth name created, compared on its first four bytes.
    EXPECT_EQ(std::string(names[3], 4), "DIR3");
    dir_tab_info tab{};
    ASSERT_EQ(qx_get_dir_tab_info(h_, &tab), 0u);
    EXPECT_EQ(tab.max_dirs, 7u);
    EXPECT_EQ(tab.dirs, 7u);
    EXPECT_EQ(tab.dirs_without_code, 4u);
    EXPECT_EQ(tab.dirs_with_code, 3u);
    dir_info info{};
    ASSERT_EQ(qx_get_dir_info(h_, "DIR1", &info), 0u);
    // A directory made with a supervisor code reports type 1.
    EXPECT_EQ(info.type, 1u);
    EXPECT_EQ(qx_get_dir_info(h_, "NONE", &info), 0xA043u);
    // Directories need a password logon.
    ASSERT_EQ(qx_logoff(h_), 0u);
    EXPECT_EQ(qx_create_app_dir(h_, "LATE"), 0xA019u);
    // The logon is asked for before the medium: a handle never opened is not logged on.
    EXPECT_EQ(qx_create_app_dir(0, "LATE"), 0xA019u);
    EXPECT_EQ(qx_create_sup_app_dir(0, "LATE", kCode), 0xA019u);
}

struct FileCase {
    const char* name;
    int32_t number;
    int32_t size;
    uint32_t expected;
};

// Numbers must lie in 1..255 and sizes in 1..1024, otherwise 0xA004; "same number again" reuses
// number 1 from "smallest" and gets 0xA045.
const FileCase kCreateCases[] = {
    {"number 0", 0, 10, 0xA004},     {"number 256", 256, 10, 0xA004}, {"size 0", 1, 0, 0xA004},
    {"size 1025", 1, 1025, 0xA004},  {"smallest", 1, 1, 0},           {"largest", 255, 1024, 0},
    {"same number again", 1, 5, 0xA045},
};

TEST_F(KitAppTest, FileCreationTable) {
    ASSERT_EQ(qx_create_app_dir(h_, "APP"), 0u);
    ASSERT_EQ(qx_create_app_dir(h_, "OTHER"), 0u);
    for (const FileCase& c : kCreateCases)
        EXPECT_EQ(qx_create_file(h_, "APP", c.number, c.size, 0, 3), c.expected) << c.name;
    // The same number in another directory is a different file.
    EXPECT_EQ(qx_create_file(h_, "OTHER", 1, 5, 0, 3), 0u);
    EXPECT_EQ(qx_create_file(h_, "MISSING", 2, 5, 0, 3), 0xA043u);
    dir_info info{};
    ASSERT_EQ(qx_get_dir_info(h_, "APP", &info), 0u);
    // Only "smallest" and "largest" were created in APP.
    EXPECT_EQ(info.files, 2u);
    file_info fi{};
    ASSERT_EQ(qx_get_file_info(h_, "APP", 255, &fi), 0u);
    EXPECT_EQ(fi.size, 1024);
    EXPECT_EQ(fi.access, 3);
    // Two files of 1 and 1024 bytes, and one of 5, follow the formatted area.
    EXPECT_EQ(file_bytes().size(), 11424u + 1 + 1024 + 5);
}

TEST_F(KitAppTest, ReadAndWriteStayInsideTheFile) {
    ASSERT_EQ(qx_create_app_dir(h_, "APP"), 0u);
    ASSERT_EQ(qx_create_file(h_, "APP", 7, 1024, 0, 3), 0u);
    const uint8_t text[4] = {'a', 'b', 'c', 'd'};
    // Offset 1020 plus 4 bytes ends exactly at the file's size of 1024.
    ASSERT_EQ(qx_write_file(h_, "APP", 7, 1020, 4, text), 0u);
    uint8_t out[10] = {};
    // 1020 + 10 = 1030 passes the end, so the read fails, the detail keeps the requested 10 and
    // nothing is copied into out.
    EXPECT_EQ(qx_read_file(h_, "APP", 7, 1020, 10, out), 0xA027u);
    EXPECT_EQ(kit_test::last_message(h_), "Trying to write/read beyon the end of file");
    EXPECT_EQ(kit_test::last_detail(h_), 10u);
    EXPECT_EQ(out[0], 0);
    ASSERT_EQ(qx_read_file(h_, "APP", 7, 1020, 4, out), 0u);
    EXPECT_EQ(std::memcmp(out, text, 4), 0);
    // A missing file number gives the same 0xA004 as a bad number at creation.
    EXPECT_EQ(qx_read_file(h_, "APP", 8, 0, 1, out), 0xA004u);
    EXPECT_EQ(kit_test::last_message(h_), "Application file not found in the given application directory");
    // Protected data is not stored in the clear.
    const std::vector<uint8_t> bytes = file_bytes();
    // The only file's data begins at 11424, so these 4 bytes are where "abcd" went.
    EXPECT_NE(std::memcmp(bytes.data() + 11424 + 1020, text, 4), 0);
}

struct AccessCase {
    const char* name;
    uint32_t access;
    bool logged_on;
    bool supervisor;
    uint32_t read;
    uint32_t write;
};

// As the rows show, bits 1 and 2 allow reading and writing under the password logon, and bits 4
// and 8 do so under the supervisor logon; neither logon satisfies the other's bits.
const AccessCase kAccessCases[] = {
    {"bits 0 with logon", 0, true, true, 0xA019, 0xA019},
    {"read-only with logon", 1, true, false, 0, 0xA019},
    {"read and write with logon", 3, true, false, 0, 0},
    {"logon bits without logon", 3, false, true, 0xA019, 0xA019},
    {"supervisor read only", 4, false, true, 0, 0xA019},
    {"supervisor read and write", 12, false, true, 0, 0},
    {"supervisor bits without the code", 12, true, false, 0xA019, 0xA019},
};

TEST_F(KitAppTest, AccessTable) {
    ASSERT_EQ(qx_create_sup_app_dir(h_, "SUPDIR", kCode), 0u);
    int32_t number = 1;
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(c.name);
        // A nonzero answer means the previous case logged off, and the logon is needed to create
        // the next file.
        if (qx_is_logged_on(h_) != 0) {
            ASSERT_EQ(qx_logon(h_, "SECRET1"), 0u);
        }
        // Each case gets a fresh 16-byte file number, so earlier access settings do not carry
        // over.
        ASSERT_EQ(qx_create_file(h_, "SUPDIR", number, 16, 0x55, c.access), 0u);
        if (!c.logged_on) {
            ASSERT_EQ(qx_logoff(h_), 0u);
        }
        if (c.supervisor) {
            ASSERT_EQ(qx_supervisor_logon(h_, "SUPDIR", kCode), 0u);
        } else {
            // Supervisor logoff succeeds even when no supervisor logon is active.
            ASSERT_EQ(qx_supervisor_logoff(h_, "SUPDIR"), 0u);
        }
        uint8_t buffer[16] = {9};
        EXPECT_EQ(qx_read_file(h_, "SUPDIR", number, 0, 16, buffer), c.read);
        EXPECT_EQ(qx_write_file(h_, "SUPDIR", number, 0, 16, buffer), c.write);
        ++number;
    }
}

TEST_F(KitAppTest, SupervisorCodes) {
    ASSERT_EQ(qx_create_sup_app_dir(h_, "SUPDIR", kCode), 0u);
    ASSERT_EQ(qx_create_app_dir(h_, "PLAIN"), 0u);
    ASSERT_EQ(qx_logoff(h_), 0u);
    const uint8_t wrong[8] = {1, 2, 3, 4, 5, 6, 7, 0x20};  // parity bits alone would not differ
    // The wrong code differs from kCode only in its last byte.
    EXPECT_EQ(qx_supervisor_logon(h_, "SUPDIR", wrong), 0xA013u);
    EXPECT_EQ(kit_test::last_message(h_), "Presentation of bad supervisor code");
    EXPECT_EQ(qx_supervisor_logon(h_, "NODIR", kCode), 0xA043u);
    // qx_is_sup_logon gives 0 while the supervisor logon holds and 0xA019 otherwise.
    EXPECT_EQ(qx_is_sup_logon(h_, "SUPDIR"), 0xA019u);
    ASSERT_EQ(qx_supervisor_logon(h_, "SUPDIR", kCode), 0u);
    EXPECT_EQ(qx_is_sup_logon(h_, "SUPDIR"), 0u);
    // With the code alone a file can be made in its directory, not elsewhere.
    EXPECT_EQ(qx_create_file(h_, "SUPDIR", 1, 8, 0, 4), 0u);
    EXPECT_EQ(qx_create_file(h_, "PLAIN", 1, 8, 0, 4), 0xA019u);
    EXPECT_EQ(qx_supervisor_logoff(h_, "SUPDIR"), 0u);
    EXPECT_EQ(qx_is_sup_logon(h_, "SUPDIR"), 0xA019u);
}

TEST_F(KitAppTest, TheFileEntryTableHasAnEnd) {
    ASSERT_EQ(qx_create_app_dir(h_, "A"), 0u);
    ASSERT_EQ(qx_create_app_dir(h_, "B"), 0u);
    // 255 files in A and one in B make 256 entries on the medium; the next one, in any directory,
    // fails with 0xA027.
    for (int32_t i = 1; i <= 255; ++i) ASSERT_EQ(qx_create_file(h_, "A", i, 1, 0, 3), 0u) << i;
    EXPECT_EQ(qx_create_file(h_, "B", 1, 1, 0, 3), 0u);
    EXPECT_EQ(qx_create_file(h_, "B", 2, 1, 0, 3), 0xA027u);
}

}  // namespace
