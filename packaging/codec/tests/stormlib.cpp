#include "packaging/codec/tests/stormlib.hpp"

#include "packaging/codec/implode.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param);
}

namespace qnd::codec::testing {
namespace {

struct Pipe {
    const Bytes* input;
    std::size_t at = 0;
    unsigned chunk;
    Bytes output;
};

unsigned read_from(char* buf, unsigned* size, void* param) {
    auto* p = static_cast<Pipe*>(param);
    const std::size_t n = std::min<std::size_t>({*size, p->chunk, p->input->size() - p->at});
    if (n > 0) std::memcpy(buf, p->input->data() + p->at, n);
    p->at += n;
    return static_cast<unsigned>(n);
}

void write_to(char* buf, unsigned* size, void* param) {
    auto* p = static_cast<Pipe*>(param);
    p->output.insert(p->output.end(), buf, buf + *size);
}

// StormLib's work structures are about 36 KB (implode) and 13 KB (explode).
constexpr std::size_t kStormWork = 64 * 1024;

}  // namespace

Bytes storm_implode(const Bytes& input, unsigned mode, unsigned dictionary_size) {
    Pipe p{&input, 0, 1u << 30, {}};
    auto work = std::make_unique<char[]>(kStormWork);
    unsigned type = mode, dsize = dictionary_size;
    ::implode(read_from, write_to, work.get(), &p, &type, &dsize);
    return p.output;
}

unsigned storm_explode(const Bytes& stream, Bytes& output) {
    Pipe p{&stream, 0, 1u << 30, {}};
    auto work = std::make_unique<char[]>(kStormWork);
    const unsigned r = ::explode(read_from, write_to, work.get(), &p);
    output = std::move(p.output);
    return r;
}

Bytes our_implode(const Bytes& input, unsigned mode, unsigned dictionary_size, unsigned chunk) {
    Pipe p{&input, 0, chunk, {}};
    auto work = std::make_unique<WorkArea>();
    qnd::codec::implode(read_from, write_to, *work, &p, mode, dictionary_size);
    return p.output;
}

unsigned our_explode(const Bytes& stream, Bytes& output, unsigned chunk) {
    Pipe p{&stream, 0, chunk, {}};
    auto work = std::make_unique<WorkArea>();
    const unsigned r = qnd::codec::explode(read_from, write_to, *work, &p);
    output = std::move(p.output);
    return r;
}

}  // namespace qnd::codec::testing
