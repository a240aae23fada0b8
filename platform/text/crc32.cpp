#include "platform/text/crc32.hpp"

#include <isa-l/crc.h>

#include <array>

namespace qnd {

namespace {

// ISA-L's reflected CRC-32 folds with carry-less multiplication (PCLMUL, or
// VPCLMUL where the processor has it) and picks its code for the processor
// at run time; it was the fastest of zlib, libdeflate and ISA-L from 16
// bytes up (bench/crc). Like zlib's, its chaining value is the finished CRC
// of what came before, which is what the running value holds, so the edge
// rules below are all that is ours.
// Polynomials in the reflected order of the CRC: bit 31 is x^0.
constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// byte_step[n]: n x^32 mod P, the classic table: one step of it takes a byte
// into the CRC, or multiplies by x^8.
constexpr auto kByteStep = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[n] = c;
    }
    return t;
}();

// Below this length the folding code's set-up costs more than a table step
// per byte (the ten-digit CRC texts that follow every record).
constexpr std::size_t kFoldFrom = 16;

// ISA-L's AVX-512 folding (crc32_gzip_refl_by16_10) returns with the upper
// halves of the vector registers still in use: it ends without vzeroupper.
// Every legacy-encoded SSE instruction that runs after it (the compiler's
// own code, the carry-less multiply below, whatever the caller does next)
// then waits on a merge with those upper halves, and a record's CRC taken
// after a block's cost five times as much (bench/crc). Clearing them after
// every call, on a processor with AVX, leaves the state as the compiler's
// code expects it; a processor without AVX has no upper halves.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}();

std::uint32_t folded_crc(std::uint32_t previous, const unsigned char* p, std::size_t n) {
    const std::uint32_t c = crc32_gzip_refl(previous, p, n);
    // Inline, not through a target("avx") function: the call costs three
    // times the instruction, on every record. Nothing can be live in a
    // vector register here, right after a call that clobbers them all.
    if (kHasAvx) asm volatile("vzeroupper");
    return c;
}

std::uint32_t raw_crc(std::uint32_t previous, const unsigned char* p, std::size_t n) {
    if (n >= kFoldFrom) return folded_crc(previous, p, n);
    std::uint32_t c = ~previous;
    for (std::size_t k = 0; k < n; ++k) c = (c >> 8) ^ kByteStep[(c ^ p[k]) & 0xFF];
    return ~c;
}

// a b mod P. The carry-less product of the two reflected words, moved up a
// bit, holds x^0..x^31 in its top half and x^32..x^63 in its low half; the
// low half times x^32 is four byte steps of the table.
__attribute__((target("pclmul"))) std::uint32_t multiply_clmul(std::uint32_t a, std::uint32_t b) {
    using V = long long __attribute__((vector_size(16)));
    const V product = __builtin_ia32_pclmulqdq128(V{static_cast<long long>(a), 0}, V{static_cast<long long>(b), 0}, 0);
    const std::uint64_t wide = static_cast<std::uint64_t>(product[0]) << 1;
    std::uint32_t low = static_cast<std::uint32_t>(wide);
    for (int k = 0; k < 4; ++k) low = (low >> 8) ^ kByteStep[low & 0xFF];
    return static_cast<std::uint32_t>(wide >> 32) ^ low;
}

// The same product bit by bit, for processors without PCLMUL.
std::uint32_t multiply_bits(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 0x80000000u; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

const bool kHasClmul = __builtin_cpu_supports("pclmul");

std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
    return kHasClmul ? multiply_clmul(a, b) : multiply_bits(a, b);
}

// x^(8 d 256^k) mod P for every base-256 digit d of a length and every
// digit place k, made once: a length's shift is then one product per
// non-zero digit (one or two for a record).
struct ShiftTables {
    std::array<std::array<std::uint32_t, 256>, 8> place;
    ShiftTables() {
        std::uint32_t unit = 0x00800000u;  // x^8: one byte
        for (auto& table : place) {
            table[0] = 0x80000000u;  // x^0
            for (int d = 1; d < 256; ++d) table[d] = multiply(table[d - 1], unit);
            unit = multiply(table[255], unit);  // x^(8 256^(k+1))
        }
    }
};

std::uint32_t shift_of(std::uint64_t n) {
    static const ShiftTables kTables;
    std::uint32_t result = 0x80000000u;  // x^0
    for (int k = 0; n != 0; ++k, n >>= 8) {
        if ((n & 0xFF) != 0) result = multiply(result, kTables.place[k][n & 0xFF]);
    }
    return result;
}

}  // namespace

std::uint32_t crc32(const void* data, std::uint32_t length, std::uint32_t* running) {
    if (length == 0) return 0;
    const std::uint32_t previous = running ? *running : 0;
    if (data == nullptr) return previous;
    const std::uint32_t c = raw_crc(previous, static_cast<const unsigned char*>(data), length);
    if (running) *running = c;
    return c;
}

std::uint32_t crc32_of(const void* data, std::size_t length) {
    if (length == 0 || data == nullptr) return 0;
    return raw_crc(0, static_cast<const unsigned char*>(data), length);
}

std::uint32_t Crc32Combiner::combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
    if (length_b != length_) {
        shift_ = shift_of(length_b);
        length_ = length_b;
    }
    return multiply(shift_, crc_a) ^ crc_b;
}

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
    return multiply(shift_of(length_b), crc_a) ^ crc_b;
}

std::optional<std::uint32_t> crc32_of_stream(std::FILE* stream) {
    std::uint32_t crc = 0;
    unsigned char block[4095];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, stream)) > 0) crc32(block, static_cast<std::uint32_t>(n), &crc);
    if (std::ferror(stream) != 0) return std::nullopt;
    return crc;
}

void crc_text(std::uint32_t crc, char out[11]) {
    for (int k = 9; k >= 0; --k) {
        out[k] = static_cast<char>('0' + crc % 10);
        crc /= 10;
    }
    out[10] = '\0';
}

std::string crc_text(std::uint32_t crc) {
    char buf[11];
    crc_text(crc, buf);
    return std::string(buf, 10);
}

}  // namespace qnd
