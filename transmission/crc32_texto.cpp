/*
 * Computes a CRC-32, optionally continuing a running value, and keeps its ten-digit text for
 * framing; null data makes the running value itself the result.
 */
#include "transmission/crc32_texto.hpp"

#include "platform/text/crc32.hpp"

namespace kv {

std::uint32_t CCRC32::CalcularCrc32(const void* data, std::uint32_t length, std::uint32_t* running) {
    if (length == 0) {
        texto_[0] = 0;
        return 0;
    }
    std::uint32_t inicio = running != nullptr ? *running : 0;
    const std::uint32_t valor = data != nullptr ? qnd::crc32(data, length, &inicio) : inicio;
    if (running != nullptr) *running = valor;
    qnd::crc_text(valor, texto_.data());
    return valor;
}

}  // namespace kv
