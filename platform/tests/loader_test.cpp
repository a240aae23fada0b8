/*
 * Checks how qnd::Library finds and opens shared libraries. Library::open takes a bare library
 * name and looks it up only in the library folder: case does not matter, the .DLL suffix is
 * optional, and names with paths or odd characters are refused. Library::open_file takes a file
 * name or path instead. symbol() and function() reach exports by name or by ordinal. A handle that
 * failed to open, or that was moved from, reports !ok() and returns null for every lookup.
 */
#include "platform/loader.hpp"
#include "platform/tests/test_env.hpp"

#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using qnd::Library;

TEST(Loader, NameResolvesRegardlessOfCaseInTheLibraryFolder) {
    // Four spellings that differ in case and in whether the suffix is given all reach the same
    // probe library, whose QndProbeAnswer returns 42.
    for (const char* name : {"QNDLOADERPROBE.DLL", "qndloaderprobe.dll", "QndLoaderProbe", "QndLoaderProbe.Dll"}) {
        EXPECT_TRUE(qnd::library_exists(name)) << name;
        const Library lib = Library::open(name);
        ASSERT_TRUE(lib.ok()) << name << ": " << lib.error();
        auto answer = lib.function<int (*)()>("QndProbeAnswer");
        ASSERT_NE(answer, nullptr) << name;
        EXPECT_EQ(answer(), 42) << name;
    }
}

TEST(Loader, MissingLibraryAndMissingSymbol) {
    EXPECT_FALSE(qnd::library_exists("QndLoaderProbeAbsent.DLL"));
    const Library none = Library::open("QndLoaderProbeAbsent.DLL");
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.error().empty());
    EXPECT_EQ(none.symbol("QndProbeAnswer"), nullptr);
    EXPECT_EQ(none.ordinal(7), nullptr);

    const Library lib = Library::open("QndLoaderProbe.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    EXPECT_EQ(lib.symbol("ValidarArquivo"), nullptr);
    EXPECT_EQ(lib.symbol("qndprobeanswer"), nullptr);  // symbols keep their case

    // Only the library's own exports, not those of the libraries it uses
    // (libm uses libc).
    const Library libm = Library::open_file("libm.so.6");
    ASSERT_TRUE(libm.ok()) << libm.error();
    EXPECT_NE(libm.symbol("cos"), nullptr);
    EXPECT_EQ(libm.symbol("malloc"), nullptr);
}

TEST(Loader, OrdinalsThroughTheLibrarysTable) {
    const Library lib = Library::open("QNDLOADERPROBE.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    // An integer selects an export by ordinal through the probe's own table, where 7 and 8 are
    // listed with functions behind them.
    auto answer = lib.function<int (*)()>(7);
    auto twice = lib.function<int (*)(int)>(8);
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(lib.ordinal(9), nullptr);   // listed, but the function is not there
    EXPECT_EQ(lib.ordinal(10), nullptr);  // not listed
    EXPECT_EQ(lib.ordinal(0), nullptr);   // the table's end mark is no ordinal
    EXPECT_EQ(lib.ordinal(-1), nullptr);

    const Library bare = Library::open("QndLoaderProbeBare.DLL");
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_NE(bare.symbol("QndProbeBareAnswer"), nullptr);
    EXPECT_EQ(bare.ordinal(1), nullptr);  // no table at all
}

TEST(Loader, NamesWithPathsOrStrangeCharactersAreRefused) {
    const std::string out = QND_OUTPUT_DIR;
    // Each of these must fail with a non-empty error. The first is a full path to a probe file
    // that really exists, so refusing it depends on the name's form, not on whether the file can
    // be found.
    const std::string refused[] = {
        out + "/libQndLoaderProbe.so", "../out/QndLoaderProbe.DLL", "..\\QndLoaderProbe.DLL",
        "sub/QndLoaderProbe.DLL", "C:\\QND\\QndLoaderProbe.DLL", "Qnd LoaderProbe.DLL",
        "QndLoaderProbe.DLL\n", "", ".DLL", "..", "QndLoader..Probe", "Qnd\xC7Probe.DLL",
    };
    for (const std::string& name : refused) {
        EXPECT_FALSE(qnd::library_exists(name)) << name;
        const Library lib = Library::open(name);
        EXPECT_FALSE(lib.ok()) << name;
        EXPECT_FALSE(lib.error().empty()) << name;
    }
}

TEST(Loader, NeverLooksInTheCurrentFolder) {
    const fs::path dir = qnd::test::scratch_dir();
    fs::create_directory(dir / "libs");
    // The copy sits in the current folder under the lib<name>.so form, while QND_LIBDIR points the
    // library folder at the empty libs folder.
    fs::copy_file(fs::path(QND_OUTPUT_DIR) / "libQndLoaderProbe.so", dir / "libQndLoaderCwdProbe.so");
    qnd::test::ScopedEnv libdir("QND_LIBDIR", (dir / "libs").string());
    const fs::path old = fs::current_path();
    // Both lookups run while dir is the current folder, and the old folder is restored before the
    // expectations, so later tests are not left in dir.
    fs::current_path(dir);
    const Library lib = Library::open("QndLoaderCwdProbe.DLL");
    const bool found = qnd::library_exists("QndLoaderCwdProbe.DLL");
    fs::current_path(old);
    EXPECT_FALSE(lib.ok());
    EXPECT_FALSE(found);
}

TEST(Loader, HandleMovesAndCloses) {
    Library a = Library::open("QndLoaderProbe");
    ASSERT_TRUE(a.ok());
    Library b = std::move(a);
    EXPECT_FALSE(a.ok());  // NOLINT(bugprone-use-after-move): moved-from is documented empty
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.function<int (*)()>(7)(), 42);
    // Move-assigning a newly opened handle into b leaves b usable with the bare library's exports.
    b = Library::open("QndLoaderProbeBare");
    ASSERT_TRUE(b.ok());
    EXPECT_NE(b.symbol("QndProbeBareAnswer"), nullptr);

    const Library exact = Library::open_file(std::string(QND_OUTPUT_DIR) + "/libQndLoaderProbe.so");
    EXPECT_TRUE(exact.ok()) << exact.error();
    // A path that does not exist makes open_file fail.
    EXPECT_FALSE(Library::open_file("/nonexistent/libX.so").ok());
}

}  // namespace
