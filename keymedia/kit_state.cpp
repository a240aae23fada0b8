#include "keymedia/kit_state.hpp"

#include <sys/random.h>

#include <cstring>
#include <memory>

namespace qnd::keymedia {
namespace {

struct Attachment {
    SharedData data{};
    std::recursive_mutex lock;
};

Attachment& attachment() {
    static Attachment* a = new Attachment;  // lives as long as the process
    return *a;
}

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

SharedData& shared() { return attachment().data; }

KitLock::KitLock() {
    attachment().lock.lock();
    ensure_mask_key(attachment().data);
}

KitLock::~KitLock() { attachment().lock.unlock(); }

}  // namespace qnd::keymedia
