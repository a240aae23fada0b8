#pragma once
// The password a command-line tool takes: the first line of a file, or of
// standard input for "-", never an argument on its command line, which other
// users of the machine can read. The line end (LF or CR LF) is not part of it.
#include "platform/secret_text.hpp"

#include <string>

namespace qnd {

// Empty when the line was read (an empty line is an empty password);
// otherwise what kept it from being read, naming the file: it cannot be
// opened or read (with the system's reason), or it holds no line at all.
[[nodiscard]] std::string read_password_file(const std::string& file, SecretText& password);

}  // namespace qnd
