#include "tools/reception-server/upload_pace.hpp"

#include <algorithm>

namespace recepcao {

UploadPace::UploadPace(Clock::time_point start, std::uint64_t least_rate, std::chrono::milliseconds window)
    : start_(start),
      least_rate_(window.count() > 0 ? least_rate : 0),
      window_(window),
      grain_(std::chrono::duration_cast<Clock::duration>(window) / 64) {
    arrivals_.push_back(Arrival{start, start, 0});
}

void UploadPace::record(Clock::time_point now, std::uint64_t total) {
    if (least_rate_ == 0 || total <= total_) return;
    total_ = total;
    Arrival& last = arrivals_.back();
    // The first entry is the start itself (nothing yet) and stays apart.
    if (arrivals_.size() > 1 && now - last.opened < grain_) {
        last.at = now;
        last.total = total;
    } else {
        arrivals_.push_back(Arrival{now, now, total});
    }
    // What came before the oldest window that can still be judged counts
    // only through the last entry at or before its start.
    while (arrivals_.size() > 1 && arrivals_[1].at <= now - window_) arrivals_.pop_front();
}

UploadPace::Clock::time_point UploadPace::deadline() const {
    if (least_rate_ == 0) return Clock::time_point::max();
    // Bytes every window must hold, rounded up.
    const std::uint64_t wanted =
        (least_rate_ * static_cast<std::uint64_t>(window_.count()) + 999) / 1000;
    // With nothing more, the window that ends at t holds total_ minus what
    // had come by t - window; it falls short once that exceeds total_ - wanted.
    Clock::time_point from = start_;
    if (total_ >= wanted) {
        const std::uint64_t floor = total_ - wanted;
        const auto first = std::find_if(arrivals_.begin(), arrivals_.end(),
                                        [&](const Arrival& a) { return a.total > floor; });
        from = first->at;  // the newest entry holds total_, which is above the floor
    }
    return std::max(start_, from) + window_;
}

}  // namespace recepcao
