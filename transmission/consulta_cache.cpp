/*
 * Keeps the last query answer together with the offset between server time and the local clock, so
 * versao_data_hora can answer from memory for up to ten hours. A fresh answer sets referencia_ and
 * servidor_ to the server time, and sets correcao_ and deslocamento_ to its offset from local
 * time. A cached answer adds deslocamento_ to the clock.
 */
#include "transmission/consulta_cache.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// 1 January 1970 01:00:00 local time: earlier than any real answer.
std::time_t inicio() {
    std::tm tm{};
    tm.tm_year = 70;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

int numero(const std::string& texto, std::size_t inicio_campo, std::size_t tamanho) {
    int n = 0;
    // The digits are assumed to be already checked: field "07" at offset 0, length 2, gives 0*10+0
    // = 0, then 0*10+7 = 7.
    for (std::size_t i = inicio_campo; i < inicio_campo + tamanho; ++i) n = n * 10 + (texto[i] - '0');
    return n;
}

void copiar_versao(char* destino, const char* origem) {
    // At most kTamanhoVersao - 1 bytes are copied, so the terminator still fits the callers'
    // buffers.
    const std::size_t n = strnlen(origem, kTamanhoVersao - 1);
    std::memcpy(destino, origem, n);
    destino[n] = 0;
}

}  // namespace

bool ler_data_hora(const std::string& texto, std::time_t& hora) {
    if (texto.size() < 14) return false;
    for (std::size_t i = 0; i < 14; ++i) {
        if (texto[i] < '0' || texto[i] > '9') return false;
    }
    std::tm tm{};
    // Fixed layout: four digits of year, then two digits each for month, day, hour, minute and
    // second; tm wants the year less 1900 and a zero-based month.
    tm.tm_year = numero(texto, 0, 4) - 1900;
    tm.tm_mon = numero(texto, 4, 2) - 1;
    tm.tm_mday = numero(texto, 6, 2);
    tm.tm_hour = numero(texto, 8, 2);
    tm.tm_min = numero(texto, 10, 2);
    tm.tm_sec = numero(texto, 12, 2);
    tm.tm_isdst = -1;   // daylight saving as the system decides
    hora = std::mktime(&tm);
    return hora != static_cast<std::time_t>(-1);
}

CacheConsulta::CacheConsulta(Relogio relogio)
    : relogio_(std::move(relogio)), referencia_(inicio()), servidor_(referencia_) {}

int CacheConsulta::versao_data_hora(char* versao, std::time_t* hora, int forcar, char* erro,
                                    const std::function<ResultadoConsulta()>& consultar) {
    const std::time_t agora = relogio_();
    if (forcar != 1) {
        const std::time_t e = agora + correcao_;
        // e is the local time shifted by the last correction. The cache holds while e is not
        // before referencia_ and is no more than kValidadeCache past the answer's server time.
        if (e >= referencia_ && e <= servidor_ + kValidadeCache) {
            // From now on the plain local clock is compared with the
            // answer's time.
            referencia_ = relogio_();
            correcao_ = 0;
            if (versao != nullptr) copiar_versao(versao, versao_.c_str());
            std::snprintf(erro, 16, "%s", "0");
            *hora = relogio_() + deslocamento_;
            return 200;
        }
    }

    const ResultadoConsulta r = consultar();
    std::time_t t = 0;
    if (r.codigo == 200 && !ler_data_hora(r.texto, t)) {
        // The dialog only ends with 200 on a reply that reads; an unreadable
        // one is a protocol error like any malformed reply.
        std::snprintf(erro, 16, "%d", 1009);
        return 1009;
    }
    if (r.codigo != 200) {
        // A numeric error text from the session is passed through, cut to 15 characters; otherwise
        // the end code itself is written as the error.
        if (std::atol(r.erro.c_str()) != 0) {
            std::snprintf(erro, 16, "%.15s", r.erro.c_str());
        } else {
            std::snprintf(erro, 16, "%ld", static_cast<long>(r.codigo));
        }
        return r.codigo;
    }

    referencia_ = t;
    if (versao != nullptr) {
        const char* texto_versao = r.texto.c_str() + 14;
        versao_.assign(texto_versao, strnlen(texto_versao, kTamanhoVersao - 1));
        copiar_versao(versao, versao_.c_str());
    }
    servidor_ = t;
    // Example: if the server's time is 1000 seconds ahead of the local clock, the offset is 1000,
    // so a later cached call answers local now plus 1000.
    correcao_ = deslocamento_ = static_cast<long>(t - agora);
    std::snprintf(erro, 16, "%s", "200");
    *hora = t;
    return 200;
}

}  // namespace kv
