#pragma once
// The send pipeline for declaration-producing programs: one call identifies,
// validates and seals, optionally signs, confirms the environment, transmits
// and keeps the receipt, and hands back one result code and the user's text.
// The pipeline keeps its own declaration record for the call.
#include <cstddef>
#include <string>

namespace qnd::core {

// The callers' message buffer and the signer's subject buffer.
inline constexpr std::size_t kTamanhoMensagemEnvio = 1024;
inline constexpr std::size_t kTamanhoAssuntoEnvio = 128;

// The sender tags the transmission carries.
inline constexpr const char* kRemetentePadrao = "8849VL";
inline constexpr const char* kRemetenteJava = "6136IJ";

struct PedidoEnvio {
    void* owner = nullptr;          // a QWidget*, or nullptr
    const char* caminho = nullptr;  // the declaration file
    int assinar = 0;                // 1: sign before sending
    char* mensagem = nullptr;       // kTamanhoMensagemEnvio bytes; for type 1111 it comes in as "1111:<text>"
    char* assunto = nullptr;        // kTamanhoAssuntoEnvio bytes, or nullptr
    bool java = false;              // origin 'J' and the Java sender tag
    std::string pasta_instalacao;   // the installation folder (only checked to be there)
};

// 0 delivered (also when the server says it had it already), 2 delivered
// late, else a result code; `mensagem` holds the user's text.
int EnviarDeclaracao(const PedidoEnvio& pedido);

}  // namespace qnd::core
