// Explode over arbitrary bytes, delivered in reads of a size the input picks;
// whatever decodes completely must survive implode and explode again.
#include "packaging/codec/implode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Pipe {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    unsigned chunk;
    std::vector<unsigned char> out;
};

unsigned read_from(char* buf, unsigned* size, void* user) {
    auto* p = static_cast<Pipe*>(user);
    const std::size_t n = std::min<std::size_t>({*size, p->chunk, p->size - p->at});
    if (n > 0) std::memcpy(buf, p->data + p->at, n);
    p->at += n;
    return static_cast<unsigned>(n);
}

void write_to(char* buf, unsigned* size, void* user) {
    auto* p = static_cast<Pipe*>(user);
    p->out.insert(p->out.end(), buf, buf + *size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static auto* work = new qnd::codec::WorkArea;
    const unsigned chunk = 5u + data[0] * 16u;
    Pipe in{data + 1, size - 1, 0, chunk, {}};
    if (qnd::codec::explode(read_from, write_to, *work, &in) != qnd::codec::kOk) return 0;

    const unsigned mode = data[1 % size] & 1;
    Pipe again{in.out.data(), in.out.size(), 0, 4096, {}};
    if (qnd::codec::implode(read_from, write_to, *work, &again, mode, 1024u << (data[0] % 3)) != qnd::codec::kOk)
        __builtin_trap();
    Pipe back{again.out.data(), again.out.size(), 0, 4096, {}};
    if (qnd::codec::explode(read_from, write_to, *work, &back) != qnd::codec::kOk) {
        // Only the empty stream is refused by its own decoder.
        if (!in.out.empty()) __builtin_trap();
        return 0;
    }
    if (back.out != in.out) __builtin_trap();
    return 0;
}
