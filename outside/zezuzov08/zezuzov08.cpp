// The type-1880 validator hands the whole check to the compressor: a set
// that unpacks whole is an accepted declaration, and the unpacked
// declaration is the validated copy. The compressor is loaded for each call
// and freed before returning, as the core does with this library.
#include "outside/zezuzov08/zezuzov08.h"

#include "platform/export.hpp"
#include "platform/loader.hpp"

#include <cstring>
#include <string>

namespace {

constexpr int kNaoConferido = 1;

// Nostrel04's check: (source, destination, ignored, crcOut1, crcOut2, codeOut, ignored).
using FnValidacao = int (*)(char*, char*, int, char*, char*, char*, int);

int nao_conferido(char* area_retorno) {
    if (area_retorno != nullptr) area_retorno[0] = '1';
    return kNaoConferido;
}

int validar(const char* declaracao, const char* trabalho, char* numero_controle, char* area_a, char* area_retorno) {
    if (declaracao == nullptr || trabalho == nullptr) return nao_conferido(area_retorno);
    const qnd::Library compressor = qnd::Library::open("NOSTREL04.DLL");
    const auto validacao = compressor.function<FnValidacao>("Validacao");
    if (validacao == nullptr) return nao_conferido(area_retorno);
    // The compressor takes its paths as writable texts; it does not write them.
    std::string origem(declaracao);
    std::string destino(trabalho);
    return validacao(origem.data(), destino.data(), 0, numero_controle, area_a, area_retorno, 0);
}

}  // namespace

QND_EXPORT int Validacao(const char* caminho_declaracao, const char* arquivo_trabalho, const char*,
                         char* numero_controle, char* area_a, char* area_retorno, int) {
    return qnd::guarded(kNaoConferido, [&] {
        return validar(caminho_declaracao, arquivo_trabalho, numero_controle, area_a, area_retorno);
    });
}
