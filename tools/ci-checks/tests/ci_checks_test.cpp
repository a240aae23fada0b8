// The CI's checks over the sources, run as CI runs them, over a small tree
// of two folders that the test makes: base/ (a library) and user/ (one that
// includes base's header), in a git index of their own and configured by
// CMake, with the project's own scripts and naming rule copied in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/command.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using qnd::testing::CommandResult;
using qnd::testing::file_contents;
using qnd::testing::run_command;

const fs::path kSources = QND_SOURCE_DIR;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// base links nothing; user includes base's header through its own, and
// links base only when asked.
std::string cmake_lists(bool user_links_base) {
    return "cmake_minimum_required(VERSION 3.25)\n"
           "project(Fixture CXX)\n"
           "set(CMAKE_CXX_STANDARD 20)\n"
           "set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n"
           "include_directories(${PROJECT_SOURCE_DIR})\n"
           "add_library(base STATIC base/base.cpp)\n"
           "add_library(user STATIC user/user.cpp)\n" +
           std::string(user_links_base ? "target_link_libraries(user PUBLIC base)\n" : "");
}

constexpr const char* kBaseHeader =
    "#pragma once\n"
    "namespace fixture {\n"
    "int BadFunction(int someValue);\n"
    "int ExemptName();\n"
    "struct Record {\n"
    "    int camelField = 0;\n"
    "    int ExemptName = 0;\n"
    "};\n"
    "}  // namespace fixture\n";

constexpr const char* kBaseSource =
    "#include \"base/base.hpp\"\n"
    "namespace fixture {\n"
    "int BadFunction(int someValue) { return someValue + 1; }\n"
    "int ExemptName() { return 2; }\n"
    "int twice(int someFactor) {\n"
    "    auto doubled = [&] { return 2 * someFactor; };\n"
    "    return doubled();\n"
    "}\n"
    "}  // namespace fixture\n";

constexpr const char* kUserHeader =
    "#pragma once\n"
    "#include \"base/base.hpp\"\n"
    "namespace fixture {\n"
    "int UserName();\n"
    "}  // namespace fixture\n";

constexpr const char* kUserSource =
    "#include \"user/user.hpp\"\n"
    "namespace fixture {\n"
    "int UserName() { return BadFunction(1); }\n"
    "}  // namespace fixture\n";

// `ExemptName` is exempt as a function only.
constexpr const char* kExemptions =
    "# The fixture's exemptions.\n"
    "## Function: the fixture's exported name\n"
    "ExemptName\n";

// The tree, configured into build/; empty when a step of making it failed
// (the test then has failed already).
fs::path make_tree(bool user_links_base) {
    const fs::path root = qnd::testing::scratch_folder();
    fs::create_directories(root / ".ci");
    for (const char* script : {".ci/naming", ".ci/include-graph"}) fs::copy_file(kSources / script, root / script);
    fs::copy_file(kSources / ".clang-tidy", root / ".clang-tidy");
    write(root / ".ci/naming-exempt", kExemptions);
    write(root / ".ci/include-exceptions", "# None.\n");
    write(root / "CMakeLists.txt", cmake_lists(user_links_base));
    write(root / "base/base.hpp", kBaseHeader);
    write(root / "base/base.cpp", kBaseSource);
    write(root / "user/user.hpp", kUserHeader);
    write(root / "user/user.cpp", kUserSource);
    const CommandResult made = run_command(
        "git init -q . && git add -A && cmake -S . -B build -G Ninja > /dev/null", root);
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0 ? root : fs::path();
}

TEST(NamingCheck, ReportsTheChosenFoldersNamesWhereverTheyAreDeclaredButNotAnExemptKind) {
    const fs::path root = make_tree(true);
    ASSERT_FALSE(root.empty());

    const CommandResult base = run_command("python3 .ci/naming --jobs 2 base", root);
    EXPECT_EQ(base.status, 1) << base.err;
    for (const char* expected : {"base/base.hpp:3:5: function 'BadFunction'", "base/base.hpp:3:21: parameter 'someValue'",
                                 "base/base.hpp:6:9: public member 'camelField'",
                                 "base/base.hpp:7:9: public member 'ExemptName'",
                                 "base/base.cpp:5:15: parameter 'someFactor'"}) {
        EXPECT_NE(base.out.find(expected), std::string::npos) << expected << "\n" << base.out;
    }
    EXPECT_EQ(base.out.find("function 'ExemptName'"), std::string::npos) << base.out;
    EXPECT_EQ(base.out.find("UserName"), std::string::npos) << "user/ was not chosen\n" << base.out;

    // user's source reaches base's header, whose names are not user's.
    const CommandResult user = run_command("python3 .ci/naming --jobs 2 user", root);
    EXPECT_EQ(user.status, 1) << user.err;
    EXPECT_NE(user.out.find("user/user.hpp:4:5: function 'UserName'"), std::string::npos) << user.out;
    EXPECT_EQ(user.out.find("BadFunction"), std::string::npos) << user.out;

    write(root / "user/user.hpp", "#pragma once\n#include \"base/base.hpp\"\nnamespace fixture {\nint user_name();\n}\n");
    write(root / "user/user.cpp", "#include \"user/user.hpp\"\nnamespace fixture {\nint user_name() { return 1; }\n}\n");
    const CommandResult mended = run_command("python3 .ci/naming --jobs 2 user", root);
    EXPECT_EQ(mended.status, 0) << mended.out << mended.err;
}

// What CI runs: with no folder named, every folder is checked, one that no
// list names included.
TEST(NamingCheck, NoFolderNamedChecksTheWholeTree) {
    const fs::path root = make_tree(true);
    ASSERT_FALSE(root.empty());
    const CommandResult whole = run_command("python3 .ci/naming --jobs 2", root);
    EXPECT_EQ(whole.status, 1) << whole.err;
    for (const char* expected : {"base/base.hpp:3:5: function 'BadFunction'", "user/user.hpp:4:5: function 'UserName'",
                                 "sources of the whole tree"}) {
        EXPECT_NE(whole.out.find(expected), std::string::npos) << expected << "\n" << whole.out;
    }
    EXPECT_EQ(whole.out.find("function 'ExemptName'"), std::string::npos) << whole.out;
}

// A run that checked nothing must not pass as one that found nothing: a
// clang-tidy that fails, or that ends well having done nothing, fails the
// check naming the source and what clang-tidy said; so does a compile
// database without a source of the chosen folders.
TEST(NamingCheck, FailsWhenClangTidyFailsOrChecksNothing) {
    const fs::path root = make_tree(true);
    ASSERT_FALSE(root.empty());
    const fs::path fake = root / "fake-tidy";
    const struct {
        const char* name;
        const char* script;  // the clang-tidy first on the PATH; empty: the real one
        const char* compile_commands;  // replaces build's; empty: as configured
        const char* arguments;
        std::vector<std::string> said;
    } cases[] = {
        {"a clang-tidy that fails on every source", "echo 'LLVM ERROR: out of its wits' >&2\nexit 1\n", "", "base",
         {"naming: " + (root / "base/base.cpp").string() + ": clang-tidy ended with status 1:",
          "    LLVM ERROR: out of its wits"}},
        {"a clang-tidy that crashes", "kill -SEGV $$\n", "", "",
         {"base/base.cpp: clang-tidy was killed by signal 11", "user/user.cpp: clang-tidy was killed by signal 11",
          "(it printed nothing)"}},
        {"a clang-tidy that does nothing and ends well", "exit 0\n", "", "user",
         {"naming: " + (root / "user/user.cpp").string() + ": clang-tidy gave no account of checking it:"}},
        {"an empty compile database", "", "[]", "",
         {"naming: the compile commands of " + (root / "build").string() + " hold no source of the tree: nothing was checked"}},
    };
    const std::string database = file_contents(root / "build/compile_commands.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fake);
        std::string line = "python3 .ci/naming --jobs 2 ";
        if (*c.script != '\0') {
            write(fake / "clang-tidy", std::string("#!/bin/sh\n") + c.script);
            fs::permissions(fake / "clang-tidy", fs::perms::owner_all);
            line = "PATH=" + qnd::testing::shell_quoted(fake.string()) + ":\"$PATH\" " + line;
        }
        write(root / "build/compile_commands.json", *c.compile_commands != '\0' ? c.compile_commands : database);
        const CommandResult run = run_command(line + c.arguments, root);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        for (const std::string& said : c.said) EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
    }
    // With the real clang-tidy back, the same tree checks, and a folder that
    // compiles nothing is no folder to check.
    write(root / "build/compile_commands.json", database);
    fs::create_directories(root / "docs");
    write(root / "docs/notes.txt", "no source here\n");
    const CommandResult none = run_command("python3 .ci/naming --jobs 2 docs", root);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("hold no source of docs: nothing was checked"), std::string::npos) << none.err;
    const CommandResult mended = run_command("python3 .ci/naming --jobs 2 user", root);
    EXPECT_EQ(mended.status, 1) << mended.err;
    EXPECT_NE(mended.out.find("user/user.hpp:4:5: function 'UserName'"), std::string::npos) << mended.out;
    EXPECT_EQ(mended.err, "");
}

TEST(NamingCheck, RefusesAnExemptionListItCannotReadAsItIs) {
    const fs::path root = make_tree(true);
    ASSERT_FALSE(root.empty());
    const struct {
        const char* list;
        const char* complaint;
    } cases[] = {
        {"ExemptName\n", "'ExemptName' stands under no '## Kind: why' heading"},
        // A kind the rule sets no case for would never be reported at all.
        {"## Constant: why\nExemptName\n", ".clang-tidy sets no case for Constant"},
        {"## Function: why\nExempt-Name\n", "'Exempt-Name' is not a name"},
        {"## Function\nExemptName\n", "a heading is '## Kind [Kind...]: why'"},
        {"## Function: why\nExemptName\nExemptName\n", "'ExemptName' is listed twice as Function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write(root / ".ci/naming-exempt", c.list);
        const CommandResult run = run_command("python3 .ci/naming --jobs 2 base", root);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(NamingCheck, RenamesAFoldersNamesWithTheirUsesButNotAVariableALambdaCapturesImplicitly) {
    const fs::path root = make_tree(true);
    ASSERT_FALSE(root.empty());

    const CommandResult renamed = run_command("python3 .ci/naming --jobs 2 --rename base", root);
    EXPECT_EQ(renamed.status, 1) << "one name is left\n" << renamed.out << renamed.err;
    EXPECT_NE(renamed.err.find("'someFactor' left to a person"), std::string::npos) << renamed.err;

    const std::string header = file_contents(root / "base/base.hpp");
    for (const char* expected : {"int bad_function(int some_value);", "int ExemptName();", "int camel_field = 0;",
                                 "int exempt_name = 0;"}) {
        EXPECT_NE(header.find(expected), std::string::npos) << expected << "\n" << header;
    }
    // clang-tidy's fix for someFactor would turn the capture into [someFactor].
    EXPECT_NE(file_contents(root / "base/base.cpp").find("auto doubled = [&] { return 2 * someFactor; };"),
              std::string::npos)
        << file_contents(root / "base/base.cpp");
    // A use in another folder follows; that folder's own names stay.
    EXPECT_EQ(file_contents(root / "user/user.cpp"),
              "#include \"user/user.hpp\"\nnamespace fixture {\nint UserName() { return bad_function(1); }\n}  "
              "// namespace fixture\n");

    const CommandResult built = run_command("cmake --build build > /dev/null", root);
    EXPECT_EQ(built.status, 0) << built.err;
}

TEST(LinkCheck, FailsOnAHeaderOfAFolderItsTargetDoesNotLinkUnlessAllowedAndOnAnAllowanceNoLongerNeeded) {
    const fs::path root = make_tree(false);
    ASSERT_FALSE(root.empty());
    const std::string check = "python3 .ci/include-graph --links --build build";

    const CommandResult unlinked = run_command(check, root);
    EXPECT_EQ(unlinked.status, 1);
    // Reached through user's own header, as the compiler would reach it.
    EXPECT_NE(unlinked.err.find("unlinked: user/user.hpp includes base/base.hpp, in user"), std::string::npos)
        << unlinked.err;

    write(root / ".ci/include-exceptions", "allow user/user.hpp -> base: until user links base\n");
    const CommandResult allowed = run_command(check, root);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("links: 0 includes"), std::string::npos) << allowed.out;

    // The script configures the build again when the rules changed after it;
    // the allowance is then no longer needed, and says so.
    write(root / "CMakeLists.txt", cmake_lists(true));
    const CommandResult mended = run_command(check, root);
    EXPECT_EQ(mended.status, 1);
    EXPECT_NE(mended.err.find("unneeded: allow user/user.hpp -> base"), std::string::npos) << mended.err;
    EXPECT_EQ(mended.err.find("unlinked:"), std::string::npos) << mended.err;

    write(root / ".ci/include-exceptions", "# None.\n");
    const CommandResult linked = run_command(check, root);
    EXPECT_EQ(linked.status, 0) << linked.err;

    write(root / ".ci/include-exceptions", "allow user/user.hpp -> base\n");
    const CommandResult unreasoned = run_command(check, root);
    EXPECT_EQ(unreasoned.status, 2);
    EXPECT_NE(unreasoned.err.find("neither 'interface HEADER: why' nor 'allow FROM -> TO: why'"), std::string::npos)
        << unreasoned.err;
}

// .ci/test over a project of its own: the script as it is, a stand-in for
// the package installation, and one test that exists only where asked for.
fs::path make_test_project() {
    const fs::path root = qnd::testing::scratch_folder();
    fs::create_directories(root / ".ci");
    fs::copy_file(kSources / ".ci/test", root / ".ci/test");
    write(root / ".ci/install", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / ".ci/install", fs::perms::owner_all);
    write(root / "CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.25)\n"
          "project(Fixture NONE)\n"
          "option(QND_TESTS \"tests\" ON)\n"
          "option(QND_WERROR \"warnings as errors\" OFF)\n"
          "option(WITH_A_TEST \"a test to run\" OFF)\n"
          "enable_testing()\n"
          "if(QND_TESTS AND WITH_A_TEST)\n"
          "  add_test(NAME leaves_a_mark COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ran)\n"
          "endif()\n");
    return root;
}

TEST(TestCommand, FailsWhenNoTestRunsAndTurnsTheTestsBackOn) {
    const fs::path root = make_test_project();
    const std::string test = "bash .ci/test ";

    // A suite without a single test fails.
    const CommandResult empty = run_command(test + "empty", root);
    EXPECT_NE(empty.status, 0) << empty.out;
    EXPECT_NE((empty.out + empty.err).find("No tests were found"), std::string::npos) << empty.out << empty.err;

    // A folder configured without its tests (as the package's build is) gets
    // them again, and they run.
    const CommandResult off = run_command("cmake -S . -B build -G Ninja -DQND_TESTS=OFF -DWITH_A_TEST=ON > /dev/null", root);
    ASSERT_EQ(off.status, 0) << off.err;
    const CommandResult on = run_command(test + "build", root);
    EXPECT_EQ(on.status, 0) << on.out << on.err;
    EXPECT_TRUE(fs::exists(root / "build/ran")) << on.out;
    EXPECT_NE(on.out.find("100% tests passed, 0 tests failed out of 1"), std::string::npos) << on.out;

    // Asked to leave them out, it refuses before it configures anything.
    for (const char* option : {"-DQND_TESTS=OFF", "-DQND_TESTS:BOOL=OFF"}) {
        SCOPED_TRACE(option);
        const CommandResult refused = run_command(test + "other " + option, root);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(std::string("test: ") + option + ": the suite is always built with its tests"),
                  std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(root / "other"));
    }
}

TEST(CiChecks, AnswerHelpWithTheirUsage) {
    const fs::path folder = qnd::testing::scratch_folder();
    for (const char* script : {".ci/naming", ".ci/include-graph"}) {
        SCOPED_TRACE(script);
        const CommandResult help = run_command("python3 " + qnd::testing::shell_quoted((kSources / script).string()) +
                                                   " --help",
                                               folder);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// The README's recipes are read from its marked blocks only; a README that
// lacks one, or marks one so that it cannot be read as it stands, stops the
// check before anything runs.
std::string recipe(const std::string& name, const std::string& commands, const std::string& fence = "sh") {
    return "<!-- recipe: " + name + " -->\n```" + fence + "\n" + commands + "```\n\n";
}

std::string readme(const std::string& except = "", const std::string& tests = ".ci/test\n") {
    const std::pair<std::string, std::string> recipes[] = {
        {"demo", "# the demo, harmless should the check ever run it\nexit 3\n"},
        {"tests", tests},
        {"client-server", "tools/sender/demo.sh --serve\n"},
        {"client", "demo=$HOME/demo\nQND_WINDIR=\"$demo/config\" build/out/quendaloft\n"},
        {"sign", "tools/sender/demo.sh --sign\n"},
        {"print", "tools/sender/demo.sh --type 61 --direct\n"},
    };
    std::string text = "# A README\n\nSome prose.\n\n```sh\nnot a recipe\n```\n\n";
    for (const auto& [name, commands] : recipes)
        if (name != except) text += recipe(name, commands);
    return text;
}

TEST(ReadmeRecipes, ReadsTheMarkedBlocksAndRefusesAReadmeWithoutThemAsTheyShouldStand) {
    const fs::path folder = qnd::testing::scratch_folder();
    const std::string check = "bash " + qnd::testing::shell_quoted((kSources / ".ci/readme-recipes").string()) +
                              " --readme README.md";

    write(folder / "README.md", readme());
    const CommandResult listed = run_command(check + " --list", folder);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("== client\ndemo=$HOME/demo\nQND_WINDIR=\"$demo/config\" build/out/quendaloft\n== sign\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("== demo\n# the demo, harmless should the check ever run it\nexit 3\n"), std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("not a recipe"), std::string::npos) << listed.out;

    struct Case {
        const char* name;
        std::string text;
        const char* said;
    };
    const Case refused[] = {
        {"a recipe missing", readme("sign"), "marks no recipe \"sign\""},
        {"a marker before another kind of block", readme() + recipe("extra", "x\n", "ini"),
         "recipe \"extra\" is not followed by a ```sh block"},
        {"a recipe marked twice", readme() + recipe("print", "again\n"), "recipe \"print\" is marked twice"},
        {"an unknown recipe", readme() + recipe("extra", "x\n"), "marks an unknown recipe \"extra\""},
        {"a marker not on its own line", readme() + "see <!-- recipe: print -->\n", "a recipe marker reads"},
        {"a block without its end", readme("print") + "<!-- recipe: print -->\n```sh\ntools/sender/demo.sh\n",
         "recipe \"print\" has no closing fence"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        write(folder / "README.md", c.text);
        const CommandResult result = run_command(check + " --list", folder);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }

    // CI's first stage runs .ci/test: a README that says otherwise fails
    // before any recipe runs.
    write(folder / "README.md", readme("", "# the tests\nmake check\n"));
    const CommandResult other = run_command(check, folder);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("the README's test command is not .ci/test"), std::string::npos) << other.err;
}

// The project's own README holds every recipe the check runs.
TEST(ReadmeRecipes, TheProjectsReadmeMarksEveryRecipe) {
    const fs::path folder = qnd::testing::scratch_folder();
    const CommandResult listed = run_command(
        "bash " + qnd::testing::shell_quoted((kSources / ".ci/readme-recipes").string()) + " --list", folder);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("== tests\n"), std::string::npos) << listed.out;
}

}  // namespace
