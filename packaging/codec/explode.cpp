// Explode: decodes tokens through lookup tables indexed by the next bits of
// a 64-bit bit buffer, into an output window that keeps the last 4096 bytes
// (the largest distance) in front of the bytes not yet written.
//
// A stream is outside input: a distance that reaches before the first byte
// decoded, or input that ends inside a token, stops the decoder with
// kTruncated after writing what it had decoded. Nothing is read or written
// outside the work area's buffers.
#include "packaging/codec/code_tables.hpp"
#include "packaging/codec/implode.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace qnd::codec {
namespace {

constexpr unsigned kHistory = 4096;               // the largest distance
constexpr unsigned kFlushAt = kHistory + 60 * 1024;
constexpr unsigned kLongestDecoded = 518;
constexpr unsigned kSlack = 16;                   // copies run in 8-byte steps
constexpr unsigned kEndMark = 519;
constexpr unsigned kLongestToken = 1 + 7 + 8 + 8 + 6;

static_assert(tables::kLiteralCode.length[0] <= tables::kMaxCodeBits);

struct Decompressor {
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    void* user = nullptr;
    bool ascii = false;
    unsigned dict_bits = 0;
    std::uint64_t bits = 0;     // next stream bits, least significant first; zero above `count`
    unsigned count = 0;
    unsigned in_pos = 0;
    unsigned in_end = 0;
    bool input_done = false;
    unsigned out_pos = 0;       // window index of the next byte decoded
    unsigned written = 0;       // window index of the first byte not yet written
    unsigned char in[kExplodeReadSize + kSlack];
    unsigned char out[kFlushAt + kLongestDecoded + kSlack];

    bool read_more() {
        if (input_done) return false;
        unsigned size = kExplodeReadSize;
        const unsigned n = read(reinterpret_cast<char*>(in), &size, user);
        if (n == 0) {
            input_done = true;
            return false;
        }
        in_pos = 0;
        in_end = std::min(n, kExplodeReadSize);
        return true;
    }

    // Brings the buffer to at least kLongestToken bits unless the input ends.
    void refill() {
        if (count >= kLongestToken) return;
        if (in_end - in_pos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in + in_pos, 8);
            bits |= word << count;
            in_pos += (63 - count) >> 3;
            count |= 56;
            // Bits past `count` came from bytes not yet consumed: clear them.
            bits &= (std::uint64_t{1} << count) - 1;
            return;
        }
        while (count <= 56) {
            if (in_pos == in_end && !read_more()) return;
            bits |= std::uint64_t{in[in_pos++]} << count;
            count += 8;
        }
    }

    void write_pending(bool all) {
        while (out_pos - written >= kExplodeWriteSize) {
            unsigned size = kExplodeWriteSize;
            write(reinterpret_cast<char*>(out + written), &size, user);
            written += kExplodeWriteSize;
        }
        if (all && out_pos > written) {
            unsigned size = out_pos - written;
            write(reinterpret_cast<char*>(out + written), &size, user);
            written = out_pos;
        }
    }

    void make_room() {
        write_pending(false);
        const unsigned shift = out_pos - kHistory;
        std::memmove(out, out + shift, kHistory);
        out_pos -= shift;
        written -= shift;
    }

    // Copies `length` bytes from `distance` back to window index `at`; returns the index past them.
    unsigned copy(unsigned at, unsigned length, unsigned distance) {
        unsigned char* to = out + at;
        const unsigned char* from = to - distance;
        if (distance >= 8) {
            for (unsigned k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            for (unsigned k = 0; k < length; ++k) to[k] = from[k];
        }
        return at + length;
    }

    unsigned run() {
        // The bit buffer and the output index live in locals: a byte stored
        // into the window could otherwise alias them, and the compiler would
        // reload them after every store. They go back to the members around
        // every call that uses the members, and before returning.
        std::uint64_t b = bits;
        unsigned n = count;
        unsigned pos = out_pos;
        auto store = [&] {
            bits = b;
            count = n;
            out_pos = pos;
        };
        auto load = [&] {
            b = bits;
            n = count;
            pos = out_pos;
        };
        auto finish = [&](unsigned result) {
            store();
            return result;
        };
        for (;;) {
            if (pos >= kFlushAt) {
                store();
                make_room();
                load();
            }
            if (n < kLongestToken) {
                store();
                refill();
                load();
            }
            if (n == 0) return finish(kTruncated);
            if ((b & 1) == 0 && !ascii) {
                // Binary literals are nine bits each: take all the bit buffer
                // holds in one go (at most seven, within the window's slack).
                if (n < 9) return finish(kTruncated);
                unsigned char* o = out + pos;
                do {
                    *o++ = static_cast<unsigned char>(b >> 1);
                    b >>= 9;
                    n -= 9;
                } while ((b & 1) == 0 && n >= 9);
                pos = static_cast<unsigned>(o - out);
                continue;
            }
            if ((b & 1) == 0) {
                const auto e = tables::kLiteralDecoder[(b >> 1) & ((1u << tables::kMaxCodeBits) - 1)];
                const unsigned used = 1u + e.length;
                if (used > n) return finish(kTruncated);
                b >>= used;
                n -= used;
                out[pos++] = static_cast<unsigned char>(e.symbol);
                continue;
            }
            const auto len_code = tables::kLengthDecoder[(b >> 1) & 0x7F];
            unsigned used = 1u + len_code.length;
            const unsigned extra = tables::kLengthExtra[len_code.symbol];
            const unsigned length =
                tables::kLengthBase[len_code.symbol] + (static_cast<unsigned>(b >> used) & ((1u << extra) - 1));
            used += extra;
            if (used > n) return finish(kTruncated);
            if (length == kEndMark) {
                b >>= used;
                n -= used;
                return finish(kOk);
            }
            const auto high = tables::kDistanceDecoder[(b >> used) & 0xFF];
            used += high.length;
            const unsigned low_bits = length == 2 ? 2 : dict_bits;
            const unsigned distance =
                ((unsigned{high.symbol} << low_bits) | (static_cast<unsigned>(b >> used) & ((1u << low_bits) - 1))) + 1;
            used += low_bits;
            if (used > n) return finish(kTruncated);
            b >>= used;
            n -= used;
            // The window always holds min(bytes decoded, kHistory) bytes before pos.
            if (distance > pos) return finish(kTruncated);
            pos = copy(pos, length, distance);
        }
    }
};

static_assert(sizeof(Decompressor) <= kWorkAreaSize, "the work area must hold the decompressor");

}  // namespace

unsigned explode(ReadFn read, WriteFn write, WorkArea& work, void* user) {
    work.implode_ready = false;  // the decompressor takes the compressor's place
    auto* d = new (work.bytes) Decompressor;
    d->read = read;
    d->write = write;
    d->user = user;
    unsigned size = kExplodeReadSize;
    const unsigned first = read(reinterpret_cast<char*>(d->in), &size, user);
    if (first <= 4) return kBadData;
    d->in_end = std::min(first, kExplodeReadSize);
    const unsigned mode = d->in[0];
    const unsigned dict_bits = d->in[1];
    if (dict_bits < 4 || dict_bits > 6) return kBadDictionary;
    if (mode != kBinary && mode != kAscii) return kBadMode;
    d->ascii = mode == kAscii;
    d->dict_bits = dict_bits;
    d->in_pos = 2;
    const unsigned result = d->run();
    d->write_pending(true);
    return result;
}

}  // namespace qnd::codec
