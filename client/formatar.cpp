/*
 * Fills the "%s" slots of a model, in order, with the values.
 */
#include "client/formatar.hpp"

namespace qnd::client {

std::string formatar(std::string_view modelo, std::initializer_list<std::string_view> valores) {
    std::string s(modelo);
    std::size_t de = 0;
    for (const std::string_view v : valores) {
        const auto p = s.find("%s", de);
        if (p == std::string::npos) break;
        s.replace(p, 2, v);
        // The search goes on after the inserted value, so a value containing "%s" is never itself
        // replaced.
        de = p + v.size();
    }
    return s;
}

}  // namespace qnd::client
