#pragma once
// Filling the system's message models: each marker takes the next value in
// turn. The values are data, never formats, so no model or value ever
// reaches printf, and a value that holds a marker is copied as it stands.
//
// Markers: "%s", "%i", "%d" and "%u" take the value's text; "%02i" and
// "%02d" give a number from 0 to 9 a leading zero. A marker with no value
// left stays as it is, and so does any other '%'; values left over are unused.
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qnd {

class ModelValue {
public:
    // Implicit, so that a list of texts and numbers reads as the model does.
    ModelValue(const char* text) : text_(text) {}                  // NOLINT(google-explicit-constructor)
    ModelValue(std::string text) : text_(std::move(text)) {}       // NOLINT(google-explicit-constructor)
    ModelValue(std::string_view text) : text_(text) {}             // NOLINT(google-explicit-constructor)
    template <std::integral N>
        requires(!std::same_as<N, bool> && !std::same_as<N, char>)
    ModelValue(N number)  // NOLINT(google-explicit-constructor)
        : text_(std::to_string(number)), one_digit_(std::cmp_greater_equal(number, 0) && std::cmp_less(number, 10)) {}

    [[nodiscard]] const std::string& text() const { return text_; }
    // A number from 0 to 9, which "%02i" pads; a text is never padded.
    [[nodiscard]] bool one_digit() const { return one_digit_; }

private:
    std::string text_;
    bool one_digit_ = false;
};

[[nodiscard]] std::string fill_model(std::string_view model, std::initializer_list<ModelValue> values);

}  // namespace qnd
