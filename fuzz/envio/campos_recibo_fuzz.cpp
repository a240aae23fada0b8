// The receipt's fields read from the server's receipt text, over any bytes:
// the first byte chooses the short or the long layout, the rest is the text
// as it came in the transmission's 2,048-byte buffer.
#include "core/gravacao_recibo.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    RegistroDeclaracao r;
    qnd::reset(r);
    r.reciboDataCurta = data[0] & 1;
    std::array<char, 2048> texto{};
    std::memcpy(texto.data(), data + 1, std::min(size - 1, texto.size() - 1));
    const bool lidos = qnd::core::campos_do_texto_recibo(r, texto.data());
    for (const char* campo : {r.dataRecibo, r.horaRecibo, r.codigoAutenticacao}) {
        if (!lidos && campo[0] != '\0') __builtin_trap();
    }
    if (::strnlen(r.dataRecibo, sizeof r.dataRecibo) == sizeof r.dataRecibo) __builtin_trap();
    if (::strnlen(r.horaRecibo, sizeof r.horaRecibo) == sizeof r.horaRecibo) __builtin_trap();
    if (::strnlen(r.codigoAutenticacao, sizeof r.codigoAutenticacao) == sizeof r.codigoAutenticacao) __builtin_trap();
    return 0;
}
