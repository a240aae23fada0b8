#include "validators/legacy/zehw/cnpj.hpp"

#include "platform/text/mod11.hpp"

namespace qnd::zehw {

bool ConferirCnpjMatriz(std::string_view cnpj) {
    return qnd::cnpj_check_digits_ok(cnpj) && cnpj.substr(8, 4) == "0001";
}

}  // namespace qnd::zehw
