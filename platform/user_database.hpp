#pragma once
// Who runs this process and where, as the system says: the user database's
// home folder of the user, read in a way that two threads of one program
// may do at once, and the machine's name.
#include <filesystem>
#include <optional>
#include <string>

namespace qnd {

// The home folder of the process's real user as the user database has it
// (the same for every process of the user, whatever $HOME says); nothing
// when the database has no entry or no absolute home.
[[nodiscard]] std::optional<std::filesystem::path> user_home_from_database();

// The host's name ("local" when it has none): it keeps apart the folders of
// machines that share a home folder, as their shared memory is apart.
[[nodiscard]] std::string machine_name();

}  // namespace qnd
