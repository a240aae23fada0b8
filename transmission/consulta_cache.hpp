#pragma once
// The answer of the last date-time and version query, kept for ten hours so
// that later calls in the same process need no connection. The clock is
// injectable so that the ten hours can be crossed in a test.
#include <ctime>
#include <functional>
#include <string>

namespace kv {

// The local clock as the query sees it.
using Relogio = std::function<std::time_t()>;

// What one query brought back: its end code and, for 200, the reply text
// (fourteen digits of date and time, then the version text) and the
// session's error text.
struct ResultadoConsulta {
    int codigo = 0;
    std::string texto;
    std::string erro;   // at most 15 characters
};

inline constexpr std::size_t kTamanhoVersao = 512;   // the callers' version buffers
inline constexpr std::time_t kValidadeCache = 10 * 60 * 60;

// The server's date and time from the first fourteen characters of a 542
// reply text, read as local time; false when they are not all digits.
bool ler_data_hora(const std::string& texto, std::time_t& hora);

class CacheConsulta {
public:
    explicit CacheConsulta(Relogio relogio);

    // KVVersaoDataHora: answers from the cache unless `forcar` is 1 or the
    // answer is older than ten hours (or the clock went back before it);
    // otherwise runs `consultar`. `versao` may be null; `hora` and `erro`
    // (16 bytes) are required. 200 when `hora` was written.
    int versao_data_hora(char* versao, std::time_t* hora, int forcar, char* erro,
                         const std::function<ResultadoConsulta()>& consultar);

private:
    Relogio relogio_;
    std::time_t referencia_;
    std::time_t servidor_;
    long correcao_ = 0;
    long deslocamento_ = 0;
    std::string versao_;  // at most kTamanhoVersao - 1 characters
};

}  // namespace kv
