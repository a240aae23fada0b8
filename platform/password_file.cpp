#include "platform/password_file.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qnd {

namespace {

// Far beyond any password; a longer first line (a file that is no password
// file, or an endless one such as a device) is refused, not read on.
constexpr std::size_t kLongestLine = 1024;

}  // namespace

std::string read_password_file(const std::string& file, SecretText& password) {
    password.clear();
    const bool standard_input = file == "-";
    const std::string name = standard_input ? std::string("standard input") : file;
    std::FILE* in = standard_input ? stdin : std::fopen(file.c_str(), "r");
    if (in == nullptr) return "cannot open " + name + ": " + std::strerror(errno);

    // Room for the line, its CR LF and the terminator.
    std::array<char, kLongestLine + 3> line{};
    errno = 0;
    const bool got = std::fgets(line.data(), static_cast<int>(line.size()), in) != nullptr;
    const int read_error = std::ferror(in) != 0 ? errno : 0;
    const bool at_end = std::feof(in) != 0;
    if (!standard_input) std::fclose(in);

    std::string problem;
    std::size_t n = got ? std::strlen(line.data()) : 0;
    const bool whole = n > 0 && (line[n - 1] == '\n' || at_end);
    if (read_error != 0) {
        problem = "cannot read " + name + ": " + std::strerror(read_error);
    } else if (!got) {
        problem = "no password in " + name;
    } else if (!whole) {
        problem = "the first line of " + name + " is longer than any password (" + std::to_string(kLongestLine) +
                  " characters)";
    } else {
        if (line[n - 1] == '\n') --n;
        if (n > 0 && line[n - 1] == '\r') --n;
        password.assign(std::string_view(line.data(), n));
    }
    explicit_bzero(line.data(), line.size());
    return problem;
}

}  // namespace qnd
