#include "keymedia/holders.hpp"

#include <array>
#include <new>

namespace qnd::keymedia {
namespace {

// The calling process's part: its opens of each entry and the mark it holds
// while it has any. Guarded by the kit lock. A child forked after qx_on
// starts with a copy of both, the mark's description shared with its
// parent, so the entry stays held while either runs.
struct OwnOpens {
    std::array<std::int32_t, kHandles> count{};
    std::array<SharedSection::Mark, kHandles> marks;
};

OwnOpens& own() {
    // Never destroyed, as the attachment is not: a late kit call at exit
    // still finds it.
    alignas(OwnOpens) static unsigned char storage[sizeof(OwnOpens)];
    static OwnOpens* made = new (storage) OwnOpens;
    return *made;
}

}  // namespace

void record_open(std::uint32_t h) {
    OwnOpens& o = own();
    o.count[h] += 1;
    if (SharedSection* s = attached_section(); s != nullptr && !o.marks[h].held()) o.marks[h] = s->mark(h);
}

void record_close(std::uint32_t h) {
    OwnOpens& o = own();
    if (o.count[h] <= 0) return;
    o.count[h] -= 1;
    if (o.count[h] == 0) o.marks[h].release();
}

void forget_opens(std::uint32_t h) {
    OwnOpens& o = own();
    o.count[h] = 0;
    o.marks[h].release();
}

bool held_by_no_running_process(std::uint32_t h) {
    if (own().count[h] > 0) return false;
    const SharedSection* s = attached_section();
    // A private block is this process's alone.
    return s == nullptr || !s->marked(h);
}

}  // namespace qnd::keymedia
