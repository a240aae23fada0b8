// Writing a sealed file: records go through the compression library into a
// file of its own beside the target, created for this recording alone (a
// user's file of any name there is never opened, a link never followed);
// the finish appends the trailer and puts the file in the target's place in
// one step. A failed record or finish leaves the target as it was and no
// file of ours.
#include "platform/text/crc32.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/engine.hpp"
#include "packaging/sealed/substitution.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "platform/unique_fd.hpp"

namespace qnd::sealed {
namespace {

namespace fs = std::filesystem;

// The steps of CancelarGravacao, which every failed record also runs. The
// compression session is ended only when it is ours: with no recording open
// it may belong to another caller in the process.
int abandon(Engine& e, int code) {
    if (e.recording) _end_pkc();
    e.recording = false;
    e.replacement.reset();  // removes our file
    return code;
}

bool append(const fs::path& file, const std::string& bytes) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd.release()) == 0;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

}  // namespace

Engine& engine() {
    static Engine the_engine;
    return the_engine;
}

std::string entry_name(const std::string& target) {
    return fs::path(target).stem().string().substr(0, 8) + ".TMP";
}

int start_recording(const char* target) {
    Engine& e = engine();
    // A recording left open is abandoned, not continued into another target.
    if (e.recording) abandon(e, kOk);
    if (target == nullptr || *target == '\0') return kStartFailed;
    e.target = target;
    e.total = 0;
    e.running_crc = 0;
    e.header.clear();
    // Files beside a declaration the user keeps follow the user's umask.
    e.replacement = std::make_unique<AtomicFile>(e.target, NewFileMode::UserDefault);
    const fs::path work = e.replacement->open() ? e.replacement->hand_over() : fs::path();
    if (work.empty() || _init_pkc(work.c_str()) == -1) {
        e.replacement.reset();
        return kStartFailed;
    }
    if (_hdr_pkc(entry_name(e.target).c_str()) == -1) {
        _end_pkc();
        e.replacement.reset();
        return kStartFailed;
    }
    e.recording = true;
    return kOk;
}

int write_record(const char* record) {
    Engine& e = engine();
    if (!e.recording) return abandon(e, kNotRecording);
    const std::size_t length = record == nullptr ? 0 : std::strlen(record);
    if (length < 10) return abandon(e, kBadRecord);
    const std::size_t n = length - 10;
    if (n + 2 > kRecordBuffer) return abandon(e, kBadRecord);
    if (e.header.empty()) {
        if (n < kShortestHeader || length + 1 > kRecordBuffer) return abandon(e, kBadRecord);
        e.header.assign(record, length);
    }
    char expected[11];
    crc_text(crc32_of(record, n), expected);
    if (std::memcmp(expected, record + n, 10) != 0) return abandon(e, kRecordCrcMismatch);

    crc32(record, static_cast<std::uint32_t>(length), &e.running_crc);
    std::array<unsigned char, kRecordBuffer> buffer;
    for (std::size_t k = 0; k < n; ++k) buffer[k] = kSubstitution[static_cast<unsigned char>(record[k])];
    buffer[n] = kSubstitution['\r'];
    buffer[n + 1] = kSubstitution['\n'];
    // A failure here stays in the compression session and surfaces at the finish.
    _do_pkc(buffer.data(), static_cast<unsigned>(n + 2));
    e.total += n + 2;
    return kOk;
}

int finish_recording() {
    Engine& e = engine();
    if (!e.recording) return kNotRecording;
    // Without a header record there is nothing to seal.
    if (e.header.empty()) return abandon(e, kBadRecord);
    if (_fls_pkc() == -1) return abandon(e, kCompressionFailed);
    e.recording = false;
    if (_end_pkc() == -1) {
        e.replacement.reset();
        return kCompressionFailed;
    }

    const std::size_t m = e.header.size() - 10;
    std::string trailer = e.header.substr(0, m);
    char text[11];
    crc_text(e.running_crc, text);
    trailer.replace(kHeaderCrcAt, 10, text, 10);
    crc_text(crc32_of(trailer.data(), trailer.size()), text);
    trailer.append(text, 10);
    put_le(trailer, m + 10, 4);
    put_le(trailer, e.total, 8);

    const std::unique_ptr<AtomicFile> out = std::move(e.replacement);
    if (!append(out->temporary(), trailer)) return kCannotCreate;
    // Flushed, then renamed over the target in one step.
    if (!out->commit() && !out->replaced()) return kCannotCreate;
    return kOk;
}

int cancel_recording() { return abandon(engine(), kOk); }

}  // namespace qnd::sealed
