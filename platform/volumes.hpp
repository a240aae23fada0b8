#pragma once
// Drives (diskettes, CD-ROMs, fixed and network disks, which the client's
// drive list, the receipt rules and the compressor's volumes tell apart): a
// table of volumes built from the mount table, to which the configuration file "volumes.ini" in the configuration
// folder adds or overrides entries. A path's volume is the entry whose root is
// its longest prefix. Tests simulate diskettes and CD-ROMs with folders.
//
// volumes.ini: one section per label, e.g.
//   [A:]
//   Root=/tmp/diskette
//   Kind=diskette            ; fixed, removable, diskette, cdrom, remote
//   Capacity=1457664         ; bytes; free space is capacity - bytes used under Root
//   Present=1
//   ReadOnly=0
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd {

enum class VolumeKind { Fixed, Removable, Diskette, CdRom, Remote };

struct Volume {
    std::string label;              // "A:", or the mount point for mount-table entries
    std::filesystem::path root;
    VolumeKind kind = VolumeKind::Fixed;
    std::uint64_t capacity = 0;     // 0: take sizes from the file system
    bool present = true;
    bool read_only = false;
};

class VolumeTable {
public:
    // The mount table plus the configuration file's entries.
    static VolumeTable load();
    // Only the given entries (tests).
    static VolumeTable from(std::vector<Volume> volumes);

    void add(Volume v);  // replaces an entry with the same label or root
    const std::vector<Volume>& all() const { return volumes_; }

    // The volume holding `p` (longest root prefix), or nullptr.
    const Volume* find(const std::filesystem::path& p) const;
    const Volume* by_label(std::string_view label) const;  // regardless of case

    // Free bytes on the volume that holds `p`: statvfs, or for a volume with a
    // configured capacity, capacity minus the bytes of the files under its root.
    std::optional<std::uint64_t> free_bytes(const std::filesystem::path& p) const;
    std::optional<std::uint64_t> total_bytes(const std::filesystem::path& p) const;

private:
    std::vector<Volume> volumes_;
};

}  // namespace qnd
