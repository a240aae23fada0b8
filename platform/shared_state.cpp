/*
 * Finds the user's shared-state folder by trying places in order, and keeps what stood at each
 * place that failed. judge makes a missing place 0700, along with its parents below a given root.
 * It then accepts the place only as a real folder owned by the caller's uid with no group or other
 * permission bits. find_shared_state_folder tries the /dev/shm place first, then the home cache
 * and /run/user places, and gathers every refusal. describe and describe_refusals turn those
 * refusals into English sentences.
 */
#include "platform/shared_state.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/user_database.hpp"

namespace fs = std::filesystem;

namespace qnd {

namespace {

// The folders between `root` (which must already be a folder) and `folder`,
// made 0700 where missing; `folder` itself is left to the caller.
int make_parents(const fs::path& root, const fs::path& folder) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    fs::path at = root;
    // With root /home/u and folder /home/u/.cache/quendaloft/state-1000-h, rest is
    // .cache/quendaloft, made part by part in that order. When the folder's parent is the root
    // itself, rest is "." and nothing is made.
    const fs::path rest = folder.parent_path().lexically_relative(root);
    for (const fs::path& part : rest) {
        if (part == ".") continue;
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// Whether `place` serves; what stands there when it does not.
bool judge(const detail::StatePlace& place, StatePlaceRefused& refused) {
    // The refusal starts as CannotMake for this place, so each early return that sets only `error`
    // reads as "cannot be made".
    refused = StatePlaceRefused{place.folder};
    struct stat st {};
    // lstat rather than stat, so a symbolic link standing at the place is judged as a link and
    // never followed.
    if (::lstat(place.folder.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            refused.error = errno;
            return false;
        }
        if (!place.existing_root.empty()) {
            if (const int err = make_parents(place.existing_root, place.folder)) {
                refused.error = err;
                return false;
            }
        }
        // EEXIST is accepted because another process may make the place between the lstat and this
        // mkdir; the second lstat then judges whatever stands there.
        if (::mkdir(place.folder.c_str(), 0700) != 0 && errno != EEXIST) {
            refused.error = errno;
            return false;
        }
        if (::lstat(place.folder.c_str(), &st) != 0) {
            refused.error = errno;
            return false;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        refused.problem = StatePlaceProblem::Link;
    } else if (S_ISREG(st.st_mode)) {
        refused.problem = StatePlaceProblem::File;
    } else if (S_ISFIFO(st.st_mode)) {
        refused.problem = StatePlaceProblem::Fifo;
    } else if (!S_ISDIR(st.st_mode)) {
        refused.problem = StatePlaceProblem::OtherKind;
    } else if (st.st_uid != ::getuid()) {
        refused.problem = StatePlaceProblem::OtherUsersFolder;
        refused.owner = st.st_uid;
    } else if ((st.st_mode & 077) != 0) {
        refused.problem = StatePlaceProblem::OpenFolder;
        refused.mode = st.st_mode & 07777;
    } else {
        return true;
    }
    return false;
}

std::string error_text(int err) {
    std::array<char, 256> buffer{};
    // The GNU strerror_r: its answer may or may not be the buffer.
    return ::strerror_r(err, buffer.data(), buffer.size());
}

}  // namespace

namespace detail {

SharedStateFolder shared_state_folder_among(const std::vector<StatePlace>& places) {
    SharedStateFolder found;
    for (const StatePlace& place : places) {
        StatePlaceRefused refused;
        if (judge(place, refused)) {
            found.folder = place.folder;
            return found;
        }
        found.refused.push_back(refused);
    }
    return found;
}

}  // namespace detail

SharedStateFolder find_shared_state_folder() {
    const std::string user = std::to_string(::getuid());
    // Where shm_open makes the sections' segments on Linux.
    SharedStateFolder found = detail::shared_state_folder_among({{fs::path("/dev/shm") / ("quendaloft-" + user), {}}});
    if (found.found()) return found;
    std::vector<detail::StatePlace> rest;
    if (const std::optional<fs::path> home = user_home_from_database()) {
        rest.push_back({*home / ".cache" / "quendaloft" / ("state-" + user + "-" + machine_name()), *home});
    } else {
        // With no home in the user database, a CannotMake refusal with ENOENT is still recorded,
        // so the message names the home place.
        found.refused.push_back({fs::path("~" + user) / ".cache" / "quendaloft", StatePlaceProblem::CannotMake, 0, 0,
                                 ENOENT});
    }
    const fs::path run = fs::path("/run/user") / user;
    rest.push_back({run / "quendaloft", run});
    // Refusals are appended after the first place's, which keeps them in trial order; folder stays
    // empty when no later place serves either.
    SharedStateFolder later = detail::shared_state_folder_among(rest);
    found.folder = later.folder;
    found.refused.insert(found.refused.end(), later.refused.begin(), later.refused.end());
    return found;
}

std::string describe(const StatePlaceRefused& refused) {
    const std::string place = refused.place.string();
    switch (refused.problem) {
    case StatePlaceProblem::CannotMake: return place + " cannot be made (" + error_text(refused.error) + ")";
    case StatePlaceProblem::Link: return place + " is a symbolic link";
    case StatePlaceProblem::File: return place + " is a file";
    case StatePlaceProblem::Fifo: return place + " is a named pipe (FIFO)";
    case StatePlaceProblem::OtherKind: return place + " is a socket or a device";
    case StatePlaceProblem::OtherUsersFolder:
        return place + " is a folder of another user (uid " + std::to_string(refused.owner) + ")";
    case StatePlaceProblem::OpenFolder: {
        std::array<char, 8> mode{};
        std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(refused.mode));
        return place + " is open to other users (mode " + mode.data() + ")";
    }
    }
    // Reached only for a problem value outside the enum.
    return place;
}

std::string describe_refusals(const SharedStateFolder& found) {
    std::string text;
    for (const StatePlaceRefused& r : found.refused) {
        if (!text.empty()) text += "; ";
        text += describe(r);
    }
    return text;
}

}  // namespace qnd
