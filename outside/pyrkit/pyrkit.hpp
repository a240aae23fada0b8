#pragma once
// The stream-cipher library PYRKIT as the transmission library calls it, by
// ordinal: 4 starts a key stream, 5 transforms bytes with it, 6 ends it.
#include <cstdint>

namespace pyrkit {

// Algorithm and mode numbers the transmission passes to the start call.
inline constexpr int kAlgoritmoRc4 = 1004;
inline constexpr int kModoFluxo = 5;
inline constexpr int kTamanhoContexto = 512;
inline constexpr int kTamanhoTrabalho = 32;

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kErroArgumento = 1;
inline constexpr int kErroAlgoritmo = 2;
inline constexpr int kErroContexto = 3;

using IniciarFn = int (*)(std::uint32_t handle, int algorithm, int mode, const unsigned char* key,
                          int key_length, int direction, unsigned char* work, unsigned char* context);
using ProcessarFn = int (*)(unsigned char* context, const unsigned char* in, unsigned char* out,
                            unsigned int length);
using FinalizarFn = int (*)(unsigned char* context);

}  // namespace pyrkit

extern "C" {
int pyr_stream_start(std::uint32_t handle, int algorithm, int mode, const unsigned char* key,
                     int key_length, int direction, unsigned char* work, unsigned char* context);
int pyr_stream_process(unsigned char* context, const unsigned char* in, unsigned char* out,
                       unsigned int length);
int pyr_stream_end(unsigned char* context);
}
