#pragma once
// A window over a stream read in large blocks: the bytes not yet taken stay
// at the front of one buffer and more are read in behind them on demand, so
// a record parser sees a whole record at once without holding the file.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace qnd {

class StreamWindow {
public:
    // `capacity`: the most bytes the window holds, at least the longest
    // record the caller looks at plus what one read should bring in.
    StreamWindow(std::FILE* stream, std::size_t capacity);

    // The bytes not yet taken; at least `wanted` of them (as far as the
    // capacity allows) unless the stream ends first. Valid until the next
    // call of ahead() or take().
    [[nodiscard]] std::string_view ahead(std::size_t wanted) {
        if (end_ - begin_ < wanted && !ended_) refill();
        return {buffer_.get() + begin_, end_ - begin_};
    }

    // Takes `n` bytes of those ahead() showed.
    void take(std::size_t n) noexcept { begin_ += n; }

    // The stream gave no more bytes: its end or a read error (ferror tells).
    [[nodiscard]] bool ended() const noexcept { return ended_; }

private:
    void refill();

    std::FILE* stream_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace qnd
