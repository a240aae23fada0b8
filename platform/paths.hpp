#pragma once
// Where things live: the configuration folder (Qnd-lft.ini and every
// library's settings file, which the client, the core, the origin setup
// library and declaration programs all look for there), the data folder, the
// per-user runtime folder, the program's own folder and the folder of the
// system's libraries. Libraries never change the
// current folder; a call that writes work files carries its work folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace qnd::paths {

// $QND_WINDIR when set, else $XDG_CONFIG_HOME/quendaloft ($HOME/.config by
// default). Created on demand. Qnd-lft.ini and the settings files live here.
std::filesystem::path config_dir();

// The same folder without making it, for a program that only looks whether
// its settings are there and must leave no trace when they are not.
std::filesystem::path config_dir_location();

// $XDG_DATA_HOME/quendaloft ($HOME/.local/share by default); created on demand.
std::filesystem::path data_dir();

// The user's certificate store: data_dir()/certificados, made 0700 on demand
// (it holds PKCS#12 files with private keys). Its "ac" folder holds the
// certificates of certification authorities that complete a chain.
std::filesystem::path certificate_store_dir();

// The same folder without making it or the data folder, for a program that
// makes it only once it has something to put there.
std::filesystem::path certificate_store_location();

// The folder of the window titles of this user's session, one that no
// other user can take over: $XDG_RUNTIME_DIR when it is a real folder of
// the user's, closed to everyone else; else <temporary folder>/quendaloft-<uid>
// ($TMPDIR, else /tmp) when that is; else <cache>/quendaloft/run-<uid>-<host>
// ($XDG_CACHE_HOME, else ~/.cache). Missing folders are made 0700. Every
// process with the same environment gets the same folder.
std::filesystem::path runtime_dir();

// The folder of the state that every process of the user shares whatever
// its environment (platform/shared_state.hpp); empty when no place can
// serve, which find_shared_state_folder() explains.
std::filesystem::path shared_state_dir();

// The running executable, every link resolved (/proc/self/exe): a program
// started through a link under another name is still found where it lies.
std::filesystem::path program_file();

// The folder of the running executable.
std::filesystem::path program_dir();

// The folder of the system's shared libraries: $QND_LIBDIR when set, else the
// folder of the shared object that holds this code; for code inside a
// program, the installation's library folder (<prefix>/lib/<arch>/quendaloft) when
// the program is installed, else the program's own folder (the build's out/).
std::filesystem::path library_dir();

// The folder of the read-only files shipped with the system (the help
// pages): <prefix>/share/quendaloft when this code is installed, else the
// folder of the code itself (the build's out/).
std::filesystem::path shared_data_dir();

// The installation's data folder, where the validators read their code
// tables and the core's table update writes: the folder that key "Path" of
// section "Qnd-lft" in Qnd-lft.ini names, else the default below. Read at
// each call, so a client that has just written the key is followed at once.
std::filesystem::path installation_data_dir();

// What key "Path" names, without the blanks around it (inside quotes too);
// empty when the file, the key or a value is missing. The send pipeline
// refuses to run without one.
std::string configured_installation_data_dir();

// The data folder when the configuration names none: QNDLFT in the
// configuration folder. An installed client writes it as "Path", since its
// program folder is not the user's to write.
std::filesystem::path default_installation_data_dir();

// Whether this code runs from an installation (a program in <prefix>/bin or a
// library in <prefix>/lib/<arch>/quendaloft, with the library folder in place)
// rather than from the build's out/ folder.
bool installed();

namespace detail {
// Where the libraries and the shipped files of code lying in `code_dir` are:
// the installation's folders when `code_dir` is the programs' or the
// libraries' folder of an installation whose library folder exists, else
// `code_dir` itself. Apart from the functions above so that tests can try
// it on folders of their own.
struct Layout {
    std::filesystem::path libraries;
    std::filesystem::path data;
    bool installed = false;
};
Layout layout_for(const std::filesystem::path& code_dir);
// The installed layout relative to the prefix: "bin",
// "lib/<architecture>/quendaloft", "share/quendaloft".
struct InstalledFolders {
    const char* programs;
    const char* libraries;
    const char* data;
};
InstalledFolders installed_folders();
}  // namespace detail

// ASCII case-insensitive comparisons, for names and extensions.
bool iequals(std::string_view a, std::string_view b);
bool has_extension(const std::filesystem::path& p, std::string_view ext);  // ext with its dot: ".DEC"
std::string upper_copy(std::string_view s);
std::string lower_copy(std::string_view s);

// The entry of `folder` whose name equals `name` regardless of case (the first
// found), or `folder / name` when there is none.
std::filesystem::path find_ignoring_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace qnd::paths
