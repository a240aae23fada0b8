#include "keymedia/kit_state.hpp"

#include <sys/random.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/shared_section.hpp"

namespace qnd::keymedia {
namespace {

struct Attachment {
    std::unique_ptr<SharedSection> section;
    SharedData* data = nullptr;
    std::recursive_mutex local_lock;
};

// The process's own copy of the state, for when no shared memory can be had
// and once the section is left. Static storage, not the heap: the kit may be
// unloaded before the process ends, and nothing of it may stay behind.
SharedData g_local_data;

Attachment* g_attachment = nullptr;  // set once, by attachment()

Attachment& attachment() {
    static Attachment* a = [] {
        // Never destroyed: static objects of other libraries may still call
        // the kit while this one's are being destroyed.
        alignas(Attachment) static unsigned char storage[sizeof(Attachment)];
        auto* made = new (storage) Attachment;
        made->section = SharedSection::open("qxsoft32", sizeof(SharedData));
        if (made->section && made->section->size() >= sizeof(SharedData)) {
            made->data = static_cast<SharedData*>(made->section->data());
        } else {
            made->section.reset();
            std::memset(&g_local_data, 0, sizeof g_local_data);
            made->data = &g_local_data;
        }
        g_attachment = made;
        return made;
    }();
    return *a;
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
        g_attachment->data = &g_local_data;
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
    Attachment& a = attachment();
    return *a.data;
}

KitLock::KitLock() {
    Attachment& a = attachment();
    if (a.section) {
        a.section->lock();
    } else {
        a.local_lock.lock();
    }
    ensure_mask_key(*a.data);
}

KitLock::~KitLock() {
    Attachment& a = attachment();
    if (a.section) {
        a.section->unlock();
    } else {
        a.local_lock.unlock();
    }
}

}  // namespace qnd::keymedia
