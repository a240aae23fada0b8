// The text of a 542 answer as the date-time query takes it: the fourteen
// digits of the server's clock, the version text into the 512-byte buffers,
// then the same answer again from the cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transmission/consulta_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reply text reaches the session up to its first NUL.
    std::string texto(reinterpret_cast<const char*>(data), size);
    texto.resize(std::strlen(texto.c_str()));
    kv::CacheConsulta cache([] { return static_cast<std::time_t>(1700000000); });
    char versao[kv::kTamanhoVersao];
    char erro[16];
    std::time_t hora = 0;
    for (int chamada = 0; chamada < 2; ++chamada) {
        std::memset(versao, 'x', sizeof versao);
        std::memset(erro, 'x', sizeof erro);
        const int r = cache.versao_data_hora(versao, &hora, 0, erro, [&] {
            return kv::ResultadoConsulta{200, texto, "200"};
        });
        if (std::memchr(versao, 0, sizeof versao) == nullptr && r == 200) std::abort();
        if (std::memchr(erro, 0, sizeof erro) == nullptr) std::abort();
    }
    return 0;
}
