/*
 * Keeps one failure record per handle, in this process only and outside the shared section. fail
 * and set_last_error overwrite a handle's record, and last_error returns a pointer to it.
 */
#include "keymedia/last_error.hpp"

#include <algorithm>
#include <cstring>

#include "keymedia/kit_state.hpp"

namespace qnd::keymedia {
namespace {

LastErrorRecord g_records[kHandles];

template <std::size_t N>
void copy_bounded(char (&field)[N], std::string_view text) {
    // The field is zeroed first, so a shorter text leaves nothing of an earlier message behind it.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

}  // namespace

void set_last_error(std::uint32_t h, std::uint32_t detail, std::string_view function,
                    std::string_view extra, std::string_view message) {
    if (!valid_handle(h)) return;
    LastErrorRecord& r = g_records[h];
    r.detail = detail;
    copy_bounded(r.function, function);
    copy_bounded(r.extra, extra);
    copy_bounded(r.message, message);
}

std::uint32_t fail(std::uint32_t code, std::uint32_t h, std::uint32_t detail, std::string_view function,
                   std::string_view extra, std::string_view message) {
    set_last_error(h, detail, function, extra, message);
    return code;
}

const LastErrorRecord* last_error(std::uint32_t h) {
    return valid_handle(h) ? &g_records[h] : nullptr;
}

}  // namespace qnd::keymedia
