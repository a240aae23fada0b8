// A password change killed at each step that touches the disk, or with that
// step failing as a full disk, a read-only folder or a failing disk would:
// afterwards the key file opens with the old password or with the new one,
// and its key still works; never neither.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "platform/testing/fault_injection.hpp"

namespace {

using kit_test::KitTest;
using qnd::testing::Fault;

TEST_F(KitTest, APasswordChangeStoppedAnywhereLeavesTheOldPasswordOrTheNew) {
    make_openssl_medium(512);
    close_all();
    const std::vector<std::uint8_t> intact = file_bytes();
    std::vector<std::uint8_t> block(64, 0x33);
    block[0] = 0;
    const std::vector<std::uint8_t> expected = pair.raw_private(block);

    qnd::testing::FaultRun run;
    run.argv = {QND_KEY_CHANGE_DRIVER, key_path.string(), "SECRET1", "NOVA2024"};
    run.folder = dir;
    // The driver's kit must not share this process's handle table.
    run.env = {{"QND_SHM_PREFIX", "kitfaults" + std::to_string(::getpid())}};
    for (const Fault fault : {Fault::Kill, Fault::NoSpace, Fault::ReadOnly, Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(fault));
        write_bytes(intact);
        const long steps = qnd::testing::for_each_step(run, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(at));
            ASSERT_EQ(open(), 0u);
            std::vector<std::uint8_t> out(64);
            const bool old_opens = qx_RSA_decrypt(h, block.data(), out.data(), "SECRET1") == 0;
            if (old_opens) {
                EXPECT_EQ(out, expected);
                if (fault != Fault::Kill) {
                    EXPECT_EQ(o.exit_code, 1) << "a change that did not happen is reported";
                }
            } else {
                ASSERT_EQ(qx_RSA_decrypt(h, block.data(), out.data(), "NOVA2024"), 0u)
                    << "neither password opens the key file";
                EXPECT_EQ(out, expected);
            }
            close_all();
            write_bytes(intact);
        });
        EXPECT_GT(steps, 2) << "create, write, sync, rename at least";
    }
    // Without a fault the change is made.
    write_bytes(intact);
    ASSERT_EQ(qnd::testing::run_with_fault(run, 0, Fault::Kill).exit_code, 0);
    ASSERT_EQ(open(), 0u);
    std::vector<std::uint8_t> out(64);
    EXPECT_EQ(qx_RSA_decrypt(h, block.data(), out.data(), "NOVA2024"), 0u);
    EXPECT_EQ(out, expected);
}

// Only the folder's flush fails, after the new key file took the old one's
// place: the new password is in force, so the change is reported as made.
TEST_F(KitTest, APasswordChangeWhoseFolderFlushFailsIsMade) {
    make_openssl_medium(512);
    close_all();
    const std::vector<std::uint8_t> intact = file_bytes();
    std::vector<std::uint8_t> block(64, 0x5a);
    block[0] = 0;
    const std::vector<std::uint8_t> expected = pair.raw_private(block);

    qnd::testing::FaultRun run;
    run.argv = {QND_KEY_CHANGE_DRIVER, key_path.string(), "SECRET1", "NOVA2024"};
    run.folder = dir;
    run.steps = qnd::testing::FaultSteps::FolderFlush;
    run.env = {{"QND_SHM_PREFIX", "kitflush" + std::to_string(::getpid())}};
    const long steps = qnd::testing::for_each_step(run, Fault::IoError, [&](long at, const qnd::testing::FaultOutcome& o) {
        SCOPED_TRACE("folder flush " + std::to_string(at));
        EXPECT_EQ(o.exit_code, 0) << "qx_change_password answered a failure";
        ASSERT_EQ(open(), 0u);
        std::vector<std::uint8_t> out(64);
        EXPECT_EQ(qx_RSA_decrypt(h, block.data(), out.data(), "NOVA2024"), 0u) << "the new password does not work";
        EXPECT_EQ(out, expected);
        close_all();
        write_bytes(intact);
    });
    EXPECT_GE(steps, 1);
}

}  // namespace
