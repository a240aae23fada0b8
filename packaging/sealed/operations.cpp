// The three long operations over a sealed file: validation (the records'
// running CRC against the header's), decompression to a file, and a copy
// that computes the CRC of what it copied. Each runs on one thread and
// polls the engine's cancel state; the decompressed bytes come in pieces
// (delivery.hpp), worked as they come.
#include "platform/text/crc32.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/delivery.hpp"
#include "packaging/sealed/engine.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qnd::sealed {
namespace {

constexpr std::uint64_t kProgressStep = 65536;
// The decompressed file is written 65,536 bytes at a time, whatever the
// pieces it comes in.
constexpr std::size_t kOutputBuffer = 65536;
constexpr std::size_t kCopyChunk = 8191;

int open_entry() {
    if (_init_pkd(engine().source.c_str()) == -1) return kNoEntry;
    const char* name = _get_fn_pkd();
    if (name == nullptr || *name == '\0' || _hdr_pkd(name, 1) == -1) {
        _end_pkd();
        return kNoEntry;
    }
    return kOk;
}

void count_bytes(Engine& e, std::size_t n) {
    const std::uint64_t before = e.counter / kProgressStep;
    e.counter += n;
    if (e.counter / kProgressStep != before) e.report();
}

// Bytes of the current record (never its ending CR).
void line_bytes(Engine& e, const unsigned char* p, std::size_t n) {
    if (n == 0) return;
    crc32(p, static_cast<std::uint32_t>(n), &e.line_crc);
    e.line_length += n;
}

// A record ends (its CR LF seen): the running CRC takes the record and its
// CRC text, the record's bytes by combining the CRC already taken. No
// record the writer accepts is longer than its buffer: such a stream is not
// a sealed file's, and the content check will fail.
void end_line(Engine& e) {
    if (e.line_length + 1 > kRecordBuffer) e.line_overflow = true;
    char text[11];
    crc_text(e.line_crc, text);
    e.content_crc = e.combiner.combine(e.content_crc, e.line_crc, e.line_length);
    crc32(text, 10, &e.content_crc);
    e.line_crc = 0;
    e.line_length = 0;
}

// A LF that follows a CR ends a record (without the CR); every other byte,
// a lone CR or LF included, belongs to the record.
void validation_bytes(Engine& e, const unsigned char* p, std::size_t n) {
    count_bytes(e, n);
    const unsigned char* const end = p + n;
    if (e.held_cr) {
        e.held_cr = false;
        if (*p == '\n') {
            end_line(e);
            ++p;
        } else {
            line_bytes(e, reinterpret_cast<const unsigned char*>("\r"), 1);
        }
    }
    const unsigned char* from = p;  // the record's bytes not yet taken
    const unsigned char* scan = p;
    while (scan < end) {
        const auto* lf = static_cast<const unsigned char*>(std::memchr(scan, '\n', static_cast<std::size_t>(end - scan)));
        if (lf == nullptr) break;
        if (lf > from && lf[-1] == '\r') {
            line_bytes(e, from, static_cast<std::size_t>(lf - 1 - from));
            end_line(e);
            from = lf + 1;
        }
        scan = lf + 1;
    }
    if (from < end && end[-1] == '\r') {
        line_bytes(e, from, static_cast<std::size_t>(end - 1 - from));
        e.held_cr = true;
    } else {
        line_bytes(e, from, static_cast<std::size_t>(end - from));
    }
}

void output_bytes(Engine& e, const unsigned char* p, std::size_t n) {
    count_bytes(e, n);
    if (e.output_failed) return;
    if (std::fwrite(p, 1, n, e.output) != n) {
        e.output_failed = true;
        _end_pkd();
    }
}

int validate(Engine& e) {
    char header[kRecordBuffer];
    // The header and the size progress is measured against, from one read
    // of the trailer.
    if (const int r = read_header_and_size(e.source.c_str(), header, e.size); r != kOk) return r;
    if (const int r = open_entry(); r != kOk) return r;
    if (deliver_to(e, validation_bytes) == -1) {
        _end_pkd();
        return e.cancel.load() == kStopped ? kCancelled : kDecompressionFailed;
    }
    if (e.cancel.load() == kStopped) return kCancelled;
    if (_fls_pkd() == -1 || _end_pkd() == -1) return kCannotFinish;
    if (const int r = read_header(e.source.c_str(), header); r != kOk) return r;
    // What follows the last CR LF is in no record; it only counts when too long.
    if (e.line_length + (e.held_cr ? 1 : 0) > kRecordBuffer) e.line_overflow = true;
    char text[11];
    crc_text(e.content_crc, text);
    if (e.line_overflow || std::strlen(header) < kHeaderCrcAt + 10 ||
        std::memcmp(header + kHeaderCrcAt, text, 10) != 0)
        return kContentCrcMismatch;
    return kOk;
}

// The output of a decompression or a copy replaces the destination only when
// the operation succeeds; a failure or a cancel leaves whatever was there.
// Files beside the user's own follow the user's umask.
bool start_output(Engine& e) {
    e.output_file = std::make_unique<AtomicFile>(e.destination, NewFileMode::UserDefault);
    if (!e.output_file->open()) {
        e.output_file.reset();
        return false;
    }
    e.output = e.output_file->stream();
    // Set before anything is written, as a stream requires; one that cannot
    // have it writes through its own buffer, as correctly.
    (void)std::setvbuf(e.output, nullptr, _IOFBF, kOutputBuffer);
    return true;
}

int discard_output(Engine& e, int code) {
    e.output = nullptr;
    e.output_file.reset();
    return code;
}

int commit_output(Engine& e) {
    e.output = nullptr;
    const std::unique_ptr<AtomicFile> out = std::move(e.output_file);
    return out->commit() || out->replaced() ? kOk : kCannotCreate;
}

int decompress(Engine& e) {
    // The size progress is measured against.
    if (const int r = read_size(e.source.c_str(), e.size); r != kOk) return r;
    if (const int r = open_entry(); r != kOk) return r;
    if (!start_output(e)) {
        _end_pkd();
        return kCannotCreate;
    }
    auto discard = [&e](int code) { return discard_output(e, code); };
    if (deliver_to(e, output_bytes) == -1) {
        _end_pkd();
        if (e.cancel.load() == kStopped) return discard(kCancelled);
        return discard(e.output_failed ? kCannotCreate : kDecompressionFailed);
    }
    if (e.cancel.load() == kStopped) return discard(kCancelled);
    if (e.output_failed) {
        _end_pkd();
        return discard(kCannotCreate);
    }
    if (_fls_pkd() == -1 || _end_pkd() == -1) return discard(kCannotFinish);
    return commit_output(e);
}

// A copy onto its own source reads the source whole into the new file
// before that takes the old one's place, so it leaves the file as it was.
int copy(Engine& e) {
    const FileHandle source = open_to_read(e.source.c_str());
    if (!source) return kCannotOpen;
    struct stat st {};
    if (::fstat(::fileno(source.get()), &st) != 0) return kCopyFailed;
    e.size = static_cast<std::uint64_t>(st.st_size);
    if (!start_output(e)) return kCannotCreate;
    if (e.size == 0) return discard_output(e, kCopyFailed);
    std::uint32_t crc = 0;
    unsigned char chunk[kCopyChunk];
    for (;;) {
        if (e.cancel.load() == kCancelAsked) {
            e.cancel = kStopped;
            return discard_output(e, kCancelled);
        }
        const std::size_t n = std::fread(chunk, 1, kCopyChunk, source.get());
        if (n == 0) {
            if (std::ferror(source.get())) return discard_output(e, kCopyFailed);
            break;
        }
        e.counter += n;
        e.report();
        crc32(chunk, static_cast<std::uint32_t>(n), &crc);
        if (std::fwrite(chunk, 1, n, e.output) != n) return discard_output(e, kCopyFailed);
    }
    if (const int r = commit_output(e); r != kOk) return kCopyFailed;
    if (e.crc_out != nullptr) crc_text(crc, e.crc_out);
    return kOk;
}

}  // namespace

void Engine::prepare(Operation, ProgressSink& sink) {
    progress = &sink;
    counter = 0;
    size = 0;
    last_percent = 0;
    line_crc = 0;
    line_length = 0;
    held_cr = false;
    line_overflow = false;
    content_crc = 0;
    output = nullptr;
    output_failed = false;
    output_file.reset();
}

void Engine::report() {
    // Whole 64 KiB units of both, as the bar always counted; a size under one
    // unit leaves the bar at 0.
    const std::uint64_t units = size / kProgressStep;
    if (units == 0) return;
    const double ratio = static_cast<double>(counter / kProgressStep) / static_cast<double>(units);
    const int percent = static_cast<int>(std::min(ratio, 1.0) * 100.0);
    if (percent == last_percent) return;
    last_percent = percent;
    if (progress != nullptr) progress->set_percent(percent);
}

int run(Operation op, ProgressSink& sink) {
    Engine& e = engine();
    e.prepare(op, sink);
    int result = kOk;
    switch (op) {
        case Operation::Validate: result = validate(e); break;
        case Operation::Decompress: result = decompress(e); break;
        case Operation::Copy: result = copy(e); break;
    }
    e.progress = nullptr;
    return result;
}

}  // namespace qnd::sealed
