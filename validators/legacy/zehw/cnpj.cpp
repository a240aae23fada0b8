/*
 * Hands the head-office CNPJ test to the shared mod-11 routine.
 */
#include "validators/legacy/zehw/cnpj.hpp"

#include "platform/text/mod11.hpp"

namespace qnd::zehw {

bool ConferirCnpjMatriz(std::string_view cnpj) {
    return qnd::cnpj_head_office_ok(cnpj);
}

}  // namespace qnd::zehw
