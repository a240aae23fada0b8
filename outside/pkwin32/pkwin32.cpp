// Stand-in for the vendor's compression library: one archive file holding
// one named entry compressed with the implode codec (binary literals,
// 4096-byte dictionary).
//
// Archive layout (all numbers little-endian):
//
//   offset  size  content
//        0     8  magic "QNDPKW32"
//        8     4  layout version, 1
//       12     4  1 once the entry is complete (_fls_pkc), 0 while it is written
//       16     4  n, the length of the entry name
//       20     4  CRC-32 of the uncompressed bytes
//       24     8  c, the length of the compressed stream
//       32     8  the uncompressed length
//       40     4  literal mode of the stream (0, binary)
//       44     4  dictionary size of the stream (4096)
//       48     4  the uncompressed length, low 32 bits (callers compare it with their input)
//       52    12  zero
//       64     n  entry name, no terminator
//     64+n     c  the implode stream; none at all for an empty entry
//
// Nothing follows the stream; callers may append their own data after it, so
// the reader takes exactly c bytes from offset 64 + n and never reads to the
// end of the file.
//
// The archive is opened without following a link in its place; only a
// regular file is read, so a named pipe never blocks. Decoding stops as soon
// as the stream would deliver more than the header's uncompressed length.
//
// A session that is never ended keeps its file open until the next _init_*
// call abandons it. _end_pkd may be called from inside the _do_pkd callback:
// decoding stops, no further byte is delivered, and _do_pkd returns -1.
// qnd_do_pkd_blocks is _do_pkd with the codec's output blocks handed over
// whole, under the same rules.
#include "outside/pkwin32/pkwin32.h"

#include "platform/text/crc32.hpp"
#include "packaging/codec/implode.hpp"
#include "platform/export.hpp"
#include "platform/file_handle.hpp"
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr char kMagic[8] = {'Q', 'N', 'D', 'P', 'K', 'W', '3', '2'};
constexpr std::uint32_t kVersion = 1;
constexpr unsigned kHeaderSize = 64;
constexpr std::uint32_t kLongestName = 4096;
constexpr unsigned kDictionary = 4096;

struct Header {
    std::uint32_t complete = 0;
    std::uint32_t name_length = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint32_t mode = qnd::codec::kBinary;
    std::uint32_t dictionary = kDictionary;
};

void put32(unsigned char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
void put64(unsigned char* p, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}
std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

std::array<unsigned char, kHeaderSize> encode(const Header& h) {
    std::array<unsigned char, kHeaderSize> b{};
    std::memcpy(b.data(), kMagic, 8);
    put32(&b[8], kVersion);
    put32(&b[12], h.complete);
    put32(&b[16], h.name_length);
    put32(&b[20], h.crc);
    put64(&b[24], h.compressed);
    put64(&b[32], h.uncompressed);
    put32(&b[40], h.mode);
    put32(&b[44], h.dictionary);
    put32(&b[48], static_cast<std::uint32_t>(h.uncompressed));
    return b;
}

bool decode(const unsigned char* b, Header& h) {
    if (std::memcmp(b, kMagic, 8) != 0 || get32(b + 8) != kVersion) return false;
    h.complete = get32(b + 12);
    h.name_length = get32(b + 16);
    h.crc = get32(b + 20);
    h.compressed = get64(b + 24);
    h.uncompressed = get64(b + 32);
    h.mode = get32(b + 40);
    h.dictionary = get32(b + 44);
    return h.complete == 1 && h.name_length <= kLongestName &&
           get32(b + 48) == static_cast<std::uint32_t>(h.uncompressed);
}

// One codec work area per direction for the process (one session of each
// at a time): a kept area starts its next implode stream without clearing
// its tables, and no session allocates 360 KiB.
qnd::codec::WorkArea& compression_work() {
    static const std::unique_ptr<qnd::codec::WorkArea> kWork(new qnd::codec::WorkArea);
    return *kWork;
}

qnd::codec::WorkArea& decompression_work() {
    static const std::unique_ptr<qnd::codec::WorkArea> kWork(new qnd::codec::WorkArea);
    return *kWork;
}

// ---- compression ----

struct Compression {
    qnd::FileHandle file;
    bool entry_open = false;
    bool flushed = false;
    bool failed = false;
    Header header;
    std::uint32_t crc = 0;
    qnd::codec::WorkArea* work = &compression_work();
};

std::mutex g_compression_lock;
std::unique_ptr<Compression> g_compression;

void write_stream(char* buffer, unsigned* size, void* user) {
    auto* c = static_cast<Compression*>(user);
    if (std::fwrite(buffer, 1, *size, c->file.get()) != *size) c->failed = true;
    c->header.compressed += *size;
}

// ---- decompression ----

struct Decompression {
    qnd::FileHandle file;
    Header header;
    std::string name;
    bool selected = false;
    bool delivered_all = false;
    bool inside_callback = false;
    bool stop = false;
    bool overrun = false;         // the stream held more than the header says
    std::uint64_t unread = 0;     // compressed bytes not yet read
    std::uint64_t delivered = 0;
    std::uint32_t crc = 0;
    PkdByteCallback callback = nullptr;       // one of the two
    PkdBlockCallback block_callback = nullptr;
    void* block_context = nullptr;
};

std::recursive_mutex g_decompression_lock;
std::unique_ptr<Decompression> g_decompression;

unsigned read_stream(char* buffer, unsigned* size, void* user) {
    auto* d = static_cast<Decompression*>(user);
    if (d->stop || d->overrun || d->unread == 0) return 0;
    const std::size_t wanted = d->unread < *size ? static_cast<std::size_t>(d->unread) : *size;
    const std::size_t got = std::fread(buffer, 1, wanted, d->file.get());
    d->unread -= got;
    return static_cast<unsigned>(got);
}

void deliver(char* buffer, unsigned* size, void* user) {
    auto* d = static_cast<Decompression*>(user);
    unsigned n = *size;
    if (d->overrun) return;
    if (n > d->header.uncompressed - d->delivered) {
        n = static_cast<unsigned>(d->header.uncompressed - d->delivered);
        d->overrun = true;
    }
    if (d->stop || n == 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    if (d->block_callback != nullptr) {
        // A block is handed over whole; one that ends the session is the last.
        d->block_callback(bytes, n, d->block_context);
        qnd::crc32(bytes, n, &d->crc);
        d->delivered += n;
        return;
    }
    // The callback cannot change during a delivery (no session starts from
    // inside it), but it may end the session: the stop flag is read after
    // every byte.
    const PkdByteCallback callback = d->callback;
    unsigned k = 0;
    while (k < n && !d->stop) callback(bytes[k++]);
    qnd::crc32(bytes, k, &d->crc);
    d->delivered += k;
}

// Marks the session as inside _do_pkd for the lifetime of the decoding.
struct InsideCallback {
    Decompression* d;
    explicit InsideCallback(Decompression* s) : d(s) { d->inside_callback = true; }
    ~InsideCallback() { d->inside_callback = false; }
    InsideCallback(const InsideCallback&) = delete;
    InsideCallback& operator=(const InsideCallback&) = delete;
};

}  // namespace

QND_EXPORT int _init_pkc(const char* archive_path) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_compression_lock);
        g_compression.reset();
        if (archive_path == nullptr) return -1;
        auto c = std::make_unique<Compression>();
        const int fd = ::open(archive_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        c->file.reset(::fdopen(fd, "wb"));
        if (!c->file) {
            ::close(fd);
            return -1;
        }
        g_compression = std::move(c);
        return 0;
    });
}

QND_EXPORT int _hdr_pkc(const char* entry_name) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_compression_lock);
        Compression* c = g_compression.get();
        if (c == nullptr || c->entry_open || entry_name == nullptr) return -1;
        const std::size_t n = std::strlen(entry_name);
        if (n > kLongestName) return -1;
        c->header.name_length = static_cast<std::uint32_t>(n);
        const auto head = encode(c->header);
        if (std::fwrite(head.data(), 1, head.size(), c->file.get()) != head.size() ||
            std::fwrite(entry_name, 1, n, c->file.get()) != n)
            return -1;
        qnd::codec::implode_begin(*c->work, write_stream, c, qnd::codec::kBinary, kDictionary);
        c->entry_open = true;
        return 0;
    });
}

QND_EXPORT int _do_pkc(const void* data, unsigned length) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_compression_lock);
        Compression* c = g_compression.get();
        if (c == nullptr || !c->entry_open || c->flushed || (data == nullptr && length > 0)) return -1;
        if (length == 0) return 0;
        qnd::crc32(data, length, &c->crc);
        c->header.uncompressed += length;
        qnd::codec::implode_feed(*c->work, data, length);
        return c->failed ? -1 : 0;
    });
}

QND_EXPORT int _fls_pkc(void) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_compression_lock);
        Compression* c = g_compression.get();
        if (c == nullptr || !c->entry_open || c->flushed) return -1;
        c->flushed = true;
        // An empty entry has no stream: its four-byte stream would be refused
        // by the decoder.
        if (c->header.uncompressed > 0) qnd::codec::implode_finish(*c->work);
        c->header.crc = c->crc;
        c->header.complete = 1;
        const auto head = encode(c->header);
        std::FILE* f = c->file.get();
        if (c->failed || std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(head.data(), 1, head.size(), f) != head.size() ||
            std::fseek(f, 0, SEEK_END) != 0 || std::fflush(f) != 0)
            return -1;
        return 0;
    });
}

QND_EXPORT int _end_pkc(void) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_compression_lock);
        if (!g_compression) return 0;
        std::FILE* f = g_compression->file.release();
        g_compression.reset();
        return std::fclose(f) == 0 ? 0 : -1;
    });
}

QND_EXPORT int _init_pkd(const char* archive_path) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_decompression_lock);
        if (g_decompression && g_decompression->inside_callback) return -1;
        g_decompression.reset();
        if (archive_path == nullptr) return -1;
        auto d = std::make_unique<Decompression>();
        d->file = qnd::open_regular_file(archive_path);
        if (!d->file) return -1;
        std::FILE* f = d->file.get();
        unsigned char head[kHeaderSize];
        if (std::fread(head, 1, kHeaderSize, f) != kHeaderSize || !decode(head, d->header)) return -1;
        d->name.resize(d->header.name_length);
        if (std::fread(d->name.data(), 1, d->name.size(), f) != d->name.size()) return -1;
        if (d->name.find('\0') != std::string::npos) return -1;
        // The stream must be all there. The file's size comes from the open
        // file, which leaves the stream's buffer and place as they are.
        struct stat st {};
        if (::fstat(::fileno(f), &st) != 0) return -1;
        const auto end = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t stream_at = kHeaderSize + std::uint64_t{d->header.name_length};
        if (end < stream_at || d->header.compressed > end - stream_at) return -1;
        if ((d->header.uncompressed == 0) != (d->header.compressed == 0)) return -1;
        g_decompression = std::move(d);
        return 0;
    });
}

QND_EXPORT const char* _get_fn_pkd(void) {
    std::lock_guard lock(g_decompression_lock);
    return g_decompression ? g_decompression->name.c_str() : "";
}

QND_EXPORT int _hdr_pkd(const char* entry_name, int /*select*/) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_decompression_lock);
        Decompression* d = g_decompression.get();
        if (d == nullptr || d->selected || entry_name == nullptr || d->name != entry_name) return -1;
        // The stream starts where the name ends, where reading the archive's
        // head left the file; a seek there anyway would refill the buffer.
        const long stream_at = static_cast<long>(kHeaderSize + d->header.name_length);
        if (std::ftell(d->file.get()) != stream_at && std::fseek(d->file.get(), stream_at, SEEK_SET) != 0)
            return -1;
        d->unread = d->header.compressed;
        d->selected = true;
        return 0;
    });
}

namespace {

// _do_pkd and qnd_do_pkd_blocks: decodes the selected entry into one of the
// two callbacks.
int decompress_entry(PkdByteCallback callback, PkdBlockCallback block_callback, void* block_context) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_decompression_lock);
        Decompression* d = g_decompression.get();
        if (d == nullptr || !d->selected || d->delivered_all || d->inside_callback ||
            (callback == nullptr && block_callback == nullptr))
            return -1;
        d->callback = callback;
        d->block_callback = block_callback;
        d->block_context = block_context;
        unsigned result = qnd::codec::kOk;
        if (d->header.compressed > 0) {
            InsideCallback inside(d);
            result = qnd::codec::explode(read_stream, deliver, decompression_work(), d);
        }
        if (d->stop) {  // _end_pkd was called from the callback
            g_decompression.reset();
            return -1;
        }
        if (d->overrun || result != qnd::codec::kOk || d->delivered != d->header.uncompressed ||
            d->crc != d->header.crc)
            return -1;
        d->delivered_all = true;
        return 0;
    });
}

}  // namespace

QND_EXPORT int _do_pkd(PkdByteCallback callback) {
    return callback == nullptr ? -1 : decompress_entry(callback, nullptr, nullptr);
}

QND_EXPORT int qnd_do_pkd_blocks(PkdBlockCallback callback, void* context) {
    return callback == nullptr ? -1 : decompress_entry(nullptr, callback, context);
}

QND_EXPORT int _fls_pkd(void) {
    std::lock_guard lock(g_decompression_lock);
    return g_decompression && g_decompression->delivered_all ? 0 : -1;
}

QND_EXPORT int _end_pkd(void) {
    return qnd::guarded(-1, [&] {
        std::lock_guard lock(g_decompression_lock);
        if (!g_decompression) return 0;
        if (g_decompression->inside_callback) {
            g_decompression->stop = true;
            return 0;
        }
        g_decompression.reset();
        return 0;
    });
}
