#pragma once
// For tests of what a user sees when a file or a folder refuses them, run as
// root too: root reads and writes whatever the modes say through two
// capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); without them a
// mode of 000 or a folder of 0555 refuses root as it refuses anyone. Raw
// system calls, so that nothing is linked for it.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qnd::testing {

namespace detail {

inline constexpr int kFileAccessOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    bool get() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool set() { return ::syscall(SYS_capset, &header, data) == 0; }
    void clear_effective_and_inheritable(int cap) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
};

}  // namespace detail

// For a child about to start a program (ChildSetup::before: only calls that
// are safe there): that program, and every program it starts, runs without
// either capability. False when they could not be taken away from a root
// child (a user that is not root never has them).
inline bool drop_file_access_override_for_programs() {
    if (::geteuid() != 0) return true;
    detail::Capabilities caps;
    if (!caps.get()) return false;
    for (const int cap : detail::kFileAccessOverrides) {
        // Out of the bounding set, the program that root starts next does
        // not get them back.
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
        caps.clear_effective_and_inheritable(cap);
    }
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return caps.set();
}

// While it lives, the calling thread (capabilities are a thread's own) is
// refused by modes as any user is; its capabilities come back when it ends.
class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride() {
        if (!saved_.get()) return;
        detail::Capabilities reduced = saved_;
        for (const int cap : detail::kFileAccessOverrides) reduced.clear_effective_and_inheritable(cap);
        active_ = reduced.set();
    }
    ~WithoutFileAccessOverride() {
        if (active_) (void)saved_.set();
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

    // Whether the thread is now without them (always, for a user that is
    // not root and has none).
    [[nodiscard]] bool active() const { return active_ || ::geteuid() != 0; }

private:
    detail::Capabilities saved_;
    bool active_ = false;
};

}  // namespace qnd::testing
