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

int nao_conferido(char* areaRetorno) {
    if (areaRetorno != nullptr) areaRetorno[0] = '1';
    return kNaoConferido;
}

int validar(const char* declaracao, const char* trabalho, char* numeroControle, char* areaA, char* areaRetorno) {
    if (declaracao == nullptr || trabalho == nullptr) return nao_conferido(areaRetorno);
    const qnd::Library compressor = qnd::Library::open("NOSTREL04.DLL");
    const auto validacao = compressor.function<FnValidacao>("Validacao");
    if (validacao == nullptr) return nao_conferido(areaRetorno);
    // The compressor takes its paths as writable texts; it does not write them.
    std::string origem(declaracao);
    std::string destino(trabalho);
    return validacao(origem.data(), destino.data(), 0, numeroControle, areaA, areaRetorno, 0);
}

}  // namespace

QND_EXPORT int Validacao(const char* caminhoDeclaracao, const char* arquivoTrabalho, const char*,
                         char* numeroControle, char* areaA, char* areaRetorno, int) {
    return qnd::guarded(kNaoConferido, [&] {
        return validar(caminhoDeclaracao, arquivoTrabalho, numeroControle, areaA, areaRetorno);
    });
}
