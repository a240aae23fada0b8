/*
 * Gives GUI tests screenshots into the QND_SCREENSHOTS folder, a wait on Qt's event loop, and
 * temporary folders. These folders are recorded in a function-local static registry that removes
 * them when the program ends, and only in the process that built it.
 */
#include "platform/testing/gui_testing.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace qnd::testing {
namespace {

namespace fs = std::filesystem;

// Folders made by temp_folder(), removed when the test program ends. A child
// that forked from the test leaves them to its parent.
struct TempFolders {
    std::mutex mutex;
    std::vector<fs::path> made;
    // Set when the registry is first built; a forked child inherits it and must not delete folders
    // its parent still uses.
    pid_t owner = ::getpid();

    ~TempFolders() {
        if (::getpid() != owner) return;
        for (const fs::path& p : made) {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    }
};

TempFolders& temp_folders() {
    static TempFolders folders;
    return folders;
}

// Errors from create_directories are ignored; mkdtemp then fails and reports.
fs::path temp_root() {
    const char* tmp = std::getenv("QND_TEST_TMP");
    fs::path root = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::temp_directory_path();
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

}  // namespace

// Failures are recorded with ADD_FAILURE, so the test goes on but fails.
void save_screenshot(QWidget* widget, const std::string& name) {
    const char* folder = std::getenv("QND_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0' || widget == nullptr) return;
    const QDir dir(QString::fromLocal8Bit(folder));
    if (!dir.mkpath(QStringLiteral("."))) {
        ADD_FAILURE() << "cannot make the screenshot folder " << folder;
        return;
    }
    const QString file = dir.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    if (!widget->grab().save(file, "PNG")) ADD_FAILURE() << "cannot save " << file.toStdString();
}

bool wait_until(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor([&] { return done(); }, ms);
}

std::string temp_folder(const std::string& tag) {
    std::string templ = (temp_root() / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place in templ's buffer; on failure the caller gets an empty
    // string.
    if (::mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << templ;
        return {};
    }
    TempFolders& folders = temp_folders();
    // Tests may make folders from several threads, so the list is changed under the lock.
    const std::lock_guard lock(folders.mutex);
    folders.made.emplace_back(templ);
    return templ;
}

}  // namespace qnd::testing
