// Writing a sealed file: records go through the compression library into a
// temporary file beside the target; the finish appends the trailer and puts
// the file in the target's place. A failed record or finish leaves no target
// and no temporary file.
#include "platform/text/crc32.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/engine.hpp"
#include "packaging/sealed/substitution.hpp"

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qnd::sealed {
namespace {

namespace fs = std::filesystem;

void remove_quietly(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) fs::remove(path, ignored);
}

// The steps of CancelarGravacao, which every failed record also runs. The
// compression session is ended only when it is ours: with no recording open
// it may belong to another caller in the process.
int abandon(Engine& e, int code) {
    if (e.recording) _end_pkc();
    e.recording = false;
    remove_quietly(e.temporary);
    return code;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

}  // namespace

Engine& engine() {
    static Engine the_engine;
    return the_engine;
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
    const fs::path t(e.target);
    const std::string name = t.stem().string().substr(0, 8) + ".TMP";
    e.temporary = (t.parent_path() / name).string();
    // A target already named like its temporary file would be emptied at the
    // start and lost on a cancel: its work file takes another name (the entry
    // inside keeps the usual one).
    if (t.filename() == name) e.temporary += "~";
    if (_init_pkc(e.temporary.c_str()) == -1) return kStartFailed;
    if (_hdr_pkc(name.c_str()) == -1) {
        _end_pkc();
        remove_quietly(e.temporary);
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
        remove_quietly(e.temporary);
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

    std::FILE* f = std::fopen(e.temporary.c_str(), "ab");
    if (f == nullptr) {
        remove_quietly(e.temporary);
        return kCannotCreate;
    }
    const bool written = std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size();
    if (std::fclose(f) != 0 || !written) {
        remove_quietly(e.temporary);
        return kCannotCreate;
    }
    // rename replaces an existing target in one step.
    std::error_code failed;
    fs::rename(e.temporary, e.target, failed);
    if (failed) {
        remove_quietly(e.temporary);
        return kCannotCreate;
    }
    return kOk;
}

int cancel_recording() { return abandon(engine(), kOk); }

}  // namespace qnd::sealed
