#pragma once
// For tests that run a program or a script through the shell: the command
// line run in a folder, with its exit status and what it wrote on each
// output.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/file_contents.hpp"

namespace qnd::testing {

// One shell word, whatever the text holds.
inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct CommandResult {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out;
    std::string err;
};

// `line` run by sh in `folder` (which must exist), with no input; its
// outputs are kept in files beside that folder, so the folder itself shows
// only what the command wrote there.
inline CommandResult run_command(const std::string& line, const std::filesystem::path& folder) {
    const std::filesystem::path out = folder.string() + ".out", err = folder.string() + ".err";
    const std::string full = "cd " + shell_quoted(folder.string()) + " && " + line + " > " +
                             shell_quoted(out.string()) + " 2> " + shell_quoted(err.string()) + " < /dev/null";
    const int status = std::system(full.c_str());
    CommandResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = file_contents(out);
    result.err = file_contents(err);
    return result;
}

}  // namespace qnd::testing
