#pragma once
// Profile (INI) files as the system's programs and the installers share
// them: section, key and file name matched regardless of case, the first
// match wins, values trimmed of blanks and cut to size-1 characters. A write
// changes the one line in place (or adds it at the end of its section, or adds
// the section at the end of the file), keeps every other line and comment, and
// replaces the file atomically. Files are Latin-1 with CR LF line ends.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::profile {

// The value, or `fallback` when the file, section or key is missing. Copies at
// most size-1 characters and a terminator into `out` and returns the number
// of characters copied (GetPrivateProfileString).
std::size_t get_string(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, std::string_view fallback, char* out, std::size_t size);

// The value, or nullopt when the file, section or key is missing.
std::optional<std::string> get(const std::filesystem::path& file, std::string_view section,
                               std::string_view key);

// A leading decimal integer of the value (with sign), `fallback` when missing
// or not a number (GetPrivateProfileInt).
int get_int(const std::filesystem::path& file, std::string_view section, std::string_view key,
            int fallback);

// One reading of a file for many lookups (a library's settings, read at
// each call): the same answers as get() and get_int() would give on the
// file as it was read, without finding and reading the file per key.
class Snapshot {
public:
    explicit Snapshot(const std::filesystem::path& file);
    [[nodiscard]] std::optional<std::string> get(std::string_view section, std::string_view key) const;
    [[nodiscard]] int get_int(std::string_view section, std::string_view key, int fallback) const;

private:
    std::optional<std::string> content_;
};

// Writes key=value; false when the file cannot be written.
bool write_string(const std::filesystem::path& file, std::string_view section,
                  std::string_view key, std::string_view value);

// The section names of the file in their order, each once (first spelling),
// empty when the file is missing.
std::vector<std::string> sections(const std::filesystem::path& file);

// The file `name` in the configuration folder, matched regardless of case.
std::filesystem::path config_file(std::string_view name);

}  // namespace qnd::profile
