#pragma once
// Sealed files for the tests: records with their CRC text, written through
// the library's own recording exports; CRC texts are computed with zlib.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qnd::sealed::testing {

namespace fs = std::filesystem;

std::string crc_digits(const std::string& text);          // "%010lu" of zlib's CRC-32
std::string with_crc(const std::string& body);            // body + its CRC text
std::string header_body(std::size_t length, char fill = 'H');
// A header record and `count` body records of varied length and content.
std::vector<std::string> declaration(std::size_t count, std::uint32_t seed = 1);

// Records every record through the exports; returns the first non-zero result.
int seal(const fs::path& target, const std::vector<std::string>& records);

// What the compressed entry holds for these records: every body + CR LF.
std::string content_of(const std::vector<std::string>& records);
// The running file CRC the header must carry: every body and its CRC text.
std::uint32_t running_crc_of(const std::vector<std::string>& records);

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& bytes);
fs::path scratch_folder(const std::string& name);   // fresh, this program's own

}  // namespace qnd::sealed::testing
