#include "platform/password_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qnd {

std::string read_password_file(const std::string& file, SecretText& password) {
    password.clear();
    const bool standard_input = file == "-";
    const std::string name = standard_input ? std::string("standard input") : file;
    std::FILE* in = standard_input ? stdin : std::fopen(file.c_str(), "r");
    if (in == nullptr) return "cannot open " + name + ": " + std::strerror(errno);

    char* line = nullptr;
    std::size_t capacity = 0;
    errno = 0;
    const ssize_t length = ::getline(&line, &capacity, in);
    const int read_error = std::ferror(in) != 0 ? errno : 0;
    if (!standard_input) std::fclose(in);

    std::string problem;
    if (length < 0) {
        problem = read_error != 0 ? "cannot read " + name + ": " + std::strerror(read_error) : "no password in " + name;
    } else {
        std::size_t n = static_cast<std::size_t>(length);
        if (n > 0 && line[n - 1] == '\n') --n;
        if (n > 0 && line[n - 1] == '\r') --n;
        password.assign(std::string_view(line, n));
    }
    if (line != nullptr) {
        explicit_bzero(line, capacity);
        std::free(line);
    }
    return problem;
}

}  // namespace qnd
