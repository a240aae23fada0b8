// Implode: LZ77 over a sliding window with lazy matching, written in the
// fixed prefix codes of the stream format.
//
// The match finder keeps hash chains of three-byte strings (newest first, at
// most kChainDepth candidates per position) and, for two-byte matches, the
// last position of every byte pair; a two-byte match only pays when its
// distance fits the 8 bits the format gives it, so only the nearest pair is
// ever wanted. Positions are counted from the start of the stream, so the
// tables never need rebasing when the window slides: chains store distances
// to the previous position, and every candidate is checked byte by byte
// before it is used, so a stale entry can cost time but never correctness.
#include "packaging/codec/code_tables.hpp"
#include "packaging/codec/implode.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace qnd::codec {
namespace {

constexpr unsigned kMaxDictionary = 4096;
constexpr unsigned kBlock = 64 * 1024;
// Coding position p looks at up to kLongestCopy bytes from p + 1 (lazy step)
// and hashes three bytes there.
constexpr unsigned kNeedAhead = kLongestCopy + 4;
constexpr unsigned kWindowCapacity = kMaxDictionary + kBlock + kNeedAhead;
constexpr unsigned kSlack = 16;           // word-wide loads past the data
constexpr unsigned kHashBits = 15;
constexpr unsigned kChainRing = 8192;     // > kMaxDictionary: a live chain link is never overwritten
constexpr unsigned kChainDepth = 48;
constexpr std::uint16_t kNoPrevious = 0xFFFF;
constexpr unsigned kLazyBelow = 8;        // only matches shorter than this look one byte ahead
constexpr unsigned kEndMark = 519;
constexpr std::uint32_t kFirstBase = 1u << 16;
// Up to this many bytes a finished stream zeroes its table entries one by
// one; above, clearing the tables whole is cheaper.
constexpr unsigned kForgetOneByOne = 8192;

struct Token {
    std::uint32_t bits;
    std::uint32_t length;
};

// The flag bit, length code and extra bits of every copy length (and of the end mark).
constexpr std::array<Token, kEndMark + 1> build_length_tokens() {
    std::array<Token, kEndMark + 1> out{};
    for (unsigned len = 2; len <= kEndMark; ++len) {
        for (unsigned s = 0; s < 16; ++s) {
            const unsigned base = tables::kLengthBase[s];
            const unsigned extra = tables::kLengthExtra[s];
            if (len < base || len >= base + (1u << extra)) continue;
            const unsigned code_len = tables::kLengthCode.length[s];
            out[len].bits = 1u | (unsigned{tables::kLengthCode.bits[s]} << 1) |
                            ((len - base) << (1 + code_len));
            out[len].length = 1 + code_len + extra;
        }
    }
    return out;
}
constexpr auto kLengthTokens = build_length_tokens();

struct Match {
    unsigned length = 0;
    unsigned distance = 0;
};

inline std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline unsigned hash3(const unsigned char* p) {
    return ((load32(p) & 0xFFFFFFu) * 2654435761u) >> (32 - kHashBits);
}
inline unsigned pair_of(const unsigned char* p) { return p[0] | (unsigned{p[1]} << 8); }

// Number of equal bytes at a and b, at most limit; a and b may be read 8 bytes at a time up to limit + 7.
inline unsigned common_length(const unsigned char* a, const unsigned char* b, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
        const std::uint64_t x = load64(a + n) ^ load64(b + n);
        if (x != 0) return n + static_cast<unsigned>(__builtin_ctzll(x) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Compressor {
    WriteFn write = nullptr;
    void* user = nullptr;
    unsigned dict_bits = 0;
    unsigned dict_size = 0;
    std::uint64_t acc = 0;      // pending output bits, least significant first
    unsigned acc_bits = 0;
    unsigned out_len = 0;
    std::uint32_t base = 0;     // stream position of window[0]
    unsigned pos = 0;           // window index of the next byte to code
    unsigned fill = 0;          // window index past the last byte held
    Token literal[256]{};
    unsigned char out[kImplodeWriteSize + kSlack];
    std::uint32_t head[1u << kHashBits];
    std::uint16_t previous[kChainRing];
    std::uint16_t last_pair[1u << 16];
    unsigned char window[kWindowCapacity + kSlack];

    // The tables a stream reads before it writes: every head and pair entry
    // zero. The chain links need no clearing: a link is only followed from a
    // position of the same stream, whose insertion wrote it.
    void clear_tables() {
        std::memset(head, 0, sizeof head);
        std::memset(last_pair, 0, sizeof last_pair);
    }

    // After a stream: zeroes the entries it wrote, one by one while its bytes
    // are all still in the window and few, else whole.
    void forget_stream() {
        if (base != kFirstBase || fill > kForgetOneByOne) {
            clear_tables();
            return;
        }
        for (unsigned i = 0; i + 1 < fill; ++i) {
            if (i + 2 < fill) head[hash3(window + i)] = 0;
            last_pair[pair_of(window + i)] = 0;
        }
    }

    void start(WriteFn w, void* u, unsigned mode, unsigned bits) {
        write = w;
        user = u;
        dict_bits = bits;
        dict_size = 1u << (bits + 6);
        acc = 0;
        acc_bits = 0;
        // Stream positions start past the largest distance, so the zeroed
        // tables name nothing reachable.
        base = kFirstBase;
        pos = 0;
        fill = 0;
        for (unsigned b = 0; b < 256; ++b) {
            if (mode == kBinary) {
                literal[b] = {b << 1, 9};
            } else {
                literal[b] = {unsigned{tables::kLiteralCode.bits[b]} << 1,
                              1u + tables::kLiteralCode.length[b]};
            }
        }
        out[0] = static_cast<unsigned char>(mode);
        out[1] = static_cast<unsigned char>(bits);
        out_len = 2;
    }

    void put(std::uint64_t bits, unsigned count) {
        acc |= bits << acc_bits;
        acc_bits += count;
        if (acc_bits >= 32) {
            store32(out + out_len, static_cast<std::uint32_t>(acc));
            out_len += 4;
            acc >>= 32;
            acc_bits -= 32;
            if (out_len >= kImplodeWriteSize) emit_block();
        }
    }

    void emit_block() {
        unsigned size = kImplodeWriteSize;
        write(reinterpret_cast<char*>(out), &size, user);
        out_len -= kImplodeWriteSize;
        std::memmove(out, out + kImplodeWriteSize, out_len);
    }

    void put_literal(unsigned char b) { put(literal[b].bits, literal[b].length); }

    void put_copy(unsigned length, unsigned distance) {
        const Token& t = kLengthTokens[length];
        const unsigned stored = distance - 1;
        const unsigned low_bits = length == 2 ? 2 : dict_bits;
        const unsigned high = stored >> low_bits;
        const unsigned low = stored & ((1u << low_bits) - 1);
        const unsigned high_len = tables::kDistanceCode.length[high];
        const std::uint64_t dist_bits = tables::kDistanceCode.bits[high] | (std::uint64_t{low} << high_len);
        put(t.bits | (dist_bits << t.length), t.length + high_len + low_bits);
    }

    void insert(unsigned i) {
        const std::uint32_t at = base + i;
        if (i + 2 < fill) {
            const unsigned h = hash3(window + i);
            const std::uint32_t d = at - head[h];
            previous[at & (kChainRing - 1)] = d <= kMaxDictionary ? static_cast<std::uint16_t>(d) : kNoPrevious;
            head[h] = at;
        }
        if (i + 1 < fill) last_pair[pair_of(window + i)] = static_cast<std::uint16_t>(at);
    }

    Match find(unsigned i) const {
        Match best;
        const unsigned limit = std::min(kLongestCopy, fill - i);
        if (limit < 2) return best;
        const unsigned char* cur = window + i;
        const std::uint32_t at = base + i;
        if (limit >= 3) {
            unsigned best_len = 2;
            std::uint32_t d = at - head[hash3(cur)];
            for (unsigned depth = kChainDepth; d != 0 && d <= dict_size && d <= i; ) {
                const unsigned char* cand = cur - d;
                if (cand[best_len] == cur[best_len] && cand[0] == cur[0] && cand[1] == cur[1]) {
                    const unsigned len = common_length(cand, cur, limit);
                    if (len > best_len) {
                        best_len = len;
                        best = {len, d};
                        if (len >= limit) break;
                    }
                }
                if (--depth == 0) break;
                const std::uint16_t step = previous[(at - d) & (kChainRing - 1)];
                if (step == kNoPrevious) break;
                d += step;
            }
        }
        if (best.length == 0) {
            // A two-byte copy: its distance must fit 8 bits.
            const unsigned d = static_cast<std::uint16_t>(at - last_pair[pair_of(cur)]);
            if (d != 0 && d <= 256 && d <= i && cur[-static_cast<int>(d)] == cur[0] &&
                cur[1 - static_cast<int>(d)] == cur[1])
                best = {2, d};
        }
        return best;
    }

    // Codes every position that has enough look-ahead (all of them when final).
    void compress(bool final) {
        const unsigned stop = final ? fill : (fill > kNeedAhead ? fill - kNeedAhead : 0);
        bool carried = false;
        Match next;
        while (pos < stop) {
            const Match m = carried ? next : find(pos);
            carried = false;
            insert(pos);
            if (m.length < 2) {
                put_literal(window[pos]);
                ++pos;
                continue;
            }
            if (m.length < kLazyBelow && pos + 1 < fill) {
                next = find(pos + 1);
                if (next.length >= m.length + 2 || (next.length == m.length + 1 && m.distance - 1 > 128)) {
                    put_literal(window[pos]);
                    ++pos;
                    carried = true;
                    continue;
                }
            }
            put_copy(m.length, m.distance);
            for (unsigned j = pos + 1; j < pos + m.length; ++j) insert(j);
            pos += m.length;
        }
    }

    // Keeps the dictionary and the uncoded bytes, at the front of the window.
    void slide() {
        const unsigned keep_from = pos - std::min(pos, dict_size);
        std::memmove(window, window + keep_from, fill - keep_from);
        pos -= keep_from;
        fill -= keep_from;
        base += keep_from;
    }

    void make_room(unsigned wanted) {
        if (kWindowCapacity - fill >= wanted) return;
        compress(false);
        slide();
    }

    void finish() {
        compress(true);
        put(kLengthTokens[kEndMark].bits, kLengthTokens[kEndMark].length);
        while (acc_bits > 0) {
            out[out_len++] = static_cast<unsigned char>(acc);
            acc >>= 8;
            acc_bits = acc_bits > 8 ? acc_bits - 8 : 0;
            if (out_len >= kImplodeWriteSize) emit_block();
        }
        if (out_len > 0) {
            unsigned size = out_len;
            write(reinterpret_cast<char*>(out), &size, user);
            out_len = 0;
        }
    }
};

static_assert(sizeof(Compressor) <= kWorkAreaSize, "the work area must hold the compressor");
static_assert(kWindowCapacity - kMaxDictionary - kNeedAhead >= kImplodeReadSize);

unsigned check(unsigned mode, unsigned dictionary_size, unsigned* bits) {
    switch (dictionary_size) {
        case 1024: *bits = 4; break;
        case 2048: *bits = 5; break;
        case 4096: *bits = 6; break;
        default: return kBadDictionary;
    }
    if (mode != kBinary && mode != kAscii) return kBadMode;
    return kOk;
}

Compressor& compressor_in(WorkArea& work) { return *std::launder(reinterpret_cast<Compressor*>(work.bytes)); }

}  // namespace

unsigned implode_begin(WorkArea& work, WriteFn write, void* user, unsigned mode, unsigned dictionary_size) {
    unsigned bits = 0;
    if (const unsigned r = check(mode, dictionary_size, &bits); r != kOk) return r;
    Compressor* c;
    if (work.implode_ready) {
        c = &compressor_in(work);  // the last stream's compressor, its tables clear
    } else {
        c = new (work.bytes) Compressor;
        c->clear_tables();
    }
    work.implode_ready = false;
    c->start(write, user, mode, bits);
    return kOk;
}

void implode_feed(WorkArea& work, const void* data, std::size_t length) {
    Compressor& c = compressor_in(work);
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        c.make_room(1);
        const std::size_t n = std::min<std::size_t>(length, kWindowCapacity - c.fill);
        std::memcpy(c.window + c.fill, bytes, n);
        c.fill += static_cast<unsigned>(n);
        bytes += n;
        length -= n;
    }
}

void implode_finish(WorkArea& work) {
    Compressor& c = compressor_in(work);
    c.finish();
    c.forget_stream();
    work.implode_ready = true;
}

unsigned implode(ReadFn read, WriteFn write, WorkArea& work, void* user, unsigned mode,
                 unsigned dictionary_size) {
    if (const unsigned r = implode_begin(work, write, user, mode, dictionary_size); r != kOk) return r;
    Compressor& c = compressor_in(work);
    for (bool end = false; !end;) {
        c.make_room(kImplodeReadSize);
        unsigned got = 0;
        while (got < kImplodeReadSize) {
            unsigned size = kImplodeReadSize - got;
            const unsigned wanted = size;
            const unsigned n = read(reinterpret_cast<char*>(c.window + c.fill + got), &size, user);
            if (n == 0) {
                end = true;
                break;
            }
            got += std::min(n, wanted);
        }
        c.fill += got;
    }
    implode_finish(work);
    return kOk;
}

}  // namespace qnd::codec
