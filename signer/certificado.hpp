#pragma once
// The texts the signer reads off a certificate as the system shows and
// compares them: the simple display name, the serial number, the SHA-1
// thumbprint and the expiry date.
#include "signer/ossl.hpp"

#include <ctime>
#include <optional>
#include <string>

namespace qnd::signer {

// The longest name taken from a certificate: every name the signer shows
// or compares (the list's columns, the holder, the root the server's filter
// names) is cut here, so an outsized name in a certificate goes no further.
inline constexpr std::size_t kTamanhoMaximoNome = 511;

// The first of common name, organisational unit, organisation and e-mail
// address the name holds (Latin-1, at most 511 characters); "" when none.
std::string nome_simples(const X509_NAME* nome);

// The subject's simple display name, falling back to the first e-mail
// address of its alternative names.
std::string nome_titular(X509* cert);
std::string nome_emissor(X509* cert);

// The serial number's DER content octets, most significant first, each as
// two lower-case hex digits (a positive serial with its top bit set keeps its
// leading 00).
std::string serie_texto(X509* cert);

// The SHA-1 hash of the certificate's DER, upper-case hex; "" on failure.
std::string impressao_sha1(X509* cert);

// A certificate time as a calendar time; nullopt when it cannot be read.
std::optional<std::time_t> instante(const ASN1_TIME* quando);

// "%d/%m/%Y" of the expiry date in local time; "" when it cannot be read.
std::string validade_texto(X509* cert);

}  // namespace qnd::signer
