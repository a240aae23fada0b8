// The receipt check over any bytes: the first two bytes choose the record's
// type and date layout, the rest is the receipt text. The authentication is
// answered from the data too, so both the accepting and the rejecting ends
// of the check are reached.
#include "core/recibo.hpp"
#include "platform/text/fields.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

int g_autentica = 0;

int autentica(const char* codigo, const char* ni, const char* controle, int, int, int, int, int, int) {
    if (codigo == nullptr || ni == nullptr || controle == nullptr) __builtin_trap();
    if (std::strlen(codigo) > 10) __builtin_trap();
    return g_autentica;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const int kTipos[] = {71, 531, 1499, 1500, 1800};
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = kTipos[data[0] % 5];
    r.reciboDataCurta = data[1] & 1;
    r.modoChamada = (data[1] & 2) ? 2 : 1;
    g_autentica = (data[1] & 4) ? 1 : 0;
    qnd::copiar_campo(r.niContribuinte, "12345678000195");
    qnd::copiar_campo(r.numeroControle, "0123456789");
    const qnd::core::Autenticador autenticador{&autentica, &autentica};
    const int rc = qnd::core::confere_texto_recibo(r, reinterpret_cast<const char*>(data + 2), size - 2, autenticador);
    if (rc != 0 && rc != 1) __builtin_trap();
    if (rc == 0 && (r.dataRecibo[0] != '\0' || r.horaRecibo[0] != '\0' || r.codigoAutenticacao[0] != '\0')) __builtin_trap();
    if (r.mensagemRecibo[sizeof r.mensagemRecibo - 1] != '\0') __builtin_trap();
    return 0;
}
