/*
 * Fills a text model in one pass. Each recognized conversion takes the next value's text, in
 * order, and any other character is copied unchanged.
 */
#include "core/formatar.hpp"

namespace qnd::core {

std::string preencher(std::string_view modelo, std::initializer_list<Arg> valores) {
    std::string out;
    auto v = valores.begin();
    for (std::size_t i = 0; i < modelo.size(); ++i) {
        // Once the values run out, or when % is the model's last character, the rest of the model
        // is copied literally.
        if (modelo[i] != '%' || i + 1 >= modelo.size() || v == valores.end()) {
            out += modelo[i];
            continue;
        }
        const std::string_view resto = modelo.substr(i + 1);
        if (resto.starts_with("02i") || resto.starts_with("02d")) {
            // Pads only integers from 0 to 9: 7 gives 07, while 12 or -3 go in unchanged.
            if (v->inteiro && v->numero >= 0 && v->numero < 10) out += '0';
            out += v->texto;
            i += 3;
        } else if (resto[0] == 's' || resto[0] == 'i' || resto[0] == 'd' || resto[0] == 'u') {
            out += v->texto;
            i += 1;
        } else {
            out += modelo[i];
            continue;
        }
        ++v;
    }
    return out;
}

}  // namespace qnd::core
