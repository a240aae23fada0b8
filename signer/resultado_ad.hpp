#pragma once
// What AD hands its caller after a signature.
#include "signer/identidade.hpp"

namespace qnd::signer {

// The caller's subject buffer holds 128 bytes: the name is cut to 127
// characters and terminated.
inline constexpr std::size_t kTamanhoMaximoAssunto = 127;

// Writes the holder type, the subject's name and the identity
// ("%s:%s:%s": CPF or CNPJ, birth date, CPF of the person in charge) into
// whichever of the three the caller gave.
void escrever_resultado(const Identidade& identidade, int* tipo, char* assunto, char* texto_identidade);

}  // namespace qnd::signer
