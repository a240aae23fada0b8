#pragma once
// Where things live: the configuration folder (the original's Windows
// directory), the data folder, the per-user runtime folder, the program's own
// folder and the folder of the system's libraries. Libraries never change the
// current folder; a call that writes work files carries its work folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace qnd::paths {

// $QND_WINDIR when set, else $XDG_CONFIG_HOME/quendaloft ($HOME/.config by
// default). Created on demand. Qnd-lft.ini and the settings files live here.
std::filesystem::path config_dir();

// $XDG_DATA_HOME/quendaloft ($HOME/.local/share by default); created on demand.
std::filesystem::path data_dir();

// The user's certificate store: data_dir()/certificados, made 0700 on demand
// (it holds PKCS#12 files with private keys). Its "ac" folder holds the
// certificates of certification authorities that complete a chain.
std::filesystem::path certificate_store_dir();

// $XDG_RUNTIME_DIR, or a private 0700 folder named by the user id under the
// temporary folder when that is unset; created on demand.
std::filesystem::path runtime_dir();

// The folder of the running executable.
std::filesystem::path program_dir();

// The folder of the system's shared libraries: $QND_LIBDIR when set, else the
// folder of the shared object (or program) that holds this code.
std::filesystem::path library_dir();

// ASCII case-insensitive comparisons, for names and extensions.
bool iequals(std::string_view a, std::string_view b);
bool has_extension(const std::filesystem::path& p, std::string_view ext);  // ext with its dot: ".DEC"
std::string upper_copy(std::string_view s);
std::string lower_copy(std::string_view s);

// The entry of `folder` whose name equals `name` regardless of case (the first
// found), or `folder / name` when there is none.
std::filesystem::path find_ignoring_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace qnd::paths
