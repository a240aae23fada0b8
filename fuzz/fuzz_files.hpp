#pragma once
// What the fuzz targets over files share: a place of their own, in memory
// when there is /dev/shm (they spend their time on files), and the input
// written there.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_handle.hpp"

namespace qnd::fuzz {

// "/dev/shm/qnd_fuzz_<name>_<pid>" (under /tmp without /dev/shm): the stem
// of the target's files, or its folder.
inline std::string scratch_base(std::string_view name) {
    return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qnd_fuzz_" + std::string(name) +
           "_" + std::to_string(::getpid());
}

// The file at `path` becomes exactly `size` bytes of `data`; false when it
// cannot be written.
inline bool write_input(const std::string& path, const void* data, std::size_t size) {
    FileHandle f = open_file(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f.get()) == size;
    return close_checked(f) && written;
}

// A validator's run: the target's folder, whose "config" the code tables
// and profile files of the run go to (QND_WINDIR), and the declaration, its
// copy and the error report inside it. The folder goes when the run ends.
class ValidatorFolder {
public:
    explicit ValidatorFolder(std::string_view name) : folder_(scratch_base(name)) {
        std::filesystem::create_directories(folder_ / "config");
        ::setenv("QND_WINDIR", (folder_ / "config").c_str(), 1);
    }
    ~ValidatorFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ValidatorFolder(const ValidatorFolder&) = delete;
    ValidatorFolder& operator=(const ValidatorFolder&) = delete;

    [[nodiscard]] std::filesystem::path config() const { return folder_ / "config"; }
    [[nodiscard]] const std::string& declaration() const { return declaration_; }
    [[nodiscard]] const std::string& copy() const { return copy_; }
    [[nodiscard]] const std::string& report() const { return report_; }

    // Traps unless exactly one output stays, the copy when `copy_expected`
    // and the report otherwise; then removes both and the declaration.
    void check_one_output(bool copy_expected) const {
        std::error_code ec;
        const bool copy = std::filesystem::exists(copy_, ec), report = std::filesystem::exists(report_, ec);
        if (copy == report || copy != copy_expected) __builtin_trap();
        std::filesystem::remove(copy_, ec);
        std::filesystem::remove(report_, ec);
        std::filesystem::remove(declaration_, ec);
    }

private:
    std::filesystem::path folder_;
    std::string declaration_ = (folder_ / "11222333.DEC").string();
    std::string copy_ = (folder_ / "11222333.LMP").string();
    std::string report_ = (folder_ / "ERRO.TXT").string();
};

}  // namespace qnd::fuzz
