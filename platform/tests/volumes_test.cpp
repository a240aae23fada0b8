/*
 * Tests VolumeTable, which matches a path to a volume by its longest whole-component prefix and
 * answers for the volume's kind, read-only state and space. Volumes come from three sources: a
 * list given to from(), a mount-table text parsed against a scratch sysfs-like tree, and a
 * settings file that load() reads from the folder named by QND_WINDIR. Each test uses its own
 * scratch folder, and ScopedEnv keeps QND_WINDIR set only for that test. Space comes from a
 * configured capacity less the bytes of the volume's files, or from statvfs when no capacity is
 * set.
 */
#include "platform/volumes.hpp"
#include "platform/tests/test_env.hpp"

#include <sys/statvfs.h>

#include <fstream>

namespace qnd::detail {
// Called directly here, so the mount-table parser can be tested against a fake block-device tree
// instead of the running system's.
std::vector<Volume> volumes_from_mount_table(std::string_view text, const std::filesystem::path& sys_class_block);
}

namespace {
namespace fs = std::filesystem;
using qnd::Volume;
using qnd::VolumeKind;
using qnd::VolumeTable;

// Creates the parent folders first; binary mode keeps the settings files' CRLF line ends byte for
// byte.
void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Only label, root and kind are set; every other Volume field keeps its default.
Volume vol(const char* label, const char* root, VolumeKind kind = VolumeKind::Fixed) {
    Volume v;
    v.label = label;
    v.root = root;
    v.kind = kind;
    return v;
}

// Matching is by whole path components: "/mnt/a/bc" falls to "/mnt/a", not "/mnt/a/b", and
// "/mnt/abc" falls to "/". The root "/mnt/a/b/" still matches without its trailing slash, and ".."
// and repeated slashes are resolved before matching, so "/mnt/a/../ab/f" lands on "/mnt/ab".
TEST(Volumes, LongestPrefixByPathComponents) {
    const VolumeTable t = VolumeTable::from({vol("/", "/"), vol("/mnt/a", "/mnt/a"), vol("/mnt/a/b", "/mnt/a/b/"),
                                             vol("/mnt/ab", "/mnt/ab")});
    struct { const char* path; const char* label; } cases[] = {
        {"/mnt/a/b/c.dec", "/mnt/a/b"}, {"/mnt/a/b", "/mnt/a/b"},  {"/mnt/a/bc", "/mnt/a"},
        {"/mnt/ab/x", "/mnt/ab"},       {"/mnt/abc", "/"},         {"/mnt/a", "/mnt/a"},
        {"/mnt/a/", "/mnt/a"},          {"/mnt/a/../ab/f", "/mnt/ab"}, {"/mnt//a///x", "/mnt/a"},
        {"/etc/passwd", "/"},
    };
    for (const auto& c : cases) {
        const Volume* v = t.find(c.path);
        ASSERT_NE(v, nullptr) << c.path;
        EXPECT_EQ(v->label, c.label) << c.path;
    }
    // With no "/" volume, a path that shares only characters with a root, and not a component,
    // finds nothing.
    EXPECT_EQ(VolumeTable::from({vol("/mnt/a", "/mnt/a")}).find("/mnt/ab"), nullptr);
}

// Labels compare without case, so "a:" replaces "A:". Roots compare without a trailing slash, so
// "E:" at "/x/d/" replaces "D:" at "/x/d" and takes its label with it, leaving two volumes.
TEST(Volumes, AddReplacesBySameLabelOrRoot) {
    VolumeTable t = VolumeTable::from({vol("A:", "/x/a"), vol("D:", "/x/d")});
    t.add(vol("a:", "/x/other", VolumeKind::Diskette));
    t.add(vol("E:", "/x/d/", VolumeKind::CdRom));
    ASSERT_EQ(t.all().size(), 2u);
    EXPECT_EQ(t.by_label("A:")->root, fs::path("/x/other"));
    EXPECT_EQ(t.by_label("e:")->kind, VolumeKind::CdRom);
    EXPECT_EQ(t.by_label("D:"), nullptr);
}

// The class/block entries are links into devices, and only the disks hold a removable flag.
// "/media/pen" on sdb1 is still expected to be Removable, so a partition takes the flag from the
// disk folder above it.
TEST(Volumes, MountTableKinds) {
    const fs::path sys = qnd::test::scratch_dir();
    // sdb is a removable disk with one partition; sda is fixed.
    put(sys / "devices" / "sdb" / "removable", "1\n");
    put(sys / "devices" / "sdb" / "sdb1" / "partition", "1\n");
    put(sys / "devices" / "sda" / "removable", "0\n");
    put(sys / "devices" / "sda" / "sda1" / "partition", "1\n");
    fs::create_directories(sys / "class" / "block");
    fs::create_directory_symlink("../../devices/sdb/sdb1", sys / "class" / "block" / "sdb1");
    fs::create_directory_symlink("../../devices/sdb", sys / "class" / "block" / "sdb");
    fs::create_directory_symlink("../../devices/sda/sda1", sys / "class" / "block" / "sda1");

    // "\040" is the octal escape for a space that mount tables use. iso9660 and udf are expected
    // as CdRom, and nfs4, cifs and fuse.sshfs as Remote. The "ro" option makes a volume read-only,
    // and tmpfs counts as Fixed.
    const std::string mounts =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "/dev/sr0 /media/cd\\040rom iso9660 ro,nosuid 0 0\n"
        "/dev/sr1 /media/dvd udf ro 0 0\n"
        "/dev/sdb1 /media/pen vfat rw,nosuid 0 0\n"
        "/dev/sdb /media/whole vfat rw 0 0\n"
        "server:/export /net/export nfs4 rw 0 0\n"
        "//srv/share /net/share cifs rw 0 0\n"
        "user@host: /net/ssh fuse.sshfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw,nosuid,nodev 0 0\n"
        "/dev/sda1 /ro-bind ext4 ro,errors=remount-ro 0 0\n"
        "broken-line\n";
    const auto vols = qnd::detail::volumes_from_mount_table(mounts, sys / "class" / "block");
    const VolumeTable t = VolumeTable::from(vols);
    struct { const char* path; VolumeKind kind; bool ro; } cases[] = {
        {"/home/x", VolumeKind::Fixed, false},        {"/media/cd rom/DECL.DEC", VolumeKind::CdRom, true},
        {"/media/dvd/a", VolumeKind::CdRom, true},    {"/media/pen/a", VolumeKind::Removable, false},
        {"/media/whole", VolumeKind::Removable, false}, {"/net/export/a", VolumeKind::Remote, false},
        {"/net/share/a", VolumeKind::Remote, false},  {"/net/ssh/a", VolumeKind::Remote, false},
        {"/tmp/a", VolumeKind::Fixed, false},         {"/ro-bind/a", VolumeKind::Fixed, true},
    };
    for (const auto& c : cases) {
        const Volume* v = t.find(c.path);
        ASSERT_NE(v, nullptr) << c.path;
        EXPECT_EQ(v->kind, c.kind) << c.path;
        EXPECT_EQ(v->read_only, c.ro) << c.path;
    }
    // The label is the unescaped mount point.
    EXPECT_EQ(t.find("/media/cd rom/x")->label, "/media/cd rom");
    // There are twelve lines, and only "broken-line", which has too few fields, yields no volume;
    // proc is kept.
    EXPECT_EQ(vols.size(), 11u);
}

// The settings use CRLF and open with a ';' note. A: has a capacity, D: has a root with a trailing
// slash and is read-only, B: is not present, Z: has a relative root, and "/" names a mount point.
// Only the A: and D: folders are created.
class ConfiguredVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qnd::test::scratch_dir();
        put(dir_ / "cfg" / "Volumes.INI",
            "; simulated drives\r\n"
            "[A:]\r\nRoot=" + (dir_ / "diskette").string() + "\r\nKind=diskette\r\nCapacity=1457664\r\n"
            "[D:]\r\nRoot=" + (dir_ / "cdrom").string() + "/\r\nKind=CDROM\r\nReadOnly=1\r\n"
            "[B:]\r\nRoot=" + (dir_ / "diskette-b").string() + "\r\nKind=diskette\r\nCapacity=1457664\r\nPresent=0\r\n"
            "[Z:]\r\nRoot=relative/folder\r\n"
            "[/]\r\nKind=remote\r\n");
        fs::create_directories(dir_ / "diskette");
        fs::create_directories(dir_ / "cdrom");
    }
    fs::path dir_;
};

TEST_F(ConfiguredVolumes, DisketteFolderWithCapacity) {
    // load() finds Volumes.INI through QND_WINDIR, and by_label matches "a:" to the "[A:]"
    // section.
    qnd::test::ScopedEnv windir("QND_WINDIR", (dir_ / "cfg").string());
    const VolumeTable t = VolumeTable::load();
    const Volume* a = t.by_label("a:");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, VolumeKind::Diskette);
    EXPECT_EQ(a->capacity, 1457664u);
    EXPECT_TRUE(a->present);
    EXPECT_FALSE(a->read_only);
    EXPECT_EQ(t.find(dir_ / "diskette" / "DECL.DEC"), a);

    // With the folder empty, all of the capacity is free.
    EXPECT_EQ(t.free_bytes(dir_ / "diskette" / "DECL.DEC"), 1457664u);
    put(dir_ / "diskette" / "DECL.DEC", std::string(1000, 'x'));
    put(dir_ / "diskette" / "sub" / "REC.REC", std::string(24, 'y'));
    // The files total 1000 + 24 = 1024 bytes, and files in subfolders count too.
    EXPECT_EQ(t.free_bytes(dir_ / "diskette"), 1457664u - 1024u);
    EXPECT_EQ(t.total_bytes(dir_ / "diskette"), 1457664u);
    // A link out of the diskette does not count against it.
    fs::create_symlink("/etc/passwd", dir_ / "diskette" / "link");
    EXPECT_EQ(t.free_bytes(dir_ / "diskette"), 1457664u - 1024u);
    // Fuller than its capacity: no space, never a wrapped-around figure.
    put(dir_ / "diskette" / "BIG.DAT", std::string(1457664, 'z'));
    // The file "x" does not exist, so it is measured by the volume that holds it.
    EXPECT_EQ(t.free_bytes(dir_ / "diskette" / "x"), 0u);

    const Volume* b = t.by_label("B:");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->present);
    // A volume that is not present has no space figures, even though its folder was never made.
    EXPECT_EQ(t.free_bytes(dir_ / "diskette-b" / "x"), std::nullopt);
    EXPECT_EQ(t.total_bytes(dir_ / "diskette-b"), std::nullopt);
}

TEST_F(ConfiguredVolumes, CdRomAndOverrides) {
    qnd::test::ScopedEnv windir("QND_WINDIR", (dir_ / "cfg").string());
    const VolumeTable t = VolumeTable::load();
    const Volume* d = t.find(dir_ / "cdrom" / "DECLARA" / "X.DEC");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->label, "D:");
    EXPECT_EQ(d->kind, VolumeKind::CdRom);
    EXPECT_TRUE(d->read_only);
    // The configured trailing slash is gone from the root.
    EXPECT_EQ(d->root, dir_ / "cdrom");
    // A relative root is no root at all.
    EXPECT_EQ(t.by_label("Z:"), nullptr);
    // A section named after a mount point overrides it in place.
    const Volume* root = t.by_label("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, VolumeKind::Remote);
    // The section changes the mount point's kind but keeps its root.
    EXPECT_EQ(root->root, fs::path("/"));
}

// The settings annotated the way the example in volumes.hpp and docs/platform.md
// shows them: a note after ';' on the same line.
TEST(Volumes, SettingsWithANoteAfterThem) {
    // Each value is expected to end before ';', blanks included. The file name is in lower case
    // here, and load() is expected to read it the same way.
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "cfg" / "volumes.ini",
        "[A:]\r\nRoot=" + (dir / "diskette").string() +
            "\r\nKind=diskette            ; fixed, removable, diskette, cdrom, remote\r\n"
            "Capacity=1457664         ; bytes\r\nPresent=0 ; taken out\r\nReadOnly=0   ; writable\r\n");
    qnd::test::ScopedEnv windir("QND_WINDIR", (dir / "cfg").string());
    const VolumeTable t = VolumeTable::load();
    const Volume* a = t.by_label("A:");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, VolumeKind::Diskette);
    EXPECT_EQ(a->capacity, 1457664u);
    EXPECT_FALSE(a->present);
    EXPECT_FALSE(a->read_only);
}

// A root named through a link holds the folder's paths in either spelling.
TEST(Volumes, RootNamedThroughALink) {
    const fs::path dir = qnd::test::scratch_dir();
    fs::create_directories(dir / "media" / "diskette");
    // The root is written through the link, while the second path spells the real folder.
    fs::create_directory_symlink(dir / "media", dir / "link");
    put(dir / "cfg" / "volumes.ini",
        "[A:]\r\nRoot=" + (dir / "link" / "diskette").string() + "\r\nKind=diskette\r\n");
    qnd::test::ScopedEnv windir("QND_WINDIR", (dir / "cfg").string());
    const VolumeTable t = VolumeTable::load();
    for (const fs::path& p : {dir / "link" / "diskette" / "DECL.DEC", dir / "media" / "diskette" / "DECL.DEC"}) {
        const Volume* v = t.find(p);
        ASSERT_NE(v, nullptr) << p;
        EXPECT_EQ(v->label, "A:") << p;
    }
}

// The cfg folder is never created, so the table holds only what the mount table gives.
TEST(Volumes, FreeSpaceFromTheFileSystem) {
    const fs::path dir = qnd::test::scratch_dir();
    qnd::test::ScopedEnv windir("QND_WINDIR", (dir / "cfg").string());
    const VolumeTable t = VolumeTable::load();
    ASSERT_NE(t.find(dir), nullptr);  // the mount table holds at least "/"
    struct statvfs st {};
    ASSERT_EQ(statvfs(dir.c_str(), &st), 0);
    // Total size is blocks times fragment size, as statvfs reports them.
    const std::uint64_t total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    // A file that does not exist yet is measured by its folder.
    const auto free_space = t.free_bytes(dir / "not-yet" / "DECL.DEC");
    ASSERT_TRUE(free_space.has_value());
    // Free space can change between two calls, so only its bound against the total is checked.
    EXPECT_LE(*free_space, total);
    EXPECT_EQ(t.total_bytes(dir / "not-yet" / "DECL.DEC"), total);
    // With no table at all the file system still answers.
    EXPECT_EQ(VolumeTable::from({}).total_bytes(dir), total);
}

}  // namespace
