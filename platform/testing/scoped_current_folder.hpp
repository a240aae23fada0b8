#pragma once
// For tests of code that works in the current folder (the core writes its
// work files there): the current folder changed for as long as the object
// lives, and put back afterwards, also when an assertion ends the test early.
#include <filesystem>

namespace qnd::testing {

class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace qnd::testing
