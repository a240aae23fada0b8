#pragma once
// The user texts of result codes (Latin-1): the client's set for
// identification and validation, the full set for transmissions, and the
// login sub-codes carried by result 1018.
#include "core/registro_declaracao.hpp"

#include <ctime>
#include <string>

namespace qnd::core {

class OperacoesPreparacao;

// Every text is cut to fit the callers' buffers.
inline constexpr std::size_t kTamanhoMensagem = 1024;

// The client's text of `codigo`; false (and nothing written) for the codes
// that carry no text.
bool mensagem_qndlft(int codigo, bool somente_comprovante, const RegistroDeclaracao& r, std::string& texto);

// The full text of `codigo`; false for the codes the caller composes itself
// (1018, 4895). The success text of some types reads the server's clock.
bool mensagem_erro(int codigo, const RegistroDeclaracao& r, OperacoesPreparacao& ops, std::string& texto);

// The text of a login sub-code.
std::string MensagemErroAcesso(int sub_codigo);

// Copies a text into a caller's buffer of kTamanhoMensagem bytes.
void entregar(const std::string& texto, char* out);

}  // namespace qnd::core
