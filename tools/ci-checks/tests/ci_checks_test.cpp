// The CI's checks over the sources, run as CI runs them, over a small tree
// of two folders that the test makes: base/ (a library) and user/ (one that
// includes base's header), in a git index of their own and configured by
// CMake, with the project's own scripts and naming rule copied in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
