/*
 * Refills the window's one buffer: untaken bytes are moved to the front, and more are read in
 * behind them until the buffer is full or the stream ends.
 */
#include "platform/stream_window.hpp"

#include <cstring>

namespace qnd {

StreamWindow::StreamWindow(std::FILE* stream, std::size_t capacity)
    : stream_(stream), capacity_(capacity), buffer_(new char[capacity]) {}

void StreamWindow::refill() {
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // fread may return fewer bytes than asked, hence the loop. A zero read sets ended_ for good,
    // so ahead() never refills after an end or a read error.
    while (!ended_ && end_ < capacity_) {
        const std::size_t n = std::fread(buffer_.get() + end_, 1, capacity_ - end_, stream_);
        if (n == 0) ended_ = true;
        end_ += n;
    }
}

}  // namespace qnd
