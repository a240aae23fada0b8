// The receipt's date, time and authentication code as the server's receipt
// text carries them, before any file is read back.
#include "core/gravacao_recibo.hpp"

#include "platform/text/fields.hpp"
#include "platform/text/masks.hpp"

#include <cstring>
#include <string_view>

namespace qnd::core {

namespace {

template <std::size_t W>
void campo(char (&destino)[W], const char* texto, std::size_t de, std::size_t n, const char* mascara) {
    copiar_campo(destino, std::string_view(texto + de, n));
    if (mascara != nullptr) AplicarMascaraNoLugar(destino, mascara);
}

}  // namespace

bool campos_do_texto_recibo(RegistroDeclaracao& r, const char* texto) {
    if (texto == nullptr) return false;
    const bool curta = r.reciboDataCurta != 0;
    if (::strnlen(texto, 2048) < (curta ? 95u : 97u)) return false;
    if (curta) {
        campo(r.dataRecibo, texto, 44, 6, kMascaraDataCurta);
        campo(r.horaRecibo, texto, 50, 6, kMascaraHora);
        campo(r.codigoAutenticacao, texto, 85, 10, nullptr);
    } else {
        campo(r.dataRecibo, texto, 44, 8, kMascaraData);
        campo(r.horaRecibo, texto, 52, 6, kMascaraHora);
        campo(r.codigoAutenticacao, texto, 87, 10, nullptr);
    }
    return true;
}

}  // namespace qnd::core
