#include "platform/paths.hpp"
#include "platform/shared_state.hpp"
#include "platform/tests/test_env.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace qnd::paths::detail {
std::filesystem::path private_runtime_folder(const std::string& xdg, const std::filesystem::path& temporary,
                                             const std::filesystem::path& cache);
}

namespace {
namespace fs = std::filesystem;
using qnd::test::ScopedEnv;

TEST(Paths, ConfigFolderFollowsWindirThenXdgThenHome) {
    const fs::path tmp = qnd::test::scratch_dir();
    {
        ScopedEnv w("QND_WINDIR", (tmp / "windir").string());
        EXPECT_EQ(qnd::paths::config_dir(), tmp / "windir");
        EXPECT_TRUE(fs::is_directory(tmp / "windir"));
    }
    {
        ScopedEnv w("QND_WINDIR", std::nullopt);
        ScopedEnv x("XDG_CONFIG_HOME", (tmp / "xdg").string());
        EXPECT_EQ(qnd::paths::config_dir(), tmp / "xdg" / "quendaloft");
        EXPECT_TRUE(fs::is_directory(tmp / "xdg" / "quendaloft"));
    }
    {
        ScopedEnv w("QND_WINDIR", std::nullopt);
        ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv h("HOME", (tmp / "home").string());
        EXPECT_EQ(qnd::paths::config_dir(), tmp / "home" / ".config" / "quendaloft");
    }
}

TEST(Paths, DataFolderFollowsXdgThenHome) {
    const fs::path tmp = qnd::test::scratch_dir();
    {
        ScopedEnv x("XDG_DATA_HOME", (tmp / "data").string());
        EXPECT_EQ(qnd::paths::data_dir(), tmp / "data" / "quendaloft");
        EXPECT_TRUE(fs::is_directory(tmp / "data" / "quendaloft"));
    }
    ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    ScopedEnv h("HOME", (tmp / "home").string());
    EXPECT_EQ(qnd::paths::data_dir(), tmp / "home" / ".local" / "share" / "quendaloft");
}

TEST(Paths, CertificateStoreIsAPrivateFolderOfTheDataFolder) {
    const fs::path tmp = qnd::test::scratch_dir();
    ScopedEnv x("XDG_DATA_HOME", (tmp / "data").string());
    const fs::path store = qnd::paths::certificate_store_dir();
    EXPECT_EQ(store, tmp / "data" / "quendaloft" / "certificados");
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "it holds private keys";
}

TEST(Paths, RuntimeFolderTakesXdgWhenItIsPrivate) {
    const fs::path tmp = qnd::test::scratch_dir();
    fs::create_directory(tmp / "tmp");
    ScopedEnv t("TMPDIR", (tmp / "tmp").string());
    ScopedEnv c("XDG_CACHE_HOME", (tmp / "cache").string());
    {
        // Missing: made 0700, then taken.
        ScopedEnv x("XDG_RUNTIME_DIR", (tmp / "run").string());
        EXPECT_EQ(qnd::paths::runtime_dir(), tmp / "run");
        EXPECT_EQ(fs::status(tmp / "run").permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // Open to others: the fallback under $TMPDIR instead, the same on every call.
    fs::create_directory(tmp / "open");
    fs::permissions(tmp / "open", fs::perms::all);
    ScopedEnv x("XDG_RUNTIME_DIR", (tmp / "open").string());
    const fs::path usual = tmp / "tmp" / ("quendaloft-" + std::to_string(getuid()));
    EXPECT_EQ(qnd::paths::runtime_dir(), usual);
    EXPECT_EQ(qnd::paths::runtime_dir(), usual);
    struct stat st {};
    ASSERT_EQ(lstat(usual.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// What may stand under a per-user folder's usual name, and whether the
// user's processes may take it: only a real folder of the user's own,
// closed to everyone else (or none, which is then made so).
struct Planted {
    const char* name;
    void (*plant)(const fs::path& usual);
    bool usual_serves;
};

const Planted kPlanted[] = {
    {"missing", [](const fs::path&) {}, true},
    {"private",
     [](const fs::path& u) {
         fs::create_directory(u);
         fs::permissions(u, fs::perms::owner_all);
     },
     true},
    {"open to everyone",
     [](const fs::path& u) {
         fs::create_directory(u);
         fs::permissions(u, fs::perms::all);
     },
     false},
    {"open to the group",
     [](const fs::path& u) {
         fs::create_directory(u);
         fs::permissions(u, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
     },
     false},
    {"a link to a private folder",
     [](const fs::path& u) {
         fs::create_directory(u.parent_path() / "target");
         fs::permissions(u.parent_path() / "target", fs::perms::owner_all);
         fs::create_directory_symlink(u.parent_path() / "target", u);
     },
     false},
    {"a file", [](const fs::path& u) { std::ofstream(u) << "x"; }, false},
    {"a named pipe", [](const fs::path& u) { ASSERT_EQ(::mkfifo(u.c_str(), 0600), 0); }, false},
    {"another user's",
     [](const fs::path& u) {
         fs::create_directory(u);
         fs::permissions(u, fs::perms::owner_all);
         ASSERT_EQ(::chown(u.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0) << "the suite runs as root, as CI does";
     },
     false},
};

// The folder a user's processes share, judged after `planted` was put
// under the usual name: the same on every call, private, and nothing made
// beside the usual name.
void expect_one_private_folder(const Planted& planted, const fs::path& usual, const fs::path& first,
                               const fs::path& again, const fs::path& fallback_parent,
                               const std::string& fallback_start) {
    EXPECT_EQ(again, first);
    if (planted.usual_serves) {
        EXPECT_EQ(first, usual);
    } else {
        EXPECT_EQ(first.parent_path(), fallback_parent);
        EXPECT_TRUE(first.filename().string().starts_with(fallback_start)) << first;
    }
    struct stat st {};
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
    int beside = 0;
    for (const auto& e : fs::directory_iterator(usual.parent_path())) {
        if (e.path().filename() != "target") ++beside;
    }
    EXPECT_EQ(beside, 1) << "nothing made beside the usual name";
}

TEST(Paths, RuntimeFallbackRefusesWhatOthersCouldSteerAndIsOneForTheUser) {
    // Whatever stands under the usual name, every process of the user gets
    // the same folder: the usual one when it is a private folder of the
    // user's, else one in the user's cache. Never a folder of its own.
    const std::string user = std::to_string(getuid());
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.name);
        const fs::path root = qnd::test::scratch_dir() / c.name;
        const fs::path temporary = root / "tmp", cache = root / "cache";
        fs::create_directories(temporary);
        const fs::path usual = temporary / ("quendaloft-" + user);
        c.plant(usual);
        const fs::path first = qnd::paths::detail::private_runtime_folder("", temporary, cache);
        expect_one_private_folder(c, usual, first, qnd::paths::detail::private_runtime_folder("", temporary, cache),
                                  cache / "quendaloft", "run-" + user + "-");
    }
}

// The shared-state folder's places, in a test's own folders: the usual name,
// then the home's cache (the home must exist: it is never made), then the
// system's folder of the user (/run/user/<uid>, which must exist too).
struct StatePlaces {
    fs::path usual, home, home_place, run, run_place;
    explicit StatePlaces(const fs::path& root)
        : usual(root / "shm" / ("quendaloft-" + std::to_string(getuid()))),
          home(root / "home"),
          home_place(home / ".cache" / "quendaloft" / ("state-" + std::to_string(getuid()) + "-host")),
          run(root / "run-user"),
          run_place(run / "quendaloft") {
        fs::create_directories(usual.parent_path());
    }
    qnd::SharedStateFolder find() const {
        return qnd::detail::shared_state_folder_among({{usual, {}}, {home_place, home}, {run_place, run}});
    }
};

TEST(Paths, SharedStateFallbackRefusesWhatOthersCouldSteerAndIsOneForTheUser) {
    const std::string user = std::to_string(getuid());
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.name);
        const StatePlaces places(qnd::test::scratch_dir() / c.name);
        fs::create_directories(places.home);
        c.plant(places.usual);
        const fs::path first = places.find().folder;
        expect_one_private_folder(c, places.usual, first, places.find().folder, places.home_place.parent_path(),
                                  "state-" + user + "-");
        EXPECT_FALSE(fs::exists(places.run_place)) << "the third place is not made while the home serves";
    }
}

// A service account's home may be missing or refuse writing: the system's
// folder of the user serves then, and where there is none either, each
// place is reported with what stands there.
TEST(Paths, SharedStateGoesToTheSystemsFolderOfTheUserWhenTheHomeCannotServe) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& usual);
        qnd::StatePlaceProblem problem;
        const char* said;
    };
    const Case cases[] = {
        {"another user's folder",
         [](const fs::path& u) {
             fs::create_directory(u);
             fs::permissions(u, fs::perms::owner_all);
             ASSERT_EQ(::chown(u.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0);
         },
         qnd::StatePlaceProblem::OtherUsersFolder, "is a folder of another user (uid "},
        {"a file", [](const fs::path& u) { std::ofstream(u) << "x"; }, qnd::StatePlaceProblem::File, "is a file"},
        {"a named pipe", [](const fs::path& u) { ASSERT_EQ(::mkfifo(u.c_str(), 0600), 0); },
         qnd::StatePlaceProblem::Fifo, "is a named pipe (FIFO)"},
        {"a link",
         [](const fs::path& u) {
             fs::create_directory(u.parent_path() / "target");
             fs::permissions(u.parent_path() / "target", fs::perms::owner_all);
             fs::create_directory_symlink(u.parent_path() / "target", u);
         },
         qnd::StatePlaceProblem::Link, "is a symbolic link"},
        {"a folder open to all",
         [](const fs::path& u) {
             fs::create_directory(u);
             fs::permissions(u, fs::perms::all);
         },
         qnd::StatePlaceProblem::OpenFolder, "is open to other users (mode 0777)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = qnd::test::scratch_dir() / (std::string("run-") + c.name);
        const StatePlaces places(root);
        c.plant(places.usual);
        // No home folder: never made, only reported.
        const qnd::SharedStateFolder without_run = places.find();
        EXPECT_FALSE(without_run.found());
        EXPECT_FALSE(fs::exists(places.home)) << "a home folder is never made";
        ASSERT_EQ(without_run.refused.size(), 3u);
        EXPECT_EQ(without_run.refused[0].problem, c.problem);
        EXPECT_EQ(without_run.refused[1].error, ENOENT);
        const std::string said = qnd::describe_refusals(without_run);
        EXPECT_NE(said.find(places.usual.string() + " " + c.said), std::string::npos) << said;
        EXPECT_NE(said.find(places.home_place.string() + " cannot be made (No such file or directory)"),
                  std::string::npos)
            << said;

        fs::create_directory(places.run);
        fs::permissions(places.run, fs::perms::owner_all);
        const qnd::SharedStateFolder with_run = places.find();
        EXPECT_EQ(with_run.folder, places.run_place);
        EXPECT_EQ(with_run.refused.size(), 2u);
        EXPECT_EQ(places.find().folder, places.run_place);
        struct stat st {};
        ASSERT_EQ(lstat(places.run_place.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A desktop program, a scheduled job, an ssh or su shell: whatever their
// environments say of folders, they find one shared state.
TEST(Paths, SharedStateFolderIsTheSameWhateverTheEnvironment) {
    const fs::path tmp = qnd::test::scratch_dir();
    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    const fs::path found = qnd::paths::shared_state_dir();
    EXPECT_EQ(found, fs::path("/dev/shm") / ("quendaloft-" + std::to_string(getuid())));
    struct Variable {
        const char* name;
        std::optional<std::string> value;
    };
    const Variable variables[] = {
        {"XDG_RUNTIME_DIR", (tmp / "run").string()}, {"XDG_RUNTIME_DIR", std::nullopt},
        {"TMPDIR", (tmp / "other-tmp").string()},    {"HOME", (tmp / "home").string()},
        {"HOME", std::nullopt},                      {"XDG_CACHE_HOME", (tmp / "cache").string()},
    };
    for (const Variable& v : variables) {
        SCOPED_TRACE(std::string(v.name) + "=" + v.value.value_or("(unset)"));
        ScopedEnv e(v.name, v.value);
        EXPECT_EQ(qnd::paths::shared_state_dir(), found);
    }
}

TEST(Paths, LibraryFolderFromEnvironmentOrThisCode) {
    {
        ScopedEnv l("QND_LIBDIR", "/some/libs");
        EXPECT_EQ(qnd::paths::library_dir(), fs::path("/some/libs"));
    }
    ScopedEnv l("QND_LIBDIR", std::nullopt);
    // Linked statically into this test program: the program's own folder.
    EXPECT_EQ(qnd::paths::library_dir(), qnd::paths::program_dir());
    EXPECT_TRUE(fs::exists(qnd::paths::program_dir() / "platform_tests"));
}

// A program started by a relative name ("build/out/quendaloft") that then
// moves to its work folder still finds the libraries beside itself.
TEST(Paths, LibraryFolderOfAProgramStartedByARelativeNameAfterAChangeOfFolder) {
    const fs::path dir = qnd::paths::program_dir();
    ASSERT_TRUE(fs::exists(dir / "library_folder_probe"));
    const std::string command = "cd '" + dir.parent_path().string() + "' && QND_LIBDIR= ./" +
                                dir.filename().string() + "/library_folder_probe";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// An installation is recognised by where the code lies and by the library
// folder beside it; anything else is a build's folder and keeps everything.
TEST(Paths, InstalledLayoutIsFoundFromTheFolderOfTheCode) {
    const fs::path tmp = qnd::test::scratch_dir();
    const auto own = qnd::paths::detail::installed_folders();
    const fs::path usr = tmp / "usr";
    fs::create_directories(usr / own.programs);
    fs::create_directories(usr / own.libraries);
    fs::create_directories(tmp / "bare" / own.programs);  // no library folder beside it
    fs::create_directories(tmp / "other" / "quendaloft");  // only the last part of the library folder's name
    fs::create_directories(tmp / "other" / own.libraries);
    fs::create_directories(tmp / "build" / "out");

    struct Case {
        const char* name;
        fs::path code;
        bool installed;
    };
    const Case cases[] = {
        {"program", usr / own.programs, true},
        {"trailing separator", usr / own.programs / "", true},
        {"through ..", usr / own.programs / ".." / own.programs, true},
        {"library", usr / own.libraries, true},
        {"programs' folder without a library folder", tmp / "bare" / own.programs, false},
        {"a folder named like the library folder only", tmp / "other" / "quendaloft", false},
        {"build output", tmp / "build" / "out", false},
        {"prefix itself", usr, false},
    };
    EXPECT_EQ(fs::path(own.data), fs::path("share") / "quendaloft");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = qnd::paths::detail::layout_for(c.code);
        EXPECT_EQ(layout.installed, c.installed);
        if (c.installed) {
            EXPECT_EQ(layout.libraries, usr / own.libraries);
            EXPECT_EQ(layout.data, usr / own.data);
        } else {
            EXPECT_EQ(layout.libraries, c.code);
            EXPECT_EQ(layout.data, c.code);
        }
    }
}

TEST(Paths, BuildTreeProgramKeepsEverythingInItsOwnFolder) {
    ScopedEnv l("QND_LIBDIR", std::nullopt);
    EXPECT_FALSE(qnd::paths::installed());
    EXPECT_EQ(qnd::paths::shared_data_dir(), qnd::paths::program_dir());
    EXPECT_EQ(qnd::paths::program_file(), qnd::paths::program_dir() / "platform_tests");
}

TEST(Paths, CaseInsensitiveNames) {
    struct Case { const char* a; const char* b; bool equal; };
    const Case cases[] = {
        {"Qnd-lft.ini", "QND-LFT.INI", true}, {"abc", "abd", false}, {"", "", true},
        {"a", "", false}, {"\xC9", "\xE9", false},  // only ASCII folds
    };
    for (const auto& c : cases) EXPECT_EQ(qnd::paths::iequals(c.a, c.b), c.equal) << c.a << " vs " << c.b;

    EXPECT_TRUE(qnd::paths::has_extension("/x/DECL.dec", ".DEC"));
    EXPECT_TRUE(qnd::paths::has_extension("decl.REC", ".rec"));
    EXPECT_FALSE(qnd::paths::has_extension("decl.dec.bak", ".DEC"));
    EXPECT_FALSE(qnd::paths::has_extension("dec", ".DEC"));
    EXPECT_EQ(qnd::paths::upper_copy("a\xE9z.Dec"), "A\xE9Z.DEC");
    EXPECT_EQ(qnd::paths::lower_copy("A\xC9Z.DEC"), "a\xC9z.dec");
}

TEST(Paths, FindIgnoringCase) {
    const fs::path dir = qnd::test::scratch_dir();
    std::ofstream(dir / "Qnd-Lft.INI").put('x');
    EXPECT_EQ(qnd::paths::find_ignoring_case(dir, "qnd-lft.ini"), dir / "Qnd-Lft.INI");
    EXPECT_EQ(qnd::paths::find_ignoring_case(dir, "absent.ini"), dir / "absent.ini");
    // An exact spelling wins over another one.
    std::ofstream(dir / "qnd-lft.ini").put('y');
    EXPECT_EQ(qnd::paths::find_ignoring_case(dir, "qnd-lft.ini"), dir / "qnd-lft.ini");
    EXPECT_EQ(qnd::paths::find_ignoring_case(dir / "missing", "x"), dir / "missing" / "x");
}

// The validators, the table update and the send pipeline all read the data
// folder here; a value the profile hands back with blanks inside its quotes
// must name the same folder as one without.
TEST(Paths, InstallationDataFolderFromTheConfigurationElseItsDefault) {
    const fs::path windir = qnd::test::scratch_dir();
    ScopedEnv w("QND_WINDIR", windir.string());
    struct Case {
        const char* name;
        std::optional<std::string> ini;  // Qnd-lft.ini, or none
        std::string configured;
    };
    const Case cases[] = {
        {"no file", std::nullopt, ""},
        {"no key", "[Qnd-lft]\r\nOrigem=A\r\n", ""},
        {"key in another section", "[Outra]\r\nPath=/srv/x\r\n", ""},
        {"blank value", "[Qnd-lft]\r\nPath=   \r\n", ""},
        {"blanks inside quotes", "[Qnd-lft]\r\nPath=\"   \"\r\n", ""},
        {"plain", "[Qnd-lft]\r\nPath=/srv/tabelas\r\n", "/srv/tabelas"},
        {"other case", "[QND-LFT]\r\npath=/srv/tabelas\r\n", "/srv/tabelas"},
        {"quoted with blanks", "[Qnd-lft]\r\nPath=\"  /srv/a b  \"\r\n", "/srv/a b"},
    };
    for (const auto& c : cases) {
        fs::remove(windir / "Qnd-lft.ini");
        if (c.ini) std::ofstream(windir / "Qnd-lft.ini", std::ios::binary) << *c.ini;
        EXPECT_EQ(qnd::paths::configured_installation_data_dir(), c.configured) << c.name;
        const fs::path expected = c.configured.empty() ? windir / "QNDLFT" : fs::path(c.configured);
        EXPECT_EQ(qnd::paths::installation_data_dir(), expected) << c.name;
    }
    EXPECT_EQ(qnd::paths::default_installation_data_dir(), windir / "QNDLFT");
}

// Under CTest every test program gets configuration and data folders of its
// own: a test never reads the files of the user running the suite, nor meets
// another case's.
TEST(Paths, TestProgramsHaveFoldersOfTheirOwn) {
    const char* tmp = std::getenv("QND_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0') return;  // run by hand: the caller's own folders stand
    const auto inside = [&](const fs::path& p) {
        const std::string root = fs::weakly_canonical(tmp).string() + "/";
        return fs::weakly_canonical(p).string().starts_with(root);
    };
    EXPECT_EQ(std::getenv("QND_WINDIR"), nullptr);
    EXPECT_TRUE(inside(qnd::paths::config_dir())) << qnd::paths::config_dir();
    EXPECT_TRUE(inside(qnd::paths::data_dir())) << qnd::paths::data_dir();
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);  // not the user's session folder
}

}  // namespace
