/*
 * Names the user's key-medium lock for RunLock, taken once or retried within a wait, and shapes
 * key-file paths as the kit compares them.
 */
#include "platform/key_medium.hpp"

#include <system_error>

namespace qnd {

namespace {

// First the transmission's own; the name stays so that every build agrees.
constexpr std::string_view kLockName = "korvane32-meio-chave";

}  // namespace

std::filesystem::path key_medium_lock_path() { return run_lock_path(kLockName); }

RunLock try_take_key_medium_lock() { return RunLock::try_take(key_medium_lock_path()); }

RunLock take_key_medium_lock(std::chrono::milliseconds wait) { return RunLock::take_within(key_medium_lock_path(), wait); }

std::string canonical_key_file_path(std::string_view given) {
    if (given.empty() || given.size() >= kKeyFilePathRoom) return {};
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(given), ec);
    // A path ending in a separator, such as "keys/", has no filename and is refused.
    if (ec || !p.has_filename()) return {};
    // Only the folder is made canonical, so the file need not exist and its name keeps its case.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec) return {};
    std::string canonical = (folder / p.filename()).string();
    if (canonical.size() >= kKeyFilePathRoom) return {};
    return canonical;
}

}  // namespace qnd
