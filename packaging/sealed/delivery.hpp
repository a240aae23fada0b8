#pragma once
// How the decompressed stream of a sealed file reaches the operation that
// reads it: in blocks, through the compression library's own block export
// when the library this one was loaded with has it, or one call per byte
// through _do_pkd, the vendor's interface, when it does not. Either way the
// operation sees the same bytes in the same order, and a cancel stops the
// decompression at the next piece.
#include <cstddef>

#include "outside/pkwin32/pkwin32.h"

namespace qnd::sealed {

struct Engine;

enum class Delivery { Blocks, Bytes };

// Blocks when the loaded compression library has the block export.
Delivery available_delivery();

// The block export of the loaded library that holds `function` (one of
// its own functions), or null when that library has none.
PkdBlocksFunction block_export_beside(const void* function);

// Works a piece of the decompressed stream.
using Taker = void (*)(Engine& e, const unsigned char* bytes, std::size_t length);

// Decompresses the selected entry into `take`, by the engine's delivery
// (blocks only where the library has them); _do_pkd's result. A cancel
// asked meanwhile ends the decompression at the next piece.
int deliver_to(Engine& e, Taker take);

}  // namespace qnd::sealed
