#pragma once
// The implode/explode codec: the stream format of the PKWARE Data Compression
// Library (a two-byte header, then LZ77 tokens in fixed prefix codes), with
// binary and ASCII literals and dictionaries of 1024, 2048 and 4096 bytes.
//
// The codec knows nothing of files. `implode` pulls its input through a read
// callback and `explode` pushes its output through a write callback, so the
// caller does its file, CRC and progress work inside them. Both work inside a
// caller-owned WorkArea and allocate nothing.
//
// Callers that are handed their input piece by piece (rather than asked for
// it) use the push form: implode_begin, implode_feed..., implode_finish.
#include <cstddef>
#include <cstdint>

namespace qnd::codec {

// Fills up to *size bytes of buffer and returns how many it delivered;
// 0 means the end of the input.
using ReadFn = unsigned (*)(char* buffer, unsigned* size, void* user);
// Takes exactly *size bytes.
using WriteFn = void (*)(char* buffer, unsigned* size, void* user);

enum LiteralMode : unsigned { kBinary = 0, kAscii = 1 };

enum Result : unsigned {
    kOk = 0,
    kBadDictionary = 1,   // implode: size not 1024/2048/4096; explode: header bits not 4-6
    kBadMode = 2,         // literal mode not 0 or 1
    kBadData = 3,         // explode: the first read delivered 4 bytes or fewer
    kTruncated = 4,       // explode: input ended before the end mark, or the stream is corrupt
};

// Bytes the compressor reads per call, writes per call, and the longest copy it emits.
inline constexpr unsigned kImplodeReadSize = 4096;
inline constexpr unsigned kImplodeWriteSize = 2048;
inline constexpr unsigned kExplodeReadSize = 2048;
inline constexpr unsigned kExplodeWriteSize = 4096;
inline constexpr unsigned kLongestCopy = 516;

inline constexpr std::size_t kWorkAreaSize = 360 * 1024;

// One work area serves either direction, one stream at a time. Kept across
// streams, it spares implode the clearing of its match tables: a finished
// stream clears only the entries it used and leaves the area marked ready;
// explode and an unfinished stream leave it unmarked, and the next implode
// then clears the tables whole.
struct alignas(64) WorkArea {
    unsigned char bytes[kWorkAreaSize];
    bool implode_ready = false;
};

// Compresses everything `read` delivers. Returns kOk, kBadDictionary or kBadMode
// (checked in that order, before any output).
unsigned implode(ReadFn read, WriteFn write, WorkArea& work, void* user, unsigned mode,
                 unsigned dictionary_size);

// Decompresses one stream. Returns kOk when the end mark was reached, or one of
// the failures above; the bytes decoded before a failure are written.
unsigned explode(ReadFn read, WriteFn write, WorkArea& work, void* user);
// The same decoder as a processor without BMI2 runs it (explode picks the
// BMI2 code where the processor has it): for the tests, which run both.
unsigned explode_without_bmi2(ReadFn read, WriteFn write, WorkArea& work, void* user);

// Push form of implode: the same stream, fed by the caller.
unsigned implode_begin(WorkArea& work, WriteFn write, void* user, unsigned mode,
                       unsigned dictionary_size);
void implode_feed(WorkArea& work, const void* data, std::size_t length);
void implode_finish(WorkArea& work);  // end mark and the last partial block

}  // namespace qnd::codec
