/*
 * Builds a table of volumes from the kernel's mount table and from volumes.ini, then answers which
 * volume holds a path and how much room it has. load sorts each mount into CD-ROM, remote,
 * removable (from sysfs flags) or fixed, then lets each ini section add a volume or override one.
 * add normalises every root and replaces an entry that has the same label or root. find picks the
 * volume whose root is the longest component prefix of a path, either as written or after
 * resolving links. free_bytes and total_bytes use a configured capacity when one is set, else
 * statvfs.
 */
#include "platform/volumes.hpp"

#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/read_file.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qnd {
namespace fs = std::filesystem;

namespace {

// Thousands of mounts fit many times over.
constexpr std::size_t kLargestMountTable = std::size_t{16} << 20;

// Roots and looked-up paths are compared component by component in their
// lexical normal form, without a trailing separator.
fs::path normal_form(const fs::path& p) {
    std::error_code ec;
    // A relative path is made absolute against the current folder; if that fails, the path is used
    // as given.
    fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec) abs = p;
    fs::path n = abs.lexically_normal();
    // Drops a trailing separator: "/mnt/usb/" keeps an empty filename after normalising, and
    // parent_path gives "/mnt/usb". "/" has no relative path and stays.
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// The number of components of `root` when it is a prefix of `p`, else -1.
int prefix_depth(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    int depth = 0;
    // Running off the end of p first means root is longer, so it is no prefix. Root "/mnt" against
    // "/mnt/usb/x" matches "/" and "mnt", giving depth 2.
    for (; r != root.end(); ++r, ++q, ++depth) {
        if (q == p.end() || *r != *q) return -1;
    }
    return depth;
}

std::string read_first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Mount-table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescape_mount_field(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs three more characters, and a first digit of 0-3 keeps the value within a
        // byte: "\040" gives a blank.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool has_option(std::string_view options, std::string_view wanted) {
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        // For the last option find gives npos, and substr takes the rest. Options match whole, so
        // "ro" never matches "errors=remount-ro".
        if (options.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

// A partition's block device carries no "removable" flag of its own; its
// disk, the parent in sysfs, does.
bool is_removable_device(std::string_view device, const fs::path& sys_class_block) {
    constexpr std::string_view kDev = "/dev/";
    // Only a plain name directly under /dev/ is looked up; "/dev/mapper/x" returns false.
    if (device.substr(0, kDev.size()) != kDev) return false;
    const std::string name(device.substr(kDev.size()));
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const fs::path entry = sys_class_block / name;
    std::error_code ec;
    // A whole disk has its own flag. A partition's entry resolves to a folder inside its disk's
    // folder, which holds the flag.
    if (fs::exists(entry / "removable", ec)) return read_first_line(entry / "removable") == "1";
    const fs::path real = fs::canonical(entry, ec);
    if (ec) return false;
    const fs::path parent_flag = real.parent_path() / "removable";
    return fs::exists(parent_flag, ec) && read_first_line(parent_flag) == "1";
}

VolumeKind kind_of_fs(std::string_view fstype) {
    // Anything not a CD or a listed network type is fixed; the mount parser may still make it
    // removable.
    if (fstype == "iso9660" || fstype == "udf") return VolumeKind::CdRom;
    for (std::string_view remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs"})
        if (fstype == remote) return VolumeKind::Remote;
    return VolumeKind::Fixed;
}

std::optional<VolumeKind> kind_from_text(std::string_view s) {
    if (paths::iequals(s, "fixed")) return VolumeKind::Fixed;
    if (paths::iequals(s, "removable")) return VolumeKind::Removable;
    if (paths::iequals(s, "diskette")) return VolumeKind::Diskette;
    if (paths::iequals(s, "cdrom") || paths::iequals(s, "cd-rom")) return VolumeKind::CdRom;
    if (paths::iequals(s, "remote")) return VolumeKind::Remote;
    return std::nullopt;
}

std::optional<std::uint64_t> to_u64(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    std::uint64_t v = 0;
    const char* end = s->data() + s->size();
    // Leading digits are taken and anything after them is ignored. No digits, or a value too large
    // for 64 bits, gives nothing.
    const auto [ptr, ec] = std::from_chars(s->data(), end, v);
    if (ec != std::errc() || ptr == s->data()) return std::nullopt;
    return v;
}

std::optional<bool> to_flag(const std::optional<std::string>& s) {
    if (!s || s->empty()) return std::nullopt;
    // An empty setting leaves the flag unset; any text but "0" turns it on.
    return *s != "0";
}

// volumes.ini is our own file, and its example notes a setting after a ';'
// on the same line: a setting ends there. Root is read whole, since a folder
// name may hold a ';'.
std::optional<std::string> setting(const fs::path& config, const std::string& label, std::string_view key) {
    std::optional<std::string> v = profile::get(config, label, key);
    if (v) {
        // Without the min, erase at npos would throw when there is no ';'.
        v->erase(std::min(v->find(';'), v->size()));
        while (!v->empty() && (v->back() == ' ' || v->back() == '\t')) v->pop_back();
    }
    return v;
}

// The deepest folder of `p` that exists, not above `root`.
fs::path existing_ancestor(fs::path p, const fs::path& root) {
    std::error_code ec;
    while (!fs::exists(p, ec) && p.has_relative_path() && p != root) p = p.parent_path();
    return p;
}

std::uint64_t bytes_under(const fs::path& root) {
    std::uint64_t used = 0;
    std::error_code ec;
    // Folders that deny access are skipped. Any other error ends the walk with the bytes counted
    // so far.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // A link to a file counts as a regular file, so the link test keeps its target's size out.
        if (it->is_regular_file(fec) && !it->is_symlink(fec)) {
            const std::uintmax_t size = it->file_size(fec);
            if (!fec) used += size;
        }
    }
    return used;
}

}  // namespace

namespace detail {

std::vector<Volume> volumes_from_mount_table(std::string_view text, const fs::path& sys_class_block) {
    std::vector<Volume> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, fstype, options;
        // Fields split on whitespace, so escaped blanks are decoded only after splitting. Lines
        // with fewer than four fields are skipped.
        if (!(fields >> device >> mount_point >> fstype >> options)) continue;
        Volume v;
        v.root = unescape_mount_field(mount_point);
        if (!v.root.is_absolute()) continue;
        v.label = v.root.string();
        v.kind = kind_of_fs(fstype);
        // Only mounts that kind_of_fs left fixed reach sysfs, so CD and network mounts keep their
        // kind.
        if (v.kind == VolumeKind::Fixed && is_removable_device(unescape_mount_field(device), sys_class_block))
            v.kind = VolumeKind::Removable;
        v.read_only = has_option(options, "ro");
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace detail

VolumeTable VolumeTable::load() {
    VolumeTable table;
    const ReadResult mounts = read_regular_file("/proc/self/mounts", kLargestMountTable);
    // Mounts go in first, labelled by their mount point, so an ini section named like a mount
    // point can override that mount.
    for (Volume& v : detail::volumes_from_mount_table(mounts.bytes, "/sys/class/block")) table.add(std::move(v));

    // Each section names a volume: a new one with its Root, or, without a
    // Root, one already in the table whose settings it overrides.
    const fs::path config = profile::config_file("volumes.ini");
    for (const std::string& label : profile::sections(config)) {
        const std::optional<std::string> root = profile::get(config, label, "Root");
        Volume v;
        // A section with a Root replaces any volume of its label but keeps that volume's kind and
        // read-only flag. A relative Root skips the section.
        if (root && !root->empty()) {
            if (!fs::path(*root).is_absolute()) continue;
            // Kept in its real form: a lookup compares a path's real form
            // too, so a root named through a link holds both spellings.
            std::error_code ec;
            v.root = fs::weakly_canonical(fs::path(*root), ec);
            if (ec) v.root = *root;
            if (const Volume* existing = table.by_label(label)) {
                v.kind = existing->kind;
                v.read_only = existing->read_only;
            }
        } else if (const Volume* existing = table.by_label(label)) {
            v = *existing;
        } else {
            continue;
        }
        v.label = label;
        // Kind text that is not recognised leaves the kind as it was.
        if (const std::optional<std::string> kind = setting(config, label, "Kind"))
            if (const std::optional<VolumeKind> k = kind_from_text(*kind)) v.kind = *k;
        if (const std::optional<std::uint64_t> cap = to_u64(setting(config, label, "Capacity"))) v.capacity = *cap;
        if (const std::optional<bool> present = to_flag(setting(config, label, "Present"))) v.present = *present;
        if (const std::optional<bool> ro = to_flag(setting(config, label, "ReadOnly"))) v.read_only = *ro;
        // add matches by label or root and overwrites, so the section's volume wins over the mount
        // it names.
        table.add(std::move(v));
    }
    return table;
}

VolumeTable VolumeTable::from(std::vector<Volume> volumes) {
    VolumeTable table;
    for (Volume& v : volumes) table.add(std::move(v));
    return table;
}

void VolumeTable::add(Volume v) {
    // Every root is stored in normal form, so the root comparison below and find's component match
    // see one spelling.
    v.root = normal_form(v.root);
    for (Volume& existing : volumes_) {
        // Labels compare ignoring case, roots exactly. The first match is replaced whole, so a
        // later add wins.
        if (paths::iequals(existing.label, v.label) || existing.root == v.root) {
            existing = std::move(v);
            return;
        }
    }
    volumes_.push_back(std::move(v));
}

const Volume* VolumeTable::find(const fs::path& p) const {
    const fs::path lexical = normal_form(p);
    std::error_code ec;
    // If resolving fails, ec stays set, and only the lexical form is matched.
    const fs::path real = fs::weakly_canonical(lexical, ec);
    const Volume* best = nullptr;
    int best_depth = -1;
    for (const Volume& v : volumes_) {
        int depth = prefix_depth(v.root, lexical);
        // The deeper match counts, so a path reached through a link can still match a root by its
        // real form.
        if (!ec) depth = std::max(depth, prefix_depth(v.root, real));
        // A strict comparison keeps the first volume among equal depths. With no prefix at all,
        // best_depth stays -1 and nullptr returns.
        if (depth > best_depth) {
            best = &v;
            best_depth = depth;
        }
    }
    return best;
}

const Volume* VolumeTable::by_label(std::string_view label) const {
    for (const Volume& v : volumes_)
        if (paths::iequals(v.label, label)) return &v;
    return nullptr;
}

std::optional<std::uint64_t> VolumeTable::free_bytes(const fs::path& p) const {
    const Volume* v = find(p);
    // A volume marked absent reports nothing rather than the space of the folder beneath it.
    if (v != nullptr && !v->present) return std::nullopt;
    if (v != nullptr && v->capacity > 0) {
        // Free space is the capacity less the sizes of the files under the root, never below zero:
        // capacity 1000 with 1200 used gives 0.
        const std::uint64_t used = bytes_under(v->root);
        return used < v->capacity ? v->capacity - used : 0;
    }
    // Without a volume the climb stops at "/". statvfs on the deepest existing folder lets a path
    // not yet created report the space where it would go.
    const fs::path where = existing_ancestor(normal_form(p), v != nullptr ? v->root : fs::path("/"));
    struct statvfs st {};
    if (statvfs(where.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<std::uint64_t> VolumeTable::total_bytes(const fs::path& p) const {
    const Volume* v = find(p);
    if (v != nullptr && !v->present) return std::nullopt;
    if (v != nullptr && v->capacity > 0) return v->capacity;
    const fs::path where = existing_ancestor(normal_form(p), v != nullptr ? v->root : fs::path("/"));
    struct statvfs st {};
    if (statvfs(where.c_str(), &st) != 0) return std::nullopt;
    // f_blocks times f_frsize is the whole filesystem's size, found on the same deepest existing
    // folder as free_bytes uses.
    return static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
}

}  // namespace qnd
