// The compression library's archive reader over arbitrary files: the entry
// name, the entry selection and decompression (one byte a call, or blocks),
// with a callback that may end the session part-way as a caller that gives
// up would.
#include "outside/pkwin32/pkwin32.h"
#include "fuzz/fuzz_files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

std::size_t g_delivered = 0;
std::size_t g_stop_after = 0;  // 0: never stops early

void receive(int byte) {
    if (byte < 0 || byte > 255) __builtin_trap();  // the header promises one byte
    ++g_delivered;
    if (g_delivered == g_stop_after) _end_pkd();
}

void receive_block(const unsigned char* bytes, unsigned length, void* context) {
    if (length == 0 || context != &g_delivered) __builtin_trap();
    volatile unsigned char last = bytes[length - 1];  // the whole block is there
    (void)last;
    const bool stop = g_stop_after > g_delivered && g_stop_after <= g_delivered + length;
    g_delivered += length;
    if (stop) _end_pkd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kPath = qnd::fuzz::scratch_base("pkwin32") + ".pk";
    if (!qnd::fuzz::write_input(kPath, data, size)) return 0;

    // The last byte picks an early stop and the delivery, so the files
    // themselves stay intact.
    g_delivered = 0;
    g_stop_after = size == 0 ? 0 : data[size - 1] % 64 * 37;
    const bool blocks = size != 0 && (data[size - 1] & 0x80) != 0;
    if (_init_pkd(kPath.c_str()) == 0) {
        const std::string name = _get_fn_pkd();
        if (_hdr_pkd(name.c_str(), 1) == 0 &&
            (blocks ? qnd_do_pkd_blocks(&receive_block, &g_delivered) : _do_pkd(&receive)) == 0)
            _fls_pkd();
        _end_pkd();
    }
    std::remove(kPath.c_str());
    return 0;
}
