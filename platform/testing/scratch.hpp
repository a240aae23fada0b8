#pragma once
// Scratch folders of a test program. Under CTest every program has a private
// folder of its own under QND_TEST_TMP (private_environment.cpp; removed when
// the program ends); run by hand, a fresh temporary folder stands in. Two
// copies of a program, or two programs, never share a scratch folder, so
// runs side by side cannot meet.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace qnd::testing {

inline const std::filesystem::path& scratch_root() {
    static const std::filesystem::path kRoot = [] {
        if (const char* own = std::getenv("QND_TEST_PRIVATE_ROOT"); own != nullptr && *own != '\0')
            return std::filesystem::path(own) / "scratch";
        std::string templ = (std::filesystem::temp_directory_path() / "qnd-scratch-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) return std::filesystem::temp_directory_path() / "qnd-scratch";
        return std::filesystem::path(templ);
    }();
    return kRoot;
}

// An empty folder `name` (a relative path) of this program's scratch root,
// made anew.
inline std::filesystem::path scratch_folder(std::string_view name) {
    const std::filesystem::path dir = scratch_root() / std::string(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// "Suite.Name" of the running test, one path segment ('/' of a parameterised
// test's name as '_'); "scratch" outside a test.
inline std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// The same, named after the running test.
inline std::filesystem::path scratch_folder() { return scratch_folder(test_name()); }

}  // namespace qnd::testing
