#pragma once
// The sealed-file engine: the library's one state object, the recording of a
// sealed file record by record, the reading of its trailer, and the three
// long operations (validation, decompression, copy with CRC) that the
// exports run under a progress dialog.
//
// A sealed file is the compression library's archive of the records (each
// body + CR LF), followed by the trailer: the header record's body with the
// running file CRC at characters 101-110, the CRC text of that body, its
// length (u32 little-endian) and the number of bytes compressed (u64
// little-endian).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "packaging/sealed/delivery.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_handle.hpp"
#include "platform/text/crc32.hpp"

namespace qnd::sealed {

enum Code : int {
    kOk = 0,
    kStartFailed = 6001,
    kCompressionFailed = 6002,
    kBadRecord = 6003,
    kNotRecording = 6004,
    kRecordCrcMismatch = 6005,
    kHeaderCrcMismatch = 6006,
    kTrailerNotFound = 6007,
    kCannotOpen = 6008,
    kCancelled = 6009,
    kCannotSeek = 6010,
    kNoEntry = 6011,
    kCannotFinish = 6012,
    kCannotCreate = 6013,
    kDecompressionFailed = 6014,
    kContentCrcMismatch = 6015,
    kCopyFailed = 6016,
};

// A record with its CR LF, and the header text, each fit this buffer size.
inline constexpr std::size_t kRecordBuffer = 4096;
inline constexpr std::size_t kHeaderCrcAt = 101;   // where the header carries the file CRC
inline constexpr std::size_t kShortestHeader = 122;

enum class Operation { Decompress = 0, Validate = 1, Copy = 2 };

enum CancelState : int { kRunning = 0, kCancelAsked = 1, kStopped = 2 };

// Where a long operation reports its percent (0-100), only when it changes.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void set_percent(int percent) = 0;
};

class NoProgress : public ProgressSink {
public:
    void set_percent(int) override {}
};

struct Engine {
    // Recording. The file is written under a name of its own beside the
    // target, made for this recording, and takes the target's place at the
    // finish; the entry inside is still named after the target.
    bool recording = false;
    std::string header;          // the whole header record (body and CRC text)
    std::string target;
    std::unique_ptr<AtomicFile> replacement;
    std::uint32_t running_crc = 0;
    std::uint64_t total = 0;

    // Long operations. The cancel state is written by the dialog's thread and
    // read by the worker.
    std::atomic<int> cancel{kRunning};
    // Blocks where the compression library offers them (tests choose).
    Delivery delivery = available_delivery();
    std::string source;
    std::string destination;
    char* crc_out = nullptr;
    std::uint64_t counter = 0;
    std::uint64_t size = 0;
    int last_percent = 0;
    ProgressSink* progress = nullptr;
    // The record being read: the CRC and length of its bytes so far, and a
    // CR that ended the last piece and may yet end the record.
    std::uint32_t line_crc = 0;
    std::uint64_t line_length = 0;
    bool held_cr = false;
    bool line_overflow = false;
    std::uint32_t content_crc = 0;
    Crc32Combiner combiner;
    std::FILE* output = nullptr;
    bool output_failed = false;
    std::unique_ptr<AtomicFile> output_file;  // the decompressed file or the copy

    void prepare(Operation op, ProgressSink& sink);
    void report();
};

Engine& engine();

int start_recording(const char* target);
int write_record(const char* record);
int finish_recording();
int cancel_recording();

// Opens a file to read, or empty. Only a regular file is read: a folder, a
// named pipe or a device gives nothing, like a missing file, and never blocks.
FileHandle open_to_read(const char* path);

// The entry name a recording gives the file inside the archive: the first 8
// characters of the target's base name and ".TMP".
std::string entry_name(const std::string& target);

// Reads the trailer's header text into out (kRecordBuffer bytes).
int read_header(const char* sealed_path, char* out);
// The same, and the byte count the trailer ends with, from one read.
int read_header_and_size(const char* sealed_path, char* out, std::uint64_t& size);
// Only the byte count the trailer ends with (6008 when the file cannot be
// opened, 6010 when it has no eight bytes to read).
int read_size(const char* sealed_path, std::uint64_t& size);

// Runs one long operation on the calling thread, with the paths already in
// the engine (source, destination, crc_out).
int run(Operation op, ProgressSink& sink);

}  // namespace qnd::sealed
