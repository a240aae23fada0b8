#pragma once
// A secret (a password) held in memory only as long as it is needed: its
// bytes are wiped when it is cleared, replaced or destroyed. It cannot be
// copied, so no second copy outlives the wipe.
#include <string.h>  // explicit_bzero

#include <cstddef>
#include <string_view>
#include <vector>

namespace qnd {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) { assign(text); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
            other.bytes_.clear();
        }
        return *this;
    }
    ~SecretText() { wipe(); }

    void assign(std::string_view text) {
        wipe();
        bytes_.reserve(text.size() + 1);  // one allocation: nothing left behind by a regrowth
        bytes_.assign(text.begin(), text.end());
        bytes_.push_back('\0');
    }
    void clear() { wipe(); }

    // Zero-terminated; "" when empty.
    const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {c_str(), size()}; }

private:
    void wipe() noexcept {
        if (bytes_.capacity() > 0) explicit_bzero(bytes_.data(), bytes_.capacity());
        bytes_.clear();
        bytes_.shrink_to_fit();
    }

    std::vector<char> bytes_;
};

}  // namespace qnd
