// Recording over an existing sealed file, killed at each step or with each
// step failing as a full disk, a read-only folder or a failing disk would:
// the target is the old file or a whole new sealed file, never neither.
#include "packaging/sealed/tests/sealed_fixture.hpp"
#include "packaging/sealed/tramelon.h"
#include "platform/testing/fault_injection.hpp"

#include <gtest/gtest.h>

namespace qnd::sealed::testing {
namespace {

using qnd::testing::Fault;

TEST(RecordingUnderFaults, TheOldSealedFileOrTheNewOneNeverNeither) {
    for (const Fault fault : {Fault::Kill, Fault::NoSpace, Fault::ReadOnly, Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(fault));
        const auto dir = scratch_folder(std::string("faults_") + qnd::testing::fault_name(fault));
        const auto target = dir / "DECL.SEL";
        ASSERT_EQ(seal(target, declaration(5, 1)), 0);
        const std::string old_bytes = read_file(target);
        qnd::testing::FaultRun run;
        run.argv = {QND_SEAL_DRIVER, target.string()};
        run.folder = dir;
        const long steps = qnd::testing::for_each_step(run, fault, [&](long at, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(at));
            const std::string now = read_file(target);
            if (now != old_bytes) {
                EXPECT_EQ(ValidarArquivo(nullptr, target.c_str()), 0) << "a new file must be whole";
            } else if (fault != Fault::Kill) {
                EXPECT_EQ(o.exit_code, 1) << "a failure must be reported";
            }
            if (fault != Fault::Kill) {
                EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
            }
            for (const auto& e : fs::directory_iterator(dir)) {
                if (e.path() != target) fs::remove_all(e.path());
            }
            write_file(target, old_bytes);
        });
        EXPECT_GT(steps, 3);
    }
}

}  // namespace
}  // namespace qnd::sealed::testing
