/*
 * Walks the model once, with one iterator over the values that advances only when a marker is
 * filled.
 */
#include "platform/text/fill.hpp"

namespace qnd {

std::string fill_model(std::string_view model, std::initializer_list<ModelValue> values) {
    std::string out;
    out.reserve(model.size() + 64);
    auto value = values.begin();
    for (std::size_t i = 0; i < model.size(); ++i) {
        // A '%' that is last, or that comes after the values run out, is copied as plain text.
        if (model[i] != '%' || i + 1 >= model.size() || value == values.end()) {
            out += model[i];
            continue;
        }
        const std::string_view rest = model.substr(i + 1);
        if (rest.starts_with("02i") || rest.starts_with("02d")) {
            if (value->one_digit()) out += '0';
            // The loop's ++i steps over the last of "02i", so i moves past all four characters.
            i += 3;
        } else if (rest[0] == 's' || rest[0] == 'i' || rest[0] == 'd' || rest[0] == 'u') {
            i += 1;
        } else {
            // Any other '%' is copied alone, so in "%%s" the second '%' still takes a value.
            out += model[i];
            continue;
        }
        out += value->text();
        ++value;
    }
    return out;
}

}  // namespace qnd
