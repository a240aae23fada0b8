/*
 * Builds the reply payload for a date-time and version query from a test script. The script can
 * refuse the query with a bare code, send a ten-digit date, or send a fourteen-digit date followed
 * by that query's version text.
 */
#include "tools/reception-server/consulta.hpp"

#include <cstdio>
#include <ctime>

namespace recepcao {

std::string resposta_consulta(const RoteiroConsulta& roteiro) {
    // The counter goes up for refusals too, so they also move the version index on.
    const int n = roteiro.respondidas->fetch_add(1);
    if (roteiro.codigo == 543 || roteiro.codigo == 401) return std::to_string(roteiro.codigo);
    std::string data = roteiro.data_hora;
    if (data.empty()) {
        const std::time_t agora = std::time(nullptr);
        std::tm tm{};
        localtime_r(&agora, &tm);
        char texto[32];
        std::snprintf(texto, sizeof texto, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        data = texto;
    }
    // Code 0 keeps YYYYMMDDHH and sends no version.
    if (roteiro.codigo == 0) return "542" + data.substr(0, 10);
    const std::string versao = roteiro.versoes.empty()
                                   ? std::string()
                                   : roteiro.versoes[std::min<std::size_t>(static_cast<std::size_t>(n),
                                                                           roteiro.versoes.size() - 1)];
    return "542" + data + versao;
}

}  // namespace recepcao
