/*
 * Reads the real user's home folder through getpwuid_r into a local buffer, growing it as needed,
 * and reads the host name through gethostname.
 */
#include "platform/user_database.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace qnd {

std::optional<std::filesystem::path> user_home_from_database() {
    // getpwuid's answer lives in storage shared by the whole process.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
        // ERANGE doubles the buffer up to 1 MiB. Past that size, ERANGE falls through to the
        // failure return.
        if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == EINTR) continue;
        // A missing entry, or a home that is not absolute, counts as no home.
        if (rc != 0 || result == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') return std::nullopt;
        return std::filesystem::path(entry.pw_dir);
    }
}

std::string machine_name() {
    std::array<char, 256> host{};
    // One byte is kept back, so the zero-filled array stays terminated even when the name fills
    // the space given.
    if (::gethostname(host.data(), host.size() - 1) != 0 || host[0] == '\0') return "local";
    return host.data();
}

}  // namespace qnd
