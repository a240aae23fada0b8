#pragma once
// The common frame of the exports: the kit lock, the handle and open checks,
// and the epilogue that leaves no key material in an entry not logged on.
#include <cstdint>

#include "keymedia/key_file.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/qxsoft32.h"
#include "platform/export.hpp"

namespace qnd::keymedia {

std::uint32_t prologue(std::uint32_t h);
void epilogue(std::uint32_t h);
std::uint32_t is_logged_on(std::uint32_t h);

// Runs `body` inside the whole frame (lock, prologue, epilogue); no exception
// leaves it. What the call changed in the key file is written back at its
// end, in one replacement of the file (key_file.hpp).
template <class F>
std::uint32_t framed(std::uint32_t h, F&& body) noexcept {
    return guarded<std::uint32_t>(QX_E_BAD_ARGUMENT, [&]() -> std::uint32_t {
        KitLock lock;
        if (!lock.held()) return medium_in_use(h);
        KeyFileBatch batch;
        std::uint32_t rc = prologue(h);
        if (rc == QX_OK) rc = body();
        if (valid_handle(h)) epilogue(h);
        return batch.finish(rc);
    });
}

// Runs `body` under the lock after the handle's range check only.
template <class F>
std::uint32_t handle_checked(std::uint32_t h, F&& body) noexcept {
    return guarded<std::uint32_t>(QX_E_BAD_ARGUMENT, [&]() -> std::uint32_t {
        if (!valid_handle(h)) return QX_E_BAD_ARGUMENT;
        KitLock lock;
        if (!lock.held()) return medium_in_use(h);
        KeyFileBatch batch;
        return batch.finish(body());
    });
}

}  // namespace qnd::keymedia
