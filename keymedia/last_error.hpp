#pragma once
// The per-process, per-handle record of the last failure, with its English
// message; read back through qx_get_last_error.
#include <cstdint>
#include <string_view>

#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {

struct LastErrorRecord {
    std::uint32_t detail;
    char function[32];
    char extra[56];
    char message[128];
};

// Overwrites the handle's record; each text is cut to its field (a text that
// fills the field is not terminated). A handle outside 0..2 is ignored.
void set_last_error(std::uint32_t h, std::uint32_t detail, std::string_view function,
                    std::string_view extra, std::string_view message);

// Records and returns `code`, for the common `return fail(...)` shape.
std::uint32_t fail(std::uint32_t code, std::uint32_t h, std::uint32_t detail, std::string_view function,
                   std::string_view extra, std::string_view message);

const LastErrorRecord* last_error(std::uint32_t h);  // nullptr outside 0..2

}  // namespace qnd::keymedia
