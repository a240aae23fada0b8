// make-screenshots.sh as the documentation tells a developer to run it, on a
// machine without a desktop: it must make again every picture the
// documentation shows (docs/screenshots/), each one a picture Qt can read.
#include "platform/testing/child_process.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::set<std::string> pictures_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(MakeScreenshots, MakesEveryPictureOfTheDocumentationWithoutADesktop) {
    const fs::path documented = fs::path(QND_SOURCE_DIR) / "docs" / "screenshots";
    const std::set<std::string> expected = pictures_in(documented);
    ASSERT_FALSE(expected.empty()) << "no pictures in " << documented;

    const fs::path scratch = qnd::testing::scratch_folder();
    const fs::path out = scratch / "capturas";
    const fs::path log = scratch / "make-screenshots.log";
    fs::create_directories(scratch / "tmp");
    qnd::testing::ChildSetup setup;
    // No desktop; the script chooses its platform itself. Its temporary
    // folder lies in the test's scratch.
    setup.env = {{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"QT_QPA_PLATFORM", std::nullopt},
                 {"TMPDIR", (scratch / "tmp").string()}};
    setup.out = log;
    setup.err = log;
    setup.no_input = true;
    qnd::testing::ChildProcess script({"/bin/sh", QND_SCREENSHOTS_SCRIPT, "--out", out.string(), QND_OUTPUT_DIR},
                                      setup);
    // Some 5 s of pauses for the windows to settle; more is a hang.
    const int status = script.wait(std::chrono::minutes(2));
    const std::string said = qnd::testing::file_contents(log);
    EXPECT_EQ(status, 0) << said;

    ASSERT_TRUE(fs::is_directory(out)) << said;
    EXPECT_EQ(pictures_in(out), expected) << said;
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        const fs::path made = out / name;
        ASSERT_TRUE(fs::exists(made));
        EXPECT_GT(fs::file_size(made), 0u);
        const QImage picture(QString::fromStdString(made.string()), "PNG");
        EXPECT_FALSE(picture.isNull()) << "not a picture Qt reads";
        EXPECT_GT(picture.width(), 100);
        EXPECT_GT(picture.height(), 100);
    }
    // The script's folder of its own is gone.
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

}  // namespace
