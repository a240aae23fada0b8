#pragma once
// For tests: a whole file as bytes, to compare what a program wrote.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace qnd::testing {

// Empty when the file does not open.
inline std::string file_contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string out;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<std::size_t>(in.gcount()));
    return out;
}

}  // namespace qnd::testing
