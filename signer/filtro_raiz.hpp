#pragma once
// The root filter the reception service names: which certification root a
// certificate's chain must end in to sign a declaration.
#include "signer/ossl.hpp"

#include <string>

namespace qnd::signer {

struct FiltroRaiz {
    std::string impressao;  // SHA-1 thumbprint
    std::string serie;      // serial number
    std::string nome;       // simple display name
};

// "thumbprint;serial;name;": each part ends at its ';'; a part without one
// after it stays empty, and so does every part of an absent filter.
FiltroRaiz ler_filtro_raiz(const char* texto);

// What the root of a chain is called.
struct DadosRaiz {
    std::string nome;
    std::string serie;
    std::string impressao;
};

// The chain of `folha` ends in the root the filter names: its thumbprint,
// serial and name each equal the filter's part regardless of case. A chain
// that cannot be built, or a root whose name or thumbprint cannot be read,
// does not match and leaves its reason in `texto_erro` and `codigo`.
bool confere_filtro(X509* folha, const STACK_OF(X509)* extras, X509_STORE* autoridades, const FiltroRaiz& filtro,
                    std::string& texto_erro, int& codigo);

}  // namespace qnd::signer
