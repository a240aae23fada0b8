// Explode: decodes tokens through lookup tables indexed by the next bits of
// a 64-bit bit buffer, into an output window that keeps the last 4096 bytes
// (the largest distance) in front of the bytes not yet written.
//
// Most tokens go through a fast loop: while eight input bytes remain in the
// buffer it refills the bit buffer with one 64-bit load (56 bits or more,
// where the longest token takes 30), so a token needs no bounds check. The
// binary literals in front of a copy are taken two at a time with no
// branch between literal and copy, and longer runs in a burst; a short
// copy's length code, extra bits and distance code come from one lookup of
// a table made for the stream's dictionary size, made behind none, one and
// two literals at once; copies move 8 or 16 bytes a step, a period under 8
// bytes first grown to 8 or more. Near the end of the input a careful path
// decodes one token at a time with every check.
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
constexpr unsigned kSlack = 64;                   // copies write past their end (copy_match)
constexpr unsigned kEndMark = 519;
constexpr unsigned kLongestToken = 1 + 7 + 8 + 8 + 6;
constexpr unsigned kWordBytes = 8;                // one refill's load
constexpr unsigned kCarry = kWordBytes - 1;       // input bytes kept in front of the next read

static_assert(tables::kLiteralCode.length[0] <= tables::kMaxCodeBits);

const bool kHasBmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
}();

// The table of short copies, one per dictionary size: indexed by the
// kCopyBits stream bits after a copy's flag bit, an entry decodes a copy of
// at most kShortCopy bytes whose length code, extra bits and distance code
// fit in those bits: its length, the bits up to the distance's low bits
// (flag included), the bits of the whole token, the mask of the low bits,
// and the distance the high symbol gives, plus 1. 0 for every other copy
// (long ones, codes that do not fit, the end mark), decoded code by code.
constexpr unsigned kCopyBits = 13;
constexpr unsigned kShortCopy = 16;

struct ShortCopy {
    static constexpr unsigned kUsedShift = 5;
    static constexpr unsigned kTokenShift = 9;
    static constexpr unsigned kMaskShift = 14;
    static constexpr unsigned kDistanceShift = 20;
};

using CopyTable = std::array<std::uint32_t, (1u << kCopyBits)>;

constexpr CopyTable build_copy_decoder(unsigned dict_bits) {
    CopyTable table{};
    for (unsigned s = 0; s < 16; ++s) {
        const unsigned length_bits = tables::kLengthCode.length[s];
        const unsigned extra = tables::kLengthExtra[s];
        if (length_bits + extra >= kCopyBits) continue;
        for (unsigned value = 0; value < (1u << extra); ++value) {
            const unsigned length = tables::kLengthBase[s] + value;
            if (length > kShortCopy) continue;
            const unsigned low_bits = length == 2 ? 2 : dict_bits;
            const unsigned head = tables::kLengthCode.bits[s] | (value << length_bits);
            for (unsigned d = 0; d < 64; ++d) {
                const unsigned used = length_bits + extra + tables::kDistanceCode.length[d];
                if (used > kCopyBits) continue;
                const unsigned pattern = head | (unsigned{tables::kDistanceCode.bits[d]} << (length_bits + extra));
                const std::uint32_t entry = length | ((1u + used) << ShortCopy::kUsedShift) |
                                            ((1u + used + low_bits) << ShortCopy::kTokenShift) |
                                            (((1u << low_bits) - 1) << ShortCopy::kMaskShift) |
                                            (((d << low_bits) + 1) << ShortCopy::kDistanceShift);
                for (unsigned fill = 0; fill < (1u << (kCopyBits - used)); ++fill)
                    table[pattern | (fill << used)] = entry;
            }
        }
    }
    return table;
}

constexpr std::array<CopyTable, 3> kCopyDecoders = {build_copy_decoder(4), build_copy_decoder(5),
                                                     build_copy_decoder(6)};

// A copy decoded code by code from the bits at the bottom of `b` (its flag
// bit first): its length (kEndMark for the end mark), its distance, and the
// bits it takes (for the end mark, up to its extra bits). Bits past the
// stream's end read as zeros; the caller checks that it had them all.
struct CodedCopy {
    unsigned length;
    unsigned distance;
    unsigned used;
};

inline CodedCopy decode_copy(std::uint64_t b, unsigned long_low_bits) {
    const auto len_code = tables::kLengthDecoder[(b >> 1) & 0x7F];
    unsigned used = 1u + len_code.length;
    const unsigned extra = tables::kLengthExtra[len_code.symbol];
    const unsigned length =
        tables::kLengthBase[len_code.symbol] + (static_cast<unsigned>(b >> used) & ((1u << extra) - 1));
    used += extra;
    if (length == kEndMark) return {length, 0, used};
    const auto high = tables::kDistanceDecoder[(b >> used) & 0xFF];
    used += high.length;
    const unsigned low_bits = length == 2 ? 2 : long_low_bits;
    const unsigned distance =
        ((unsigned{high.symbol} << low_bits) | (static_cast<unsigned>(b >> used) & ((1u << low_bits) - 1))) + 1;
    return {length, distance, used + low_bits};
}

// One load, then one store: the two may overlap (a period under 8 bytes).
inline void copy8(unsigned char* to, const unsigned char* from) {
    std::uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
}
inline void copy16(unsigned char* to, const unsigned char* from) {
    unsigned char v[16];
    std::memcpy(v, from, 16);
    std::memcpy(to, v, 16);
}

// Copies `length` bytes from `distance` back to `to`, in steps that may
// write past the end, up to 64 bytes from `to` or 15 past the last (within
// the window's slack; later tokens write over them). Every byte a step
// keeps comes from a byte already right.
inline void copy_match(unsigned char* to, unsigned length, unsigned distance) {
    if (distance >= 16) {
        // Most long copies are under 64 bytes: those take no branch.
        const unsigned char* from = to - distance;
        for (unsigned k = 0; k < 64; k += 16) copy16(to + k, from + k);
        for (unsigned k = 64; k < length; k += 16) copy16(to + k, from + k);
        return;
    }
    if (distance == 1) {  // a run of one byte: blanks and zeros
        if (length > 64) {  // the library's wide stores, for long runs
            std::memset(to, to[-1], length);
            return;
        }
        unsigned char repeated[16];
        std::memset(repeated, to[-1], sizeof repeated);
        for (unsigned k = 0; k < length; k += 16) std::memcpy(to + k, repeated, 16);
        return;
    }
    unsigned k = 0;
    unsigned period = distance;
    if (distance < 8) {
        // Each 8-byte step from `distance` back adds `distance` right bytes;
        // once 8 or more stand, their count, a multiple of the distance, is a
        // period of 8 bytes or more that whole steps can copy from.
        while (k < 8) {
            copy8(to + k, to + k - distance);
            k += distance;
        }
        period = k;
    }
    for (; k < length; k += 8) copy8(to + k, to + k - period);
}

struct Decompressor {
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    void* user = nullptr;
    bool ascii = false;
    bool bmi2 = false;          // the fast loop compiled for BMI2
    unsigned dict_bits = 0;
    // Next stream bits, least significant first. Above `count` it holds the
    // bits of the bytes that follow in the input buffer, or zeros.
    std::uint64_t bits = 0;
    unsigned count = 0;
    unsigned in_pos = 0;
    unsigned in_end = 0;
    bool input_done = false;
    unsigned out_pos = 0;       // window index of the next byte decoded
    unsigned written = 0;       // window index of the first byte not yet written
    unsigned char in[kCarry + kExplodeReadSize + kSlack];
    unsigned char out[kFlushAt + kLongestDecoded + kSlack];

    // Reads the next block behind the bytes not yet taken (fewer than eight,
    // moved to the front); false at the end of the input.
    bool read_more() {
        if (input_done) return false;
        const unsigned left = in_end - in_pos;
        std::memmove(in, in + in_pos, left);
        in_pos = 0;
        in_end = left;
        unsigned size = kExplodeReadSize;
        const unsigned n = read(reinterpret_cast<char*>(in + left), &size, user);
        if (n == 0) {
            input_done = true;
            return false;
        }
        in_end = left + std::min(n, kExplodeReadSize);
        return true;
    }

    // Eight bytes or more in the buffer, unless the input ends first.
    bool word_ahead() {
        while (in_end - in_pos < kWordBytes) {
            if (!read_more()) return false;
        }
        return true;
    }

    // Brings the buffer to at least kLongestToken bits unless the input ends.
    void refill_bytes() {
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

    static constexpr unsigned kContinue = ~0u;

    unsigned run() {
        for (;;) {
            if (out_pos >= kFlushAt) make_room();
            if (in_end - in_pos < kWordBytes && !word_ahead()) {
                // The input's last bytes: one token with every check.
                if (const unsigned r = careful_token(); r != kContinue) return r;
                continue;
            }
            const unsigned r = bmi2 ? (ascii ? fast_tokens_bmi2<true>() : fast_tokens_bmi2<false>())
                                    : (ascii ? fast_tokens<true>() : fast_tokens<false>());
            if (r != kContinue) return r;
        }
    }

    // The fast loop as any x86-64 runs it, and compiled for BMI2, whose
    // shifts by a register count take one step instead of two or three:
    // the loop shifts its bit buffer by a computed count several times a
    // token, and runs about a tenth faster so.
    template <bool kAsciiLiterals>
    unsigned fast_tokens() {
        return fast_tokens_body<kAsciiLiterals>();
    }
    template <bool kAsciiLiterals>
    __attribute__((target("bmi2"))) unsigned fast_tokens_bmi2() {
        return fast_tokens_body<kAsciiLiterals>();
    }

    // Tokens while the window has room and eight input bytes remain; the
    // end mark's or a failure's result, else kContinue.
    template <bool kAsciiLiterals>
    [[gnu::always_inline]] unsigned fast_tokens_body() {
        // The bit buffer, its count and the window and input indexes live in
        // locals: a byte stored into the window could otherwise alias them,
        // and the compiler would reload them after every store. They go
        // back to the members on the way out.
        std::uint64_t b = bits;
        unsigned n = count;
        unsigned pos = out_pos;
        unsigned at = in_pos;
        const unsigned end = in_end;
        auto finish = [&](unsigned result) {
            bits = b;
            count = n;
            out_pos = pos;
            in_pos = at;
            return result;
        };
        const unsigned long_low_bits = dict_bits;
        const std::uint32_t* const copies = kCopyDecoders[long_low_bits - 4].data();
        while (pos < kFlushAt && end - at >= kWordBytes) {
            // Refill: 56 bits or more, from one load of the next eight bytes.
            std::uint64_t word;
            std::memcpy(&word, in + at, 8);
            b |= word << n;
            at += (63 - n) >> 3;
            n |= 56;

            constexpr unsigned kCopyMask = (1u << kCopyBits) - 1;
            std::uint32_t e;
            if constexpr (kAsciiLiterals) {
                if ((b & 1) == 0) {
                    const auto literal = tables::kLiteralDecoder[(b >> 1) & ((1u << tables::kMaxCodeBits) - 1)];
                    const unsigned used = 1u + literal.length;
                    b >>= used;
                    n -= used;
                    out[pos++] = literal.symbol;
                    continue;
                }
                e = copies[(b >> 1) & kCopyMask];
            } else {
                // The binary literals in front of the next copy, nine bits
                // each: up to two taken with no branch (their bytes are
                // stored either way; a copy writes over what was no literal).
                // The copy's entry is looked up behind none, one and two
                // literals at once, so the lookup does not wait for the count.
                const std::uint32_t behind_none = copies[(b >> 1) & kCopyMask];
                const std::uint32_t behind_one = copies[(b >> 10) & kCopyMask];
                const std::uint32_t behind_two = copies[(b >> 19) & kCopyMask];
                const auto first = static_cast<unsigned>(~b & 1);
                const auto second = first & static_cast<unsigned>(~(b >> 9) & 1);
                const unsigned literals = first + second;
                out[pos] = static_cast<unsigned char>(b >> 1);
                out[pos + 1] = static_cast<unsigned char>(b >> 10);
                pos += literals;
                b >>= 9 * literals;
                n -= 9 * literals;
                if ((b & 1) == 0) {
                    // A longer run (text without repeats, random bytes): as
                    // many more as the bit buffer holds, then a refill.
                    unsigned char* o = out + pos;
                    do {
                        *o++ = static_cast<unsigned char>(b >> 1);
                        b >>= 9;
                        n -= 9;
                    } while ((b & 1) == 0 && n >= 9);
                    pos = static_cast<unsigned>(o - out);
                    continue;
                }
                e = second != 0 ? behind_two : behind_none;
                e = first != second ? behind_one : e;
            }
            if (e != 0) {
                const unsigned length = e & 0x1F;
                const unsigned used = (e >> ShortCopy::kUsedShift) & 0xF;
                const unsigned token = (e >> ShortCopy::kTokenShift) & 0x1F;
                const auto low_mask = static_cast<unsigned>(e >> ShortCopy::kMaskShift) & 0x3F;
                const unsigned distance =
                    (e >> ShortCopy::kDistanceShift) + (static_cast<unsigned>(b >> used) & low_mask);
                b >>= token;
                n -= token;
                // The window always holds min(bytes decoded, kHistory) bytes before pos.
                if (distance > pos) [[unlikely]] return finish(kTruncated);
                if (distance >= 16) {
                    copy16(out + pos, out + pos - distance);
                } else {
                    copy_match(out + pos, length, distance);
                }
                pos += length;
                continue;
            }
            // A long copy, or codes that do not fit the table, or the end mark.
            const CodedCopy c = decode_copy(b, long_low_bits);
            b >>= c.used;
            n -= c.used;
            if (c.length == kEndMark) return finish(kOk);
            if (c.distance > pos) return finish(kTruncated);
            copy_match(out + pos, c.length, c.distance);
            pos += c.length;
        }
        return finish(kContinue);
    }

    // One token from the members' state, with a check of every bit it
    // takes; kContinue when one was decoded and more may follow.
    unsigned careful_token() {
        if (count < kLongestToken) refill_bytes();
        std::uint64_t b = bits;
        unsigned n = count;
        auto done = [&](unsigned result) {
            bits = b;
            count = n;
            return result;
        };
        if (n == 0) return done(kTruncated);
        if ((b & 1) == 0) {
            unsigned symbol, used;
            if (!ascii) {
                symbol = static_cast<unsigned>(b >> 1) & 0xFF;
                used = 9;
            } else {
                const auto e = tables::kLiteralDecoder[(b >> 1) & ((1u << tables::kMaxCodeBits) - 1)];
                symbol = e.symbol;
                used = 1u + e.length;
            }
            if (used > n) return done(kTruncated);
            b >>= used;
            n -= used;
            out[out_pos++] = static_cast<unsigned char>(symbol);
            return done(kContinue);
        }
        const CodedCopy c = decode_copy(b, dict_bits);
        if (c.used > n) return done(kTruncated);
        b >>= c.used;
        n -= c.used;
        if (c.length == kEndMark) return done(kOk);
        if (c.distance > out_pos) return done(kTruncated);
        copy_match(out + out_pos, c.length, c.distance);
        out_pos += c.length;
        return done(kContinue);
    }
};

static_assert(sizeof(Decompressor) <= kWorkAreaSize, "the work area must hold the decompressor");

unsigned explode_with(ReadFn read, WriteFn write, WorkArea& work, void* user, bool bmi2) {
    work.implode_ready = false;  // the decompressor takes the compressor's place
    auto* d = new (work.bytes) Decompressor;
    d->bmi2 = bmi2;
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

}  // namespace

unsigned explode(ReadFn read, WriteFn write, WorkArea& work, void* user) {
    return explode_with(read, write, work, user, kHasBmi2);
}

unsigned explode_without_bmi2(ReadFn read, WriteFn write, WorkArea& work, void* user) {
    return explode_with(read, write, work, user, false);
}

}  // namespace qnd::codec
