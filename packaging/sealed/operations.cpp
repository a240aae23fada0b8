// The three long operations over a sealed file: validation (the records'
// running CRC against the header's), decompression to a file, and a copy
// that computes the CRC of what it copied. Each runs on one thread and
// polls the engine's cancel state; the compression library hands the
// decompressed bytes to the callbacks below one at a time.
#include "platform/text/crc32.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/engine.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qnd::sealed {
namespace {

constexpr std::uint64_t kProgressStep = 65536;
constexpr std::size_t kOutputBuffer = 65536;
constexpr std::size_t kCopyChunk = 8191;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The byte count the trailer ends with: the size progress is measured against.
int read_size(Engine& e) {
    File f(open_to_read(e.source.c_str()));
    if (!f) return kCannotOpen;
    unsigned char field[8];
    if (std::fseek(f.get(), -8, SEEK_END) != 0 || std::fread(field, 1, 8, f.get()) != 8) return kCannotSeek;
    e.size = 0;
    for (int k = 7; k >= 0; --k) e.size = (e.size << 8) | field[k];
    return kOk;
}

int open_entry() {
    if (_init_pkd(engine().source.c_str()) == -1) return kNoEntry;
    const char* name = _get_fn_pkd();
    if (name == nullptr || *name == '\0' || _hdr_pkd(name, 1) == -1) {
        _end_pkd();
        return kNoEntry;
    }
    return kOk;
}

// True when the worker is to stop: the first time it notices, it ends the
// decompression, which then delivers no more bytes.
bool stop_asked(Engine& e) {
    if (e.cancel.load() != kCancelAsked) return false;
    _end_pkd();
    e.cancel = kStopped;
    return true;
}

void count_byte(Engine& e) {
    if (++e.counter % kProgressStep == 0) e.report();
}

void checksum_line(Engine& e) {
    char text[11];
    crc_text(crc32_of(e.line.data(), e.line.size()), text);
    crc32(e.line.data(), static_cast<std::uint32_t>(e.line.size()), &e.content_crc);
    crc32(text, 10, &e.content_crc);
}

void validation_byte(int value) {
    Engine& e = engine();
    if (stop_asked(e)) return;
    count_byte(e);
    const char c = static_cast<char>(value);
    if (c == '\n' && e.previous_cr) {
        e.line.pop_back();  // the CR
        checksum_line(e);
        e.line.clear();
        e.previous_cr = false;
        return;
    }
    e.previous_cr = c == '\r';
    // No record the writer accepts is this long: the stream is not a sealed
    // file's, and the content check will fail.
    if (e.line.size() >= kRecordBuffer) {
        e.line_overflow = true;
        e.line.clear();
    }
    e.line.push_back(c);
}

bool flush_output(Engine& e) {
    if (e.out_buffer.empty()) return true;
    const bool ok = std::fwrite(e.out_buffer.data(), 1, e.out_buffer.size(), e.output) == e.out_buffer.size();
    e.out_buffer.clear();
    return ok;
}

void decompressed_byte(int value) {
    Engine& e = engine();
    if (e.output_failed || stop_asked(e)) return;
    count_byte(e);
    e.out_buffer.push_back(static_cast<unsigned char>(value));
    if (e.out_buffer.size() == kOutputBuffer && !flush_output(e)) {
        e.output_failed = true;
        _end_pkd();
    }
}

int validate(Engine& e) {
    char header[kRecordBuffer];
    if (const int r = read_header(e.source.c_str(), header); r != kOk) return r;
    if (const int r = read_size(e); r != kOk) return r;
    if (const int r = open_entry(); r != kOk) return r;
    if (_do_pkd(validation_byte) == -1) {
        _end_pkd();
        return e.cancel.load() == kStopped ? kCancelled : kDecompressionFailed;
    }
    if (e.cancel.load() == kStopped) return kCancelled;
    if (_fls_pkd() == -1 || _end_pkd() == -1) return kCannotFinish;
    if (const int r = read_header(e.source.c_str(), header); r != kOk) return r;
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
    if (const int r = read_size(e); r != kOk) return r;
    if (const int r = open_entry(); r != kOk) return r;
    if (!start_output(e)) {
        _end_pkd();
        return kCannotCreate;
    }
    auto discard = [&e](int code) { return discard_output(e, code); };
    if (_do_pkd(decompressed_byte) == -1) {
        _end_pkd();
        if (e.cancel.load() == kStopped) return discard(kCancelled);
        return discard(e.output_failed ? kCannotCreate : kDecompressionFailed);
    }
    if (e.cancel.load() == kStopped) return discard(kCancelled);
    if (!flush_output(e)) {
        _end_pkd();
        return discard(kCannotCreate);
    }
    if (_fls_pkd() == -1 || _end_pkd() == -1) return discard(kCannotFinish);
    return commit_output(e);
}

// A copy onto its own source reads the source whole into the new file
// before that takes the old one's place, so it leaves the file as it was.
int copy(Engine& e) {
    File source(open_to_read(e.source.c_str()));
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
    line.clear();
    line.reserve(kRecordBuffer);
    line_overflow = false;
    previous_cr = false;
    content_crc = 0;
    out_buffer.clear();
    out_buffer.reserve(kOutputBuffer);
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
