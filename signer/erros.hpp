#pragma once
// The texts of signing failures as the signing dialog shows them, chosen by
// the failure's code (the numbers its message table is keyed by, printed in
// the text for the user to quote), and the codes OpenSSL's failures take.
#include <cstdint>
#include <string>
#include <string_view>

namespace qnd::signer {

// The key set cannot be found or used for signing: a wrong or cancelled
// password, a file without a private key, a key that is not the
// certificate's.
inline constexpr std::uint32_t kChavesInutilizaveis = 0x80090016;
// A certificate of the chain has expired; the chain's validity periods do
// not nest.
inline constexpr std::uint32_t kCadeiaExpirada = 0x800B0101;
inline constexpr std::uint32_t kCadeiaMalAninhada = 0x800B0102;

// The user's text for a platform failure `codigo` with the platform's own
// message for it (line breaks removed), the code printed as a signed number.
std::string texto_erro_plataforma(std::uint32_t codigo, std::string_view mensagem);

// The same for the OpenSSL failure last queued on this thread (the queue is
// emptied); `sem_erro` when nothing was queued.
std::string texto_erro_openssl(std::string_view sem_erro);

}  // namespace qnd::signer
