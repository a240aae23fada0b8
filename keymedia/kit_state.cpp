#include "keymedia/kit_state.hpp"

#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "keymedia/last_error.hpp"

namespace qnd::keymedia {
namespace {

struct Attachment {
    std::unique_ptr<SharedSection> section;
    // Null until the section is attached or the private block taken.
    std::atomic<SharedData*> data{nullptr};
    std::recursive_timed_mutex local_lock;
    // One thread of the process tries to attach at a time.
    std::timed_mutex attaching;
};

// The process's own copy of the state, for when no shared section can be
// had and once the section is left. Static storage, not the heap: the kit
// may be unloaded before the process ends, and nothing of it may stay behind.
SharedData g_local_data;

Attachment* g_attachment = nullptr;  // set once, by attachment()

Attachment& attachment() {
    static Attachment* a = [] {
        // Never destroyed: static objects of other libraries may still call
        // the kit while this one's are being destroyed.
        alignas(Attachment) static unsigned char storage[sizeof(Attachment)];
        auto* made = new (storage) Attachment;
        g_attachment = made;
        return made;
    }();
    return *a;
}

// Attaches the section, or falls back to the private block for good when
// there is none to be had. False when another process kept the section's
// guard all the wait: the next call tries again.
bool attached_or_private(Attachment& a) {
    if (a.data.load(std::memory_order_acquire) != nullptr) return true;
    if (!a.attaching.try_lock_for(kKeyMediumWait)) return false;
    const std::lock_guard<std::timed_mutex> hold(a.attaching, std::adopt_lock);
    if (a.data.load(std::memory_order_acquire) != nullptr) return true;
    SharedSection::Opening opening = SharedSection::attach("qxsoft32", kSharedLayout, sizeof(SharedData), kKeyMediumWait);
    if (opening.outcome == SharedSection::Outcome::Busy) return false;
    if (opening.section) {
        a.section = std::move(opening.section);
        a.data.store(static_cast<SharedData*>(a.section->data()), std::memory_order_release);
    } else {
        // No place for the user's shared state, or a section there that this
        // build cannot read: one program alone still works.
        std::memset(&g_local_data, 0, sizeof g_local_data);
        a.data.store(&g_local_data, std::memory_order_release);
    }
    return true;
}

// The section is left when the kit is unloaded or the process ends, so the
// last process out removes the segment, as nothing of the medium's state may
// outlive the last process. Whatever runs later still finds an (empty) state.
struct DetachAtExit {
    DetachAtExit() = default;
    DetachAtExit(const DetachAtExit&) = delete;
    DetachAtExit& operator=(const DetachAtExit&) = delete;
    ~DetachAtExit() {
        if (g_attachment == nullptr || !g_attachment->section) return;
        std::memset(&g_local_data, 0, sizeof g_local_data);
        g_attachment->data.store(&g_local_data, std::memory_order_release);
        g_attachment->section.reset();
    }
} detach_at_exit;

void ensure_mask_key(SharedData& d) {
    if (d.mask_key_ready != 0) return;
    std::size_t got = 0;
    while (got < sizeof d.mask_key) {
        const ssize_t n = getrandom(d.mask_key + got, sizeof d.mask_key - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    d.mask_key_ready = 1;
}

}  // namespace

SharedData& shared() {
    return *attachment().data.load(std::memory_order_acquire);
}

SharedSection* attached_section() { return attachment().section.get(); }

KitLock::KitLock() {
    Attachment& a = attachment();
    if (!attached_or_private(a)) return;
    held_ = a.section ? a.section->lock_within(kKeyMediumWait) : a.local_lock.try_lock_for(kKeyMediumWait);
    if (held_) ensure_mask_key(*a.data.load(std::memory_order_acquire));
}

KitLock::~KitLock() {
    if (!held_) return;
    Attachment& a = attachment();
    if (a.section) {
        a.section->unlock();
    } else {
        a.local_lock.unlock();
    }
}

std::uint32_t medium_in_use(std::uint32_t h) {
    return fail(QX_E_BAD_ARGUMENT, valid_handle(h) ? h : 0, 0, "kit_lock", "",
                "The key medium is in use by another program");
}

}  // namespace qnd::keymedia
