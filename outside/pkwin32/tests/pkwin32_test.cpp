// The compression library stand-in, through its C interface, as the sealing
// code and the sealed-file library use it.
#include "outside/pkwin32/pkwin32.h"
#include "platform/testing/scratch.hpp"

#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Every scratch file lives in one folder, made on the first call and reused after, so a name such
// as "damaged.pk" is overwritten each time it is reused.
fs::path scratch(const std::string& name) {
    static const fs::path kDir = qnd::testing::scratch_folder("pkwin32");
    return kDir / name;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, which the
// damage cases rely on only through decompress.
Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Append mode puts the text after the archive's last byte and leaves the entry's own bytes as they
// were.
void append(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << text;
}

// Compresses `data` into one entry, in blocks of 2,048 bytes as the core does.
void compress(const fs::path& archive, const std::string& entry, const Bytes& data) {
    // ASSERT inside this void helper returns only from compress, so the calling test goes on and
    // its later checks fail instead.
    ASSERT_EQ(_init_pkc(archive.c_str()), 0);
    ASSERT_EQ(_hdr_pkc(entry.c_str()), 0);
    // For 300,000 bytes this makes 146 calls of 2,048 and a last one of 992; for empty data the
    // loop never runs and only the header and flush are written.
    for (std::size_t at = 0; at < data.size(); at += 2048) {
        const std::size_t n = std::min<std::size_t>(2048, data.size() - at);
        ASSERT_EQ(_do_pkc(data.data() + at, static_cast<unsigned>(n)), 0);
    }
    ASSERT_EQ(_fls_pkc(), 0);
    ASSERT_EQ(_end_pkc(), 0);
}

// The two ways the decompressed bytes come out: one call per byte through
// _do_pkd, or blocks through qnd_do_pkd_blocks. The cases below run both.
enum class Delivery { ByteCallback, Blocks };

// Shared by both deliveries: the byte callback appends to it directly, and the block path reaches
// it through its context pointer.
Bytes g_received;
// When the received count reaches this value, the callback calls _end_pkd from inside the
// delivery.
std::size_t g_stop_after = 0;  // 0: never stops
std::size_t g_last_block = 0;  // bytes of the last block received

void collect(int byte) {
    g_received.push_back(static_cast<unsigned char>(byte));
    if (g_received.size() == g_stop_after) _end_pkd();
}

void collect_block(const unsigned char* bytes, unsigned length, void* context) {
    auto* received = static_cast<Bytes*>(context);
    // Decided before the insert changes the size: with a stop at 5,000, a block of 2,048 arriving
    // after 4,096 bytes holds the stopping byte, since 5,000 > 4,096 and 5,000 <= 6,144.
    const bool stop_in_this_block = g_stop_after > received->size() && g_stop_after <= received->size() + length;
    received->insert(received->end(), bytes, bytes + length);
    g_last_block = length;
    if (stop_in_this_block) _end_pkd();
}

// Decompresses the first entry; returns the delivery's result.
int decompress(const fs::path& archive, Delivery delivery = Delivery::ByteCallback) {
    // The codes -100 to -102 mark failures before or after delivery, so a result of -1 can only
    // come from _do_pkd or qnd_do_pkd_blocks.
    g_received.clear();
    g_last_block = 0;
    if (_init_pkd(archive.c_str()) != 0) return -100;
    const std::string name = _get_fn_pkd();
    // The entry is selected by the name the archive reports, so this works whatever name compress
    // stored.
    if (name.empty() || _hdr_pkd(name.c_str(), 1) != 0) {
        _end_pkd();
        return -101;
    }
    const int r = delivery == Delivery::ByteCallback ? _do_pkd(collect) : qnd_do_pkd_blocks(collect_block, &g_received);
    // Flush only after a successful delivery; _end_pkd is called either way, and with no session
    // left it still returns 0, as CallsOutOfOrderFail checks.
    if (r == 0 && _fls_pkd() != 0) return -102;
    _end_pkd();
    return r;
}

class EitherDelivery : public ::testing::TestWithParam<Delivery> {
protected:
    // Reset before and after, so a stop point set by one case never cuts short the next one.
    void SetUp() override { g_stop_after = 0; }
    void TearDown() override { g_stop_after = 0; }
    // Hides the free function of the same name; the global qualifier reaches it with the
    // instance's delivery.
    int decompress(const fs::path& archive) { return ::decompress(archive, GetParam()); }
};

std::string delivery_name(const ::testing::TestParamInfo<Delivery>& info) {
    return info.param == Delivery::ByteCallback ? "bytes" : "blocks";
}

// Little-endian 32-bit read; the top byte is widened first because a byte promoted to int and
// shifted by 24 can overflow when its high bit is set.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST_P(EitherDelivery, DeliversExactlyWhatWasCompressedAndNamesTheEntry) {
    const auto archive = scratch("round.pk");
    const Bytes data = qnd::codec::testing::text_bytes(300000, 21);
    compress(archive, "/tmp/decl/EXEMPLO.DEC", data);

    const Bytes file = slurp(archive);
    // Offset 48 holds the uncompressed length, here 300,000.
    EXPECT_EQ(u32_at(file, 48), data.size());

    ASSERT_EQ(_init_pkd(archive.c_str()), 0);
    EXPECT_STREQ(_get_fn_pkd(), "/tmp/decl/EXEMPLO.DEC");
    // Selecting a name the archive does not hold fails, and the session still has to be ended.
    EXPECT_EQ(_hdr_pkd("OTHER", 1), -1);
    EXPECT_EQ(_end_pkd(), 0);

    EXPECT_EQ(decompress(archive), 0);
    EXPECT_TRUE(g_received == data);
}

TEST(Pkwin32, TheEntryIsAnImplodeStreamStormLibReads) {
    const auto archive = scratch("storm.pk");
    const Bytes data = qnd::codec::testing::random_bytes(20000, 3);
    compress(archive, "E.TMP", data);
    const Bytes file = slurp(archive);
    // Skips the 64-byte header and the 5-byte name "E.TMP", so the imploded stream starts at
    // offset 69.
    const Bytes stream(file.begin() + 64 + 5, file.end());
    Bytes out;
    EXPECT_EQ(qnd::codec::testing::storm_explode(stream, out), 0u);
    EXPECT_TRUE(out == data);
}

TEST_P(EitherDelivery, FindsTheEntryWithATailAppendedAfterTheArchive) {
    const auto archive = scratch("tail.pk");
    const Bytes data = qnd::codec::testing::text_bytes(5000, 4);
    compress(archive, "TAIL.TMP", data);
    // 306 extra bytes after the archive must not stop the entry from being found or read.
    append(archive, std::string(300, 'Z') + "rodape");
    EXPECT_EQ(decompress(archive), 0);
    EXPECT_TRUE(g_received == data);
}

TEST_P(EitherDelivery, EndCalledFromTheCallbackStopsTheDelivery) {
    const auto archive = scratch("stop.pk");
    const Bytes data = qnd::codec::testing::text_bytes(200000, 5);
    compress(archive, "STOP.TMP", data);
    g_stop_after = 5000;
    // Ending from the callback makes the delivery return -1; the byte path stops at exactly 5,000,
    // the block path keeps the whole block that held byte 5,000.
    EXPECT_EQ(decompress(archive), -1);
    // Nothing after the byte, or the block, that ended it.
    if (GetParam() == Delivery::ByteCallback) {
        EXPECT_EQ(g_received.size(), 5000u);
    } else {
        EXPECT_GE(g_received.size(), 5000u);
        EXPECT_LT(g_received.size() - g_last_block, 5000u) << "the last block holds the byte that ended it";
    }
    EXPECT_TRUE(std::equal(g_received.begin(), g_received.end(), data.begin()));
    // A flush failing shows the end call from the callback closed the session.
    EXPECT_EQ(_fls_pkd(), -1);  // no session is left
    // A new session works as usual.
    g_stop_after = 0;
    EXPECT_EQ(decompress(archive), 0);
    EXPECT_TRUE(g_received == data);
}

TEST_P(EitherDelivery, AnEmptyEntryDeliversNothing) {
    const auto archive = scratch("empty.pk");
    compress(archive, "EMPTY.TMP", {});
    const Bytes file = slurp(archive);
    // 64 header bytes plus the nine bytes of "EMPTY.TMP", with no compressed bytes after them.
    EXPECT_EQ(file.size(), 64u + 9u);  // header and name, no stream
    EXPECT_EQ(u32_at(file, 48), 0u);
    EXPECT_EQ(decompress(archive), 0);
    EXPECT_TRUE(g_received.empty());
}

TEST_P(EitherDelivery, DamagedArchivesFail) {
    const auto good = scratch("good.pk");
    const Bytes data = qnd::codec::testing::text_bytes(50000, 6);
    compress(good, "GOOD.TMP", data);
    const Bytes file = slurp(good);
    ASSERT_GT(file.size(), 100u);

    struct Damage {
        const char* name;
        Bytes bytes;
        int expected;
    };
    const auto with = [&file](std::size_t at, unsigned char value) {
        Bytes b = file;
        b.at(at) = value;
        return b;
    };
    // Flips bits in the middle byte, which for a file over 100 bytes lies in the compressed
    // stream, so opening succeeds and delivery fails.
    const Bytes flipped = with(file.size() / 2, static_cast<unsigned char>(file[file.size() / 2] ^ 0x55));
    const Bytes bad_magic = with(0, 'X');
    const Bytes long_name = with(17, 0x7F);  // a name longer than the file
    // Only damage found while decompressing yields -1; every other case is refused when the
    // archive is opened, giving -100.
    const std::vector<Damage> cases = {
        {"stream altered", flipped, -1},
        {"stream cut", Bytes(file.begin(), file.end() - 40), -100},
        {"header cut", Bytes(file.begin(), file.begin() + 30), -100},
        {"not an archive", bad_magic, -100},
        {"name past the end", long_name, -100},
        {"empty file", {}, -100},
    };
    for (const auto& c : cases) {
        const auto p = scratch("damaged.pk");
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(decompress(p), c.expected) << c.name;
    }
    // A file that does not exist fails at _init_pkd.
    EXPECT_EQ(decompress(scratch("missing.pk")), -100);
}

TEST_P(EitherDelivery, AStreamLongerThanItsHeaderSaysStopsAtTheDeclaredLength) {
    // 4 MB of zeros implode to a few KB: a header that declares 1,000 bytes
    // (with a matching copy at offset 48) must not see 4 MB delivered.
    const auto archive = scratch("bomb.pk");
    compress(archive, "BOMB.TMP", Bytes(4'000'000, 0));
    Bytes file = slurp(archive);
    // Writes 1,000 as little-endian bytes at offsets 32 and 48.
    for (const std::size_t at : {std::size_t{32}, std::size_t{48}}) {
        file[at] = 0xE8;
        file[at + 1] = 0x03;
        file[at + 2] = file[at + 3] = 0;
    }
    file[36] = file[37] = file[38] = file[39] = 0;
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The delivery fails rather than going past the declared length, and at most 1,000 bytes reach
    // the callback.
    EXPECT_EQ(decompress(archive), -1);
    EXPECT_LE(g_received.size(), 1000u);
}

TEST(Pkwin32, ALinkInTheArchivesPlaceIsNotFollowed) {
    const auto target = scratch("linked-target");
    std::ofstream(target, std::ios::binary) << "someone else's file";
    const auto archive = scratch("linked.pk");
    // Removed first so create_symlink does not fail when the test runs again.
    fs::remove(archive);
    fs::create_symlink(target, archive);
    EXPECT_EQ(_init_pkc(archive.c_str()), -1);
    // The link's target keeps its exact bytes after the refused start.
    EXPECT_EQ(slurp(target), Bytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e', '\'', 's', ' ', 'f',
                                    'i', 'l', 'e'}));
}

TEST(Pkwin32, AnArchiveLeftUnfinishedIsRefused) {
    const auto archive = scratch("unfinished.pk");
    ASSERT_EQ(_init_pkc(archive.c_str()), 0);
    ASSERT_EQ(_hdr_pkc("HALF.TMP"), 0);
    const Bytes data(10000, 'q');
    ASSERT_EQ(_do_pkc(data.data(), 10000), 0);
    ASSERT_EQ(_end_pkc(), 0);  // abandoned without _fls_pkc
    // Without the flush the archive is not complete and opening it fails.
    EXPECT_EQ(decompress(archive), -100);
}

TEST(Pkwin32, CallsOutOfOrderFail) {
    // Ending with no session returns 0, while every other call without one returns -1.
    EXPECT_EQ(_end_pkc(), 0);
    EXPECT_EQ(_hdr_pkc("X"), -1);
    EXPECT_EQ(_do_pkc("abc", 3), -1);
    EXPECT_EQ(_fls_pkc(), -1);
    const auto archive = scratch("order.pk");
    ASSERT_EQ(_init_pkc(archive.c_str()), 0);
    EXPECT_EQ(_do_pkc("abc", 3), -1);  // before the entry
    ASSERT_EQ(_hdr_pkc("ORDER.TMP"), 0);
    EXPECT_EQ(_hdr_pkc("AGAIN.TMP"), -1);
    ASSERT_EQ(_do_pkc("abc", 3), 0);
    ASSERT_EQ(_fls_pkc(), 0);
    EXPECT_EQ(_do_pkc("abc", 3), -1);  // after the flush
    EXPECT_EQ(_fls_pkc(), -1);
    ASSERT_EQ(_end_pkc(), 0);
    EXPECT_EQ(_init_pkc(scratch("no such folder/x.pk").c_str()), -1);

    EXPECT_EQ(_end_pkd(), 0);
    // With no session the name is an empty string, not null.
    EXPECT_STREQ(_get_fn_pkd(), "");
    EXPECT_EQ(_hdr_pkd("ORDER.TMP", 1), -1);
    EXPECT_EQ(_do_pkd(collect), -1);
    EXPECT_EQ(qnd_do_pkd_blocks(collect_block, &g_received), -1);
    ASSERT_EQ(_init_pkd(archive.c_str()), 0);
    EXPECT_EQ(_do_pkd(collect), -1);  // no entry selected
    EXPECT_EQ(qnd_do_pkd_blocks(collect_block, &g_received), -1);
    ASSERT_EQ(_hdr_pkd("ORDER.TMP", 1), 0);
    // A null callback is refused, even with an entry selected.
    EXPECT_EQ(_do_pkd(nullptr), -1);
    EXPECT_EQ(qnd_do_pkd_blocks(nullptr, &g_received), -1);
    EXPECT_EQ(qnd_do_pkd_blocks(collect_block, &g_received), 0);
    // Once the entry has been delivered, both deliveries fail until a new session starts.
    EXPECT_EQ(_do_pkd(collect), -1) << "the entry was delivered";
    EXPECT_EQ(qnd_do_pkd_blocks(collect_block, &g_received), -1);
    EXPECT_EQ(_end_pkd(), 0);
}

// Each TEST_P runs twice, with the suffixes "bytes" and "blocks" from delivery_name.
INSTANTIATE_TEST_SUITE_P(Pkwin32, EitherDelivery, ::testing::Values(Delivery::ByteCallback, Delivery::Blocks),
                         delivery_name);

}  // namespace
