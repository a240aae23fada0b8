// The size-specialised half of the arithmetic: squaring, multiplication and
// reduction for the five operand sizes, and the sliding-window exponent
// plans that run on them. The routines are written once as templates over
// the operand size and work on 64-bit limbs, which a 64-bit processor
// multiplies in one instruction; the numbers outside are unchanged.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "keymedia/crypto/bignum.hpp"

namespace qnd::crypto {

using U32 = std::uint32_t;
using U64 = std::uint64_t;
__extension__ typedef unsigned __int128 U128;

constexpr int kMaxLimbs = 8;

// The operand loops run a compile-time number of times; unrolling them keeps
// the carries in registers.
#define QND_UNROLL _Pragma("GCC unroll 16")

// What the reduction needs to know about one modulus.
struct ModulusContext {
    int limbs = 0;
    int shift = 0;             // leading zero bits of the top limb
    U64 normalised[kMaxLimbs];  // modulus << shift
    U64 reciprocal = 0;         // of the normalised top limb
    // residues[i] = 2^(64 * (limbs + 2 + i)) mod modulus, for the folding
    U64 residues[kMaxLimbs][kMaxLimbs];
};

namespace {

// q = floor((u1, u0) / d) with d normalised and u1 < d, by a precomputed
// reciprocal (Moller and Granlund), so the hot loop has no divide.
inline U64 divide_2by1(U64& r, U64 u1, U64 u0, U64 d, U64 v) {
    U128 q = static_cast<U128>(v) * u1;
    q += (static_cast<U128>(u1) << 64) | u0;
    U64 q1 = static_cast<U64>(q >> 64) + 1;
    const U64 q0 = static_cast<U64>(q);
    U64 rr = u0 - q1 * d;
    if (rr > q0) {
        --q1;
        rr += d;
    }
    if (rr >= d) {
        ++q1;
        rr -= d;
    }
    r = rr;
    return q1;
}

inline U64 reciprocal_of(U64 d) {
    return static_cast<U64>(((static_cast<U128>(~d) << 64) | ~U64{0}) / d);
}

template <int N>
void multiply_n(U64* product, const U64* a, const U64* b) {
    U64 r[2 * N] = {};
    QND_UNROLL
    for (int i = 0; i < N; ++i) {
        U64 carry = 0;
        QND_UNROLL
        for (int j = 0; j < N; ++j) {
            const U128 t = static_cast<U128>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<U64>(t);
            carry = static_cast<U64>(t >> 64);
        }
        r[i + N] = carry;
    }
    std::memcpy(product, r, sizeof r);
}

// Each cross product once, doubled, then the squares on the diagonal.
template <int N>
void square_n(U64* product, const U64* a) {
    U64 r[2 * N] = {};
    QND_UNROLL
    for (int i = 0; i < N; ++i) {
        U64 carry = 0;
        QND_UNROLL
        for (int j = i + 1; j < N; ++j) {
            const U128 t = static_cast<U128>(a[i]) * a[j] + r[i + j] + carry;
            r[i + j] = static_cast<U64>(t);
            carry = static_cast<U64>(t >> 64);
        }
        r[i + N] = carry;
    }
    U64 top = 0;
    QND_UNROLL
    for (int i = 0; i < 2 * N; ++i) {
        const U64 next = r[i] >> 63;
        r[i] = (r[i] << 1) | top;
        top = next;
    }
    U64 carry = 0;
    QND_UNROLL
    for (int i = 0; i < N; ++i) {
        const U128 sq = static_cast<U128>(a[i]) * a[i];
        U128 t = static_cast<U128>(r[2 * i]) + static_cast<U64>(sq) + carry;
        r[2 * i] = static_cast<U64>(t);
        t = static_cast<U128>(r[2 * i + 1]) + static_cast<U64>(sq >> 64) + static_cast<U64>(t >> 64);
        r[2 * i + 1] = static_cast<U64>(t);
        carry = static_cast<U64>(t >> 64);
    }
    std::memcpy(product, r, sizeof r);
}

// Remainder of an (N + 3)-limb number, in place into its low N limbs: long
// division by the normalised modulus with three-plus-one quotient limbs.
template <int N>
void short_remainder_n(const ModulusContext& c, U64* x) {
    constexpr int kM = N + 3;
    U64 u[kM + 1];
    const int s = c.shift;
    if (s == 0) {
        std::memcpy(u, x, kM * sizeof(U64));
        u[kM] = 0;
    } else {
        u[kM] = x[kM - 1] >> (64 - s);
        for (int i = kM - 1; i > 0; --i) u[i] = (x[i] << s) | (x[i - 1] >> (64 - s));
        u[0] = x[0] << s;
    }
    const U64* v = c.normalised;
    const U64 top = v[N - 1];
    for (int j = kM - N; j >= 0; --j) {
        U64 qhat, rhat;
        bool check = true;
        if (u[j + N] >= top) {
            // Only equality is possible; the estimate is all ones.
            qhat = ~U64{0};
            const U128 r = static_cast<U128>(u[j + N - 1]) + top;
            rhat = static_cast<U64>(r);
            check = (r >> 64) == 0;
        } else {
            qhat = divide_2by1(rhat, u[j + N], u[j + N - 1], top, c.reciprocal);
        }
        if (N > 1) {
            while (check) {
                const U128 lhs = static_cast<U128>(qhat) * v[N - 2];
                const U128 rhs = (static_cast<U128>(rhat) << 64) | u[j + N - 2];
                if (lhs <= rhs) break;
                --qhat;
                const U64 previous = rhat;
                rhat += top;
                check = rhat >= previous;
            }
        }
        // Multiply and subtract; each borrow rides on the next carry.
        if (qhat == 0) continue;  // the folded number's top limbs are often below the modulus's
        U64 carry = 0;
        QND_UNROLL
        for (int i = 0; i < N; ++i) {
            const U128 p = static_cast<U128>(qhat) * v[i] + carry;
            const U64 lo = static_cast<U64>(p);
            carry = static_cast<U64>(p >> 64) + (u[i + j] < lo ? 1 : 0);
            u[i + j] -= lo;
        }
        const bool negative = u[j + N] < carry;
        u[j + N] -= carry;
        if (negative) {
            U64 add_carry = 0;
            QND_UNROLL
            for (int i = 0; i < N; ++i) {
                const U128 sum = static_cast<U128>(u[i + j]) + v[i] + add_carry;
                u[i + j] = static_cast<U64>(sum);
                add_carry = static_cast<U64>(sum >> 64);
            }
            u[j + N] += add_carry;
        }
    }
    if (s == 0) {
        std::memcpy(x, u, N * sizeof(U64));
    } else {
        for (int i = 0; i < N; ++i) x[i] = (u[i] >> s) | (u[i + 1] << (64 - s));
    }
}

// Reduces a 2N-limb product: its top N - 2 limbs are folded into the low
// N + 2 through the stored residues of their positions, and what is left
// (N + 3 limbs) goes through the short remainder.
template <int N>
void fold_n(const ModulusContext& c, const U64* product, U64* result) {
    U64 acc[N + 3];
    std::memcpy(acc, product, (N + 2) * sizeof(U64));
    acc[N + 2] = 0;
    for (int i = 0; i < N - 2; ++i) {
        const U64 word = product[N + 2 + i];
        const U64* residue = c.residues[i];
        U64 carry = 0;
        QND_UNROLL
        for (int j = 0; j < N; ++j) {
            const U128 t = static_cast<U128>(word) * residue[j] + acc[j] + carry;
            acc[j] = static_cast<U64>(t);
            carry = static_cast<U64>(t >> 64);
        }
        for (int j = N; j < N + 3 && carry != 0; ++j) {
            const U64 before = acc[j];
            acc[j] += carry;
            carry = acc[j] < before ? 1 : 0;
        }
    }
    short_remainder_n<N>(c, acc);
    std::memcpy(result, acc, N * sizeof(U64));
}

template <int N>
constexpr SizeRecord record_for() {
    return SizeRecord{&square_n<N>, &multiply_n<N>, &short_remainder_n<N>, &fold_n<N>, 8 * N};
}

void to_limbs(int limbs, const U32* words, U64* out) {
    for (int i = 0; i < limbs; ++i) out[i] = U64{words[2 * i]} | (U64{words[2 * i + 1]} << 32);
}

void from_limbs(int limbs, const U64* in, U32* words) {
    for (int i = 0; i < limbs; ++i) {
        words[2 * i] = static_cast<U32>(in[i]);
        words[2 * i + 1] = static_cast<U32>(in[i] >> 32);
    }
}

// False when the modulus's top limb is zero: such a modulus takes the
// general routines.
bool prepare(const SizeRecord& record, const U64* modulus, ModulusContext& c) {
    const int n = record.size / 8;
    if (modulus[n - 1] == 0) return false;
    c.limbs = n;
    c.shift = __builtin_clzll(modulus[n - 1]);
    for (int i = n - 1; i >= 0; --i) {
        c.normalised[i] = modulus[i] << c.shift;
        if (c.shift != 0 && i > 0) c.normalised[i] |= modulus[i - 1] >> (64 - c.shift);
    }
    c.reciprocal = reciprocal_of(c.normalised[n - 1]);
    // 2^(64 (n + 2)) mod m, then each next residue as the previous one
    // shifted up a limb and reduced again.
    if (n > 2) {
        U64 x[kMaxLimbs + 3] = {};
        x[n + 2] = 1;  // 2^(64 (n + 2)) needs n + 3 limbs
        record.short_remainder(c, x);
        std::memcpy(c.residues[0], x, n * sizeof(U64));
        for (int i = 1; i < n - 2; ++i) {
            U64 y[kMaxLimbs + 3] = {};
            std::memcpy(y + 1, c.residues[i - 1], n * sizeof(U64));
            record.short_remainder(c, y);
            std::memcpy(c.residues[i], y, n * sizeof(U64));
        }
    }
    return true;
}

// Plan operations (high nibble) and their operand bytes.
enum : std::uint8_t {
    kOpEnd = 0,
    kOpCopy = 1,         // a = b
    kOpSquare = 2,       // a = a^2, (low nibble + 1) times
    kOpSquareInto = 3,   // a = b^2
    kOpMultiply = 4,     // a = a * b
    kOpMultiplyInto = 5  // a = b * c
};

// Runs a plan over slots of `limbs` limbs with the given modular square and
// multiply.
template <class Square, class Multiply>
void interpret(const std::uint8_t* plan, U64* slots, int limbs, Square&& square, Multiply&& multiply) {
    auto slot = [&](int i) { return slots + i * limbs; };
    for (;;) {
        const std::uint8_t op = plan[0] >> 4;
        const int count = (plan[0] & 15) + 1;
        switch (op) {
        case kOpCopy: std::memcpy(slot(plan[1]), slot(plan[2]), limbs * sizeof(U64)); plan += 3; break;
        case kOpSquare:
            for (int i = 0; i < count; ++i) square(slot(plan[1]), slot(plan[1]));
            plan += 2;
            break;
        case kOpSquareInto: square(slot(plan[1]), slot(plan[2])); plan += 3; break;
        case kOpMultiply: multiply(slot(plan[1]), slot(plan[1]), slot(plan[2])); plan += 3; break;
        case kOpMultiplyInto: multiply(slot(plan[1]), slot(plan[2]), slot(plan[3])); plan += 4; break;
        default: return;
        }
    }
}

constexpr int kMaxSlots = 130;

// Montgomery arithmetic for an odd modulus of N limbs: a number x is held as
// x R mod m (R = 2^(64 N)), and a product is reduced by adding the multiple
// of m that clears its low limbs and dropping them, with no division.
struct Montgomery {
    U64 m[kMaxLimbs];
    U64 inverse = 0;  // -m^-1 mod 2^64
};

// A three-limb column accumulator for product scanning.
struct Column {
    U64 low = 0, high = 0, top = 0;
    void add(U128 p) {
        const U128 sum = ((static_cast<U128>(high) << 64) | low) + p;
        top += sum < p;
        low = static_cast<U64>(sum);
        high = static_cast<U64>(sum >> 64);
    }
    void next() {
        low = high;
        high = top;
        top = 0;
    }
};

// o + top R is below 2m: one subtraction at most brings it below m.
template <int N>
void subtract_once(const Montgomery& c, const U64* o, U64 top, U64* r) {
    U64 d[N];
    U64 borrow = 0;
    QND_UNROLL
    for (int j = 0; j < N; ++j) {
        const U128 s = static_cast<U128>(o[j]) - c.m[j] - borrow;
        d[j] = static_cast<U64>(s);
        borrow = static_cast<U64>(s >> 64) & 1;
    }
    const bool keep = top == 0 && borrow != 0;  // o < m
    QND_UNROLL
    for (int j = 0; j < N; ++j) r[j] = keep ? o[j] : d[j];
}

// r = t R^-1 mod m for t (2N limbs) below m R, column by column: column i
// gets the multiple q_i m that clears it, and the upper columns are the result.
template <int N>
void montgomery_reduce(const Montgomery& c, const U64* t, U64* r) {
    U64 q[N], o[N];
    Column a;
    QND_UNROLL
    for (int i = 0; i < N; ++i) {
        a.add(t[i]);
        QND_UNROLL
        for (int j = 0; j < i; ++j) a.add(static_cast<U128>(q[j]) * c.m[i - j]);
        q[i] = a.low * c.inverse;
        a.add(static_cast<U128>(q[i]) * c.m[0]);
        a.next();
    }
    QND_UNROLL
    for (int i = N; i < 2 * N; ++i) {
        a.add(t[i]);
        QND_UNROLL
        for (int j = i - N + 1; j < N; ++j) a.add(static_cast<U128>(q[j]) * c.m[i - j]);
        o[i - N] = a.low;
        a.next();
    }
    subtract_once<N>(c, o, a.low, r);
}

// r = x y R^-1 mod m with the product's columns and the reduction's in one
// pass (x and y below m; r may be either of them).
template <int N>
void montgomery_multiply(const Montgomery& c, U64* r, const U64* x, const U64* y) {
    U64 q[N], o[N];
    Column a;
    QND_UNROLL
    for (int i = 0; i < N; ++i) {
        QND_UNROLL
        for (int j = 0; j <= i; ++j) a.add(static_cast<U128>(x[j]) * y[i - j]);
        QND_UNROLL
        for (int j = 0; j < i; ++j) a.add(static_cast<U128>(q[j]) * c.m[i - j]);
        q[i] = a.low * c.inverse;
        a.add(static_cast<U128>(q[i]) * c.m[0]);
        a.next();
    }
    QND_UNROLL
    for (int i = N; i < 2 * N; ++i) {
        QND_UNROLL
        for (int j = i - N + 1; j < N; ++j) a.add(static_cast<U128>(x[j]) * y[i - j]);
        QND_UNROLL
        for (int j = i - N + 1; j < N; ++j) a.add(static_cast<U128>(q[j]) * c.m[i - j]);
        o[i - N] = a.low;
        a.next();
    }
    subtract_once<N>(c, o, a.low, r);
}

template <int N>
void montgomery_square(const Montgomery& c, U64* r, const U64* a) {
    U64 t[2 * N];
    square_n<N>(t, a);
    montgomery_reduce<N>(c, t, r);
}

// Runs a plan for an odd modulus of N limbs: the base and the accumulator's
// one enter the Montgomery form through R^2 mod m (one long division), every
// operation stays in it, and the result leaves it through a reduction.
template <int N>
void run_montgomery(const std::uint8_t* plan, U64* slots, const U64* modulus, int accumulator) {
    Montgomery c;
    std::memcpy(c.m, modulus, N * sizeof(U64));
    U64 inverse = c.m[0];  // right in its low 3 bits; each step doubles that
    for (int k = 0; k < 5; ++k) inverse *= 2 - c.m[0] * inverse;
    c.inverse = ~inverse + 1;

    U32 power[4 * N + 2] = {};
    power[4 * N] = 1;  // R^2 = 2^(128 N)
    U32 modulus_words[2 * N], r2_words[2 * N];
    from_limbs(N, modulus, modulus_words);
    bn_divide(nullptr, r2_words, nullptr, 8 * N, modulus_words, 16 * N + 8, power);
    U64 r2[N];
    to_limbs(N, r2_words, r2);

    montgomery_multiply<N>(c, slots, slots, r2);
    U64* acc = slots + accumulator * N;
    montgomery_multiply<N>(c, acc, acc, r2);
    interpret(
        plan, slots, N, [&](U64* r, const U64* a) { montgomery_square<N>(c, r, a); },
        [&](U64* r, const U64* a, const U64* b) { montgomery_multiply<N>(c, r, a, b); });
    U64 t[2 * N] = {};
    std::memcpy(t, slots, N * sizeof(U64));
    montgomery_reduce<N>(c, t, slots);

    volatile U64* wipe = r2;
    for (int i = 0; i < N; ++i) wipe[i] = 0;
    wipe = t;
    for (int i = 0; i < 2 * N; ++i) wipe[i] = 0;
    volatile U32* wipe_words = r2_words;
    for (int i = 0; i < 2 * N; ++i) wipe_words[i] = 0;
    volatile std::uint8_t* context = reinterpret_cast<std::uint8_t*>(&c);
    for (std::size_t i = 0; i < sizeof c; ++i) context[i] = 0;
}

// False when the modulus is even: Montgomery needs an odd one.
bool run_plan_montgomery(const std::uint8_t* plan, U64* slots, const U64* modulus, int limbs, int accumulator) {
    if ((modulus[0] & 1) == 0) return false;
    switch (limbs) {
    case 2: run_montgomery<2>(plan, slots, modulus, accumulator); return true;
    case 3: run_montgomery<3>(plan, slots, modulus, accumulator); return true;
    case 4: run_montgomery<4>(plan, slots, modulus, accumulator); return true;
    case 6: run_montgomery<6>(plan, slots, modulus, accumulator); return true;
    case 8: run_montgomery<8>(plan, slots, modulus, accumulator); return true;
    default: return false;
    }
}

}  // namespace

void size_record_lookup(int size, SizeRecord& record) {
    switch (size) {
    case 16: record = record_for<2>(); return;
    case 24: record = record_for<3>(); return;
    case 32: record = record_for<4>(); return;
    case 48: record = record_for<6>(); return;
    case 64: record = record_for<8>(); return;
    default: record = SizeRecord{nullptr, nullptr, nullptr, nullptr, size}; return;
    }
}

int window_width(int exponent_length) {
    const int bits = 8 * exponent_length;
    int best = 1, best_cost = bits / 2 + 1;
    for (int k = 2; k <= 8; ++k) {
        const int cost = bits / (k + 1) + (1 << (k - 1));
        if (cost < best_cost) {
            best = k;
            best_cost = cost;
        }
    }
    return best;
}

int exponent_plan(std::uint8_t* plan, int exponent_length, const std::uint32_t* exponent) {
    const int k = window_width(exponent_length);
    const int table = 1 << (k - 1);
    const int accumulator = table;
    const int fourth = table + 1;
    auto bit = [&](int i) { return (exponent[i / 32] >> (i % 32)) & 1; };

    struct Window {
        int squarings;
        int slot;
    };
    Window windows[8 * kMaxModulusBytes + 1];
    int window_count = 0, pending = 0;
    bool needed[kMaxSlots] = {};
    int i = 8 * exponent_length - 1;
    while (i >= 0 && bit(i) == 0) --i;
    while (i >= 0) {
        if (bit(i) == 0) {
            ++pending;
            --i;
            continue;
        }
        int low = std::max(i - k + 1, 0);
        while (bit(low) == 0) ++low;
        int value = 0;
        for (int b = i; b >= low; --b) value = (value << 1) | static_cast<int>(bit(b));
        windows[window_count++] = {pending + (i - low + 1), (value - 1) / 2};
        needed[(value - 1) / 2] = true;
        pending = 0;
        i = low - 1;
    }

    std::uint8_t* out = plan;
    auto emit = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) *out++ = static_cast<std::uint8_t>(b);
    };
    bool any_above_zero = false, gap = false;
    for (int s = 1; s < table; ++s) {
        if (!needed[s]) continue;
        any_above_zero = true;
        if (!needed[s - 1] && s - 1 != 0) gap = true;
    }
    const bool have_fourth = any_above_zero && gap;
    if (any_above_zero) emit({kOpSquareInto << 4, accumulator, 0});
    if (have_fourth) emit({kOpSquareInto << 4, fourth, accumulator});
    bool made[kMaxSlots] = {};
    made[0] = true;
    for (int s = 1; s < table; ++s) {
        if (!made[s - 1] && have_fourth) {
            emit({kOpMultiplyInto << 4, s, s - 2, fourth});
            made[s] = true;
        } else if (needed[s]) {
            emit({kOpMultiplyInto << 4, s, s - 1, accumulator});
            made[s] = true;
        }
    }
    auto squarings = [&](int n) {
        for (; n > 0; n -= 16) emit({(kOpSquare << 4) | (std::min(n, 16) - 1), accumulator});
    };
    for (int w = 0; w < window_count; ++w) {
        if (w == 0) {
            emit({kOpCopy << 4, accumulator, windows[0].slot});
        } else {
            squarings(windows[w].squarings);
            emit({kOpMultiply << 4, accumulator, windows[w].slot});
        }
    }
    squarings(pending);
    emit({kOpCopy << 4, 0, accumulator});
    emit({kOpEnd});
    return table + 1 + (have_fourth ? 1 : 0);
}

void run_plan(std::uint32_t* result, const std::uint32_t* modulus, const std::uint32_t* base,
              const std::uint8_t* plan, int slot_count, const SizeRecord& record) {
    const int n = record.size / 8;
    U64 m[kMaxLimbs];
    to_limbs(n, modulus, m);
    U64 slots[(kMaxSlots + 1) * kMaxLimbs] = {};
    to_limbs(n, base, slots);
    // The accumulator is the slot after the odd powers; it starts at one so
    // an all-zero exponent gives one.
    // (slot_count is 2^(k-1) + 1, or one more with the base^4 slot.)
    const int accumulator = ((slot_count - 1) & (slot_count - 2)) == 0 ? slot_count - 1 : slot_count - 2;
    slots[accumulator * n] = 1;

    ModulusContext c;
    if (run_plan_montgomery(plan, slots, m, n, accumulator)) {
        // done in the Montgomery form (every modulus of a key is odd)
    } else if (prepare(record, m, c)) {
        U64 product[2 * kMaxLimbs];
        interpret(
            plan, slots, n,
            [&](U64* r, const U64* a) {
                record.square(product, a);
                record.fold(c, product, r);
            },
            [&](U64* r, const U64* a, const U64* b) {
                record.multiply(product, a, b);
                record.fold(c, product, r);
            });
        volatile U64* wipe = product;
        for (int i = 0; i < 2 * n; ++i) wipe[i] = 0;
    } else {
        U32 mw[2 * kMaxLimbs], aw[2 * kMaxLimbs], bw[2 * kMaxLimbs], pw[4 * kMaxLimbs];
        from_limbs(n, m, mw);
        auto general = [&](U64* r, const U64* a, const U64* b) {
            from_limbs(n, a, aw);
            from_limbs(n, b, bw);
            bn_multiply(pw, record.size, aw, record.size, bw);
            bn_divide(nullptr, aw, nullptr, record.size, mw, 2 * record.size, pw);
            to_limbs(n, aw, r);
        };
        interpret(plan, slots, n, [&](U64* r, const U64* a) { general(r, a, a); }, general);
        volatile U32* wipe = mw;
        for (int i = 0; i < 2 * n; ++i) wipe[i] = 0;
        wipe = aw;
        for (int i = 0; i < 2 * n; ++i) wipe[i] = 0;
        wipe = bw;
        for (int i = 0; i < 2 * n; ++i) wipe[i] = 0;
        wipe = pw;
        for (int i = 0; i < 4 * n; ++i) wipe[i] = 0;
    }
    from_limbs(n, slots, result);
    // The powers of a private exponentiation are as secret as its result,
    // and its modulus is a prime of the key.
    volatile U64* wipe = slots;
    for (int i = 0; i < (slot_count + 1) * n; ++i) wipe[i] = 0;
    wipe = m;
    for (int i = 0; i < n; ++i) wipe[i] = 0;
    volatile std::uint8_t* context = reinterpret_cast<std::uint8_t*>(&c);
    for (std::size_t i = 0; i < sizeof c; ++i) context[i] = 0;
}

bool bn_mod_exp(std::uint32_t* result, int size, const std::uint32_t* modulus, const std::uint32_t* base,
                int exponent_length, const std::uint32_t* exponent) {
    SizeRecord record;
    size_record_lookup(size, record);
    if (record.short_remainder == nullptr) return false;
    std::uint8_t plan[kPlanCapacity];
    const int slots = exponent_plan(plan, exponent_length, exponent);
    run_plan(result, modulus, base, plan, slots, record);
    return true;
}

}  // namespace qnd::crypto
