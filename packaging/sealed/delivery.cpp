#include "packaging/sealed/delivery.hpp"

#include <dlfcn.h>

#include <array>

#include "packaging/sealed/engine.hpp"
#include "platform/loader.hpp"

namespace qnd::sealed {
namespace {

// Decompressed bytes are handed over, on the byte path, 65,536 at a time:
// one progress step.
constexpr std::size_t kChunk = 65536;

// True when the worker is to stop: the first time it notices, it ends the
// decompression, which then delivers no more bytes.
bool stop_asked(Engine& e) {
    if (e.cancel.load() != kCancelAsked) return false;
    _end_pkd();
    e.cancel = kStopped;
    return true;
}

PkdBlocksFunction loaded_block_export() {
    // The library _do_pkd came from is the one this library was loaded with.
    static const PkdBlocksFunction kFound = block_export_beside(reinterpret_cast<const void*>(&_do_pkd));
    return kFound;
}

// ---- blocks ----

struct BlockTarget {
    Engine* engine;
    Taker take;
};

void take_block(const unsigned char* bytes, unsigned length, void* context) {
    auto* target = static_cast<BlockTarget*>(context);
    if (!stop_asked(*target->engine)) target->take(*target->engine, bytes, length);
}

// ---- one byte at a time ----

// The vendor's interface hands the decompressed bytes over one call per
// byte, with no context: the callback only appends to this buffer, and the
// operation's work runs once per full buffer, and for the rest after the
// last byte. One operation runs at a time in the process, on one worker.
struct Collected {
    std::array<unsigned char, kChunk> bytes;
    std::size_t used = 0;
    Engine* engine = nullptr;
    Taker take = nullptr;
};
Collected g_collected;

void collect_byte(int value) {
    Collected& c = g_collected;
    const std::size_t at = c.used;
    c.bytes[at] = static_cast<unsigned char>(value);
    c.used = at + 1;
    if (at + 1 == kChunk) {
        c.used = 0;
        Engine& e = *c.engine;
        if (!stop_asked(e)) c.take(e, c.bytes.data(), kChunk);
    }
}

int deliver_bytes(Engine& e, Taker take) {
    g_collected.used = 0;
    g_collected.engine = &e;
    g_collected.take = take;
    const int r = _do_pkd(collect_byte);
    const std::size_t rest = g_collected.used;
    g_collected.used = 0;
    if (r != -1 && rest > 0 && !stop_asked(e)) take(e, g_collected.bytes.data(), rest);
    return r;
}

}  // namespace

PkdBlocksFunction block_export_beside(const void* function) {
    Dl_info info{};
    if (function == nullptr || ::dladdr(function, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // Already loaded: this only takes another reference, given back at once;
    // the library stays, loaded with this one.
    const Library library = Library::open_file(info.dli_fname);
    return library.ok() ? library.function<PkdBlocksFunction>(QND_PKD_BLOCKS_NAME) : nullptr;
}

Delivery available_delivery() { return loaded_block_export() != nullptr ? Delivery::Blocks : Delivery::Bytes; }

int deliver_to(Engine& e, Taker take) {
    if (e.delivery == Delivery::Blocks) {
        if (const PkdBlocksFunction blocks = loaded_block_export(); blocks != nullptr) {
            BlockTarget target{&e, take};
            return blocks(take_block, &target);
        }
    }
    return deliver_bytes(e, take);
}

}  // namespace qnd::sealed
