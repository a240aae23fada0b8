#pragma once
// Names of dotted object identifiers, as the certificate viewer shows the
// algorithms: a table of 84 pairs searched in order by exact text, the first
// match giving the name.
#include <span>
#include <string>
#include <string_view>

namespace qnd::signer {

struct NomeOid {
    const char* oid;
    const char* nome;
};

// The table in its order.
std::span<const NomeOid> tabela_oids();

// The name of `oid`; "" when the table does not hold it.
std::string nome_oid(std::string_view oid);

}  // namespace qnd::signer
