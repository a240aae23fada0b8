// RC4 behind the three ordinals the transmission imports. The caller owns a
// 512-byte context; the cipher state lives in it between start and end, so
// several streams (sending and receiving) run side by side without sharing.
#include "outside/pyrkit/pyrkit.hpp"

#include <cstring>
#include <utility>

#include "platform/export.hpp"
#include "platform/loader.hpp"

namespace {

// Marks a context that holds a live stream; anything else is refused.
constexpr std::uint32_t kVivo = 0x52433421u;

struct Estado {
    std::uint32_t marca;
    std::uint32_t direcao;
    std::uint8_t i;
    std::uint8_t j;
    std::uint8_t s[256];
};
static_assert(sizeof(Estado) <= pyrkit::kTamanhoContexto);

Estado* estado(unsigned char* context) {
    return reinterpret_cast<Estado*>(context);
}

}  // namespace

QND_EXPORT int pyr_stream_start(std::uint32_t /*handle*/, int algorithm, int mode,
                                const unsigned char* key, int key_length, int direction,
                                unsigned char* work, unsigned char* context) {
    if (context == nullptr || key == nullptr || key_length <= 0 || key_length > 256) {
        return pyrkit::kErroArgumento;
    }
    if (algorithm != pyrkit::kAlgoritmoRc4 || mode != pyrkit::kModoFluxo) {
        return pyrkit::kErroAlgoritmo;
    }
    std::memset(context, 0, pyrkit::kTamanhoContexto);
    Estado* e = estado(context);
    for (int n = 0; n < 256; ++n) e->s[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    for (int n = 0; n < 256; ++n) {
        j = static_cast<std::uint8_t>(j + e->s[n] + key[n % key_length]);
        std::swap(e->s[n], e->s[j]);
    }
    e->i = 0;
    e->j = 0;
    e->direcao = static_cast<std::uint32_t>(direction);
    e->marca = kVivo;
    if (work != nullptr) std::memset(work, 0, pyrkit::kTamanhoTrabalho);
    return pyrkit::kOk;
}

QND_EXPORT int pyr_stream_process(unsigned char* context, const unsigned char* in,
                                  unsigned char* out, unsigned int length) {
    if (context == nullptr || (length > 0 && (in == nullptr || out == nullptr))) {
        return pyrkit::kErroArgumento;
    }
    Estado* e = estado(context);
    if (e->marca != kVivo) return pyrkit::kErroContexto;
    std::uint8_t i = e->i;
    std::uint8_t j = e->j;
    std::uint8_t* s = e->s;
    for (unsigned int n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        const std::uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
        out[n] = static_cast<unsigned char>(in[n] ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
    }
    e->i = i;
    e->j = j;
    return pyrkit::kOk;
}

// Ending a stream wipes the key schedule; ending it again does nothing.
QND_EXPORT int pyr_stream_end(unsigned char* context) {
    if (context == nullptr) return pyrkit::kErroArgumento;
    volatile unsigned char* p = context;
    for (int n = 0; n < pyrkit::kTamanhoContexto; ++n) p[n] = 0;
    return pyrkit::kOk;
}

QND_ORDINAL_TABLE(
    {4, "pyr_stream_start"},
    {5, "pyr_stream_process"},
    {6, "pyr_stream_end"},
    {0, nullptr}
)
