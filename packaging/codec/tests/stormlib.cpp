/*
 * Wraps two implode/explode implementations behind byte-vector calls: StormLib's C functions
 * declared in the extern block, and the qnd::codec ones. Every call builds a Pipe over an input
 * and an output vector. The codec pulls input through read_from and pushes output through
 * write_to, and both callbacks reach the Pipe through the opaque param pointer. The free functions
 * allocate a fresh work area on each call, while CodecsReused allocates one of each kind and keeps
 * it. Every wrapper clears the output first, so a reused output buffer keeps its capacity but none
 * of its old contents.
 */
#include "packaging/codec/tests/stormlib.hpp"

#include "packaging/codec/implode.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
// C linkage makes these bind to the library's unmangled symbols, so the parameter lists must match
// its definitions exactly; type and dsize are passed by pointer.
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param);
}

namespace qnd::codec::testing {
namespace {

// Shared by both callbacks: input is consumed from offset at, no read takes more than chunk bytes,
// and output only grows by appending.
struct Pipe {
    const Bytes* input;
    std::size_t at = 0;
    unsigned chunk;
    Bytes* output;
};

unsigned read_from(char* buf, unsigned* size, void* param) {
    auto* p = static_cast<Pipe*>(param);
    // Each read gives the smallest of what the codec asked for, the chunk limit and what remains.
    // For example, a request of 4096 with chunk 100 and 30 bytes left gives 30. Once at reaches
    // the end, the read returns 0.
    const std::size_t n = std::min<std::size_t>({*size, p->chunk, p->input->size() - p->at});
    // With nothing to copy, memcpy is not called, so an empty input's data() is never passed to
    // it.
    if (n > 0) std::memcpy(buf, p->input->data() + p->at, n);
    p->at += n;
    return static_cast<unsigned>(n);
}

void write_to(char* buf, unsigned* size, void* param) {
    auto* p = static_cast<Pipe*>(param);
    // Appends exactly *size bytes; nothing already written is changed.
    p->output->insert(p->output->end(), buf, buf + *size);
}

// 2^30 bytes per read, so in practice a read is bounded only by the codec's request and the
// remaining input.
constexpr unsigned kWhole = 1u << 30;

// StormLib's work structures are about 36 KB (implode) and 13 KB (explode).
constexpr std::size_t kStormWork = 64 * 1024;

// Mode and dictionary size go into locals because StormLib takes them through non-const pointers;
// its result code is not returned.
void storm_implode_with(char* work, const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size) {
    output.clear();
    Pipe p{&input, 0, kWhole, &output};
    unsigned type = mode, dsize = dictionary_size;
    ::implode(read_from, write_to, work, &p, &type, &dsize);
}

unsigned storm_explode_with(char* work, const Bytes& stream, Bytes& output) {
    output.clear();
    Pipe p{&stream, 0, kWhole, &output};
    return ::explode(read_from, write_to, work, &p);
}

// Each read delivers at most chunk bytes, so the input reaches our codec in pieces of that size or
// smaller.
void our_implode_with(WorkArea& work, const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size,
                      unsigned chunk) {
    output.clear();
    Pipe p{&input, 0, chunk, &output};
    qnd::codec::implode(read_from, write_to, work, &p, mode, dictionary_size);
}

unsigned our_explode_with(WorkArea& work, const Bytes& stream, Bytes& output, unsigned chunk,
                          ExplodeCode code = ExplodeCode::Best) {
    output.clear();
    Pipe p{&stream, 0, chunk, &output};
    // WithoutBmi2 runs the fallback decoder even on a processor that has BMI2; Best leaves the
    // choice to explode.
    return code == ExplodeCode::Best ? qnd::codec::explode(read_from, write_to, work, &p)
                                     : qnd::codec::explode_without_bmi2(read_from, write_to, work, &p);
}

}  // namespace

Bytes storm_implode(const Bytes& input, unsigned mode, unsigned dictionary_size) {
    auto work = std::make_unique<char[]>(kStormWork);
    Bytes output;
    storm_implode_with(work.get(), input, output, mode, dictionary_size);
    return output;
}

unsigned storm_explode(const Bytes& stream, Bytes& output) {
    auto work = std::make_unique<char[]>(kStormWork);
    return storm_explode_with(work.get(), stream, output);
}

Bytes our_implode(const Bytes& input, unsigned mode, unsigned dictionary_size, unsigned chunk) {
    auto work = std::make_unique<WorkArea>();
    Bytes output;
    our_implode_with(*work, input, output, mode, dictionary_size, chunk);
    return output;
}

unsigned our_explode(const Bytes& stream, Bytes& output, unsigned chunk, ExplodeCode code) {
    auto work = std::make_unique<WorkArea>();
    return our_explode_with(*work, stream, output, chunk, code);
}

// Both work areas are allocated once here and serve every call made on this object.
CodecsReused::CodecsReused() : ours_(std::make_unique<WorkArea>()), storm_(std::make_unique<char[]>(kStormWork)) {}
CodecsReused::~CodecsReused() = default;

void CodecsReused::our_implode(const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size) {
    // Reused calls always read with kWhole, never in smaller chunks.
    our_implode_with(*ours_, input, output, mode, dictionary_size, kWhole);
}

void CodecsReused::storm_implode(const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size) {
    storm_implode_with(storm_.get(), input, output, mode, dictionary_size);
}

unsigned CodecsReused::our_explode(const Bytes& stream, Bytes& output) {
    return our_explode_with(*ours_, stream, output, kWhole);
}

unsigned CodecsReused::storm_explode(const Bytes& stream, Bytes& output) {
    return storm_explode_with(storm_.get(), stream, output);
}

}  // namespace qnd::codec::testing
