// The one replace under faults: killed at each step, or each step failing as
// a full disk, a read-only folder or a failing disk would make it fail. The
// target is always the old file or the new one, whole; a failure is always
// reported, and leaves no temporary behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/fault_injection.hpp"
#include "platform/testing/scratch.hpp"

namespace fs = std::filesystem;
using qnd::testing::Fault;

namespace {

void put(const fs::path& p, const std::string& s) {
    ASSERT_EQ(qnd::replace_file(p, s, qnd::NewFileMode::UserDefault).error, 0);
}

std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

TEST(ReplaceUnderFaults, TheTargetIsTheOldFileOrTheNewOneNeverNeither) {
    const std::string old_content(3000, 'o');
    const std::string new_content(5000, 'n');
    for (const Fault fault : {Fault::Kill, Fault::NoSpace, Fault::ReadOnly, Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(fault));
        const fs::path dir = qnd::testing::scratch_folder();
        const fs::path target = dir / "kvt.dat";
        put(target, old_content);
        qnd::testing::FaultRun run;
        run.argv = {QND_REPLACE_DRIVER, target.string(), new_content};
        run.folder = dir;
        const long steps = qnd::testing::for_each_step(run, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(at));
            const std::string now = qnd::read_regular_file(target, 1 << 20).bytes;
            EXPECT_TRUE(now == old_content || now == new_content) << now.size() << " bytes";
            if (fault != Fault::Kill) {
                // Kept: reported as a failure. Replaced: only the folder's
                // flush may still have failed after the rename.
                if (now == old_content) {
                    EXPECT_EQ(o.exit_code, 1);
                }
                EXPECT_EQ(files_in(dir), 1u);
            }
            put(target, old_content);
        });
        // Create, write, flush, sync, close, rename, sync the folder.
        EXPECT_GE(steps, 4);
    }
}

// Only the folder's flush fails, after the rename: the new file stands, so
// the replacement and a profile write through it are done, not failures.
TEST(ReplaceUnderFaults, AFailedFolderFlushAfterTheRenameStillCountsAsDone) {
    const fs::path dir = qnd::testing::scratch_folder();
    const fs::path target = dir / "kvt.dat";
    const fs::path profile = dir / "Korvane32.ini";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::function<bool()> written;
    };
    const std::vector<Case> cases = {
        {"replace", {QND_REPLACE_DRIVER, target.string(), "new"},
         [&] { return qnd::read_regular_file(target, 100).bytes == "new"; }},
        {"profile write", {QND_PROFILE_DRIVER, profile.string(), "Recepcao", "SenhaChave", "NOVA"},
         [&] { return qnd::read_regular_file(profile, 1000).bytes.find("SenhaChave=NOVA") != std::string::npos; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qnd::testing::FaultRun run;
        run.argv = c.argv;
        run.folder = dir;
        run.steps = qnd::testing::FaultSteps::FolderFlush;
        for (const Fault fault : {Fault::IoError, Fault::NoSpace}) {
            // A profile that already holds the value is not written at all.
            fs::remove(target);
            fs::remove(profile);
            const long steps = qnd::testing::for_each_step(run, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
                SCOPED_TRACE("folder flush " + std::to_string(at));
                EXPECT_EQ(o.exit_code, 0) << "the new file stands: the caller is told it is done";
                EXPECT_TRUE(c.written());
                fs::remove(target);
                fs::remove(profile);
            });
            EXPECT_GE(steps, 1);
        }
    }
}

}  // namespace
