// Profile files are read from folders the user and other programs write to:
// any bytes must read without harm, and a write must read back as written.
#include "platform/profile.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& scratch_file() {
    // mkdtemp gives a fresh folder once per process; without it there is nowhere to write, so the
    // process aborts.
    static const std::filesystem::path kFile = [] {
        char templ[] = "/tmp/qnd-profile-fuzz-XXXXXX";
        const char* dir = mkdtemp(templ);
        if (dir == nullptr) abort();
        return std::filesystem::path(dir) / "fuzz.ini";
    }();
    return kFile;
}

// Checks only when write_string reports success; then get must return exactly the value written,
// or the run aborts.
void check_reads_back(const std::filesystem::path& file, const std::string& section, const std::string& key,
                      const std::string& value) {
    if (!qnd::profile::write_string(file, section, key, value)) return;
    const std::optional<std::string> back = qnd::profile::get(file, section, key);
    if (!back || *back != value) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = scratch_file();
    {
        // trunc replaces the whole file with this run's input, and the block closes the stream
        // before any read.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<std::string> names = qnd::profile::sections(file);
    char buf[16];
    // At most 8 sections are probed, each through a 16-byte buffer with a default.
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        (void)qnd::profile::get_string(file, names[i], "Path", "dflt", buf, sizeof buf);
        (void)qnd::profile::get_int(file, names[i], "Volumes", -1);
    }
    // One write goes into a section the input itself holds, the next into a fixed section that may
    // be absent, so both the existing and the new section paths run.
    if (!names.empty()) check_reads_back(file, names.front(), "Origem", "B");
    check_reads_back(file, "Qnd-lft", "CodOrigem", "12345678");
    return 0;
}
