// Crc32 over 256 MiB of random bytes against zlib's crc32, the anchor, in
// the same run: in one call, and chained in the 4,095-byte blocks the
// system's callers use. Prints our speed as a ratio of zlib's (goal: 0.95 or more).
#include "platform/text/crc32.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

double melhor_de_3(const std::function<void()>& corrida) {
    double melhor = 1e30;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        corrida();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        melhor = std::min(melhor, d.count());
    }
    return melhor;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 256;
    if (argc > 1) mib = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    std::vector<unsigned char> dados(mib << 20);
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i + 8 <= dados.size(); i += 8) {
        const auto v = rng();
        for (int b = 0; b < 8; ++b) dados[i + static_cast<std::size_t>(b)] = static_cast<unsigned char>(v >> (8 * b));
    }

    volatile std::uint32_t afundar = 0;
    int falhas = 0;
    std::printf("%-22s %12s %12s %14s\n", "run", "ours MB/s", "zlib MB/s", "ours / zlib");
    for (const std::size_t bloco : {dados.size(), std::size_t{4095}}) {
        std::uint32_t nosso = 0;
        uLong dele = 0;
        const double t_nosso = melhor_de_3([&] {
            std::uint32_t running = 0;
            for (std::size_t at = 0; at < dados.size(); at += bloco) {
                const auto n = static_cast<std::uint32_t>(std::min(bloco, dados.size() - at));
                qnd::crc32(dados.data() + at, n, &running);
            }
            nosso = running;
        });
        const double t_dele = melhor_de_3([&] {
            uLong c = ::crc32(0L, Z_NULL, 0);
            for (std::size_t at = 0; at < dados.size(); at += bloco) {
                c = ::crc32(c, dados.data() + at, static_cast<uInt>(std::min(bloco, dados.size() - at)));
            }
            dele = c;
        });
        if (nosso != static_cast<std::uint32_t>(dele)) ++falhas;
        afundar = afundar + nosso;
        const double mb = static_cast<double>(dados.size()) / 1e6;
        std::printf("%-22s %12.1f %12.1f %14.3f\n", bloco == dados.size() ? "one call" : "chained, 4095 bytes",
                    mb / t_nosso, mb / t_dele, t_dele / t_nosso);
    }
    if (falhas) std::printf("CRC MISMATCH (%d)\n", falhas);
    return falhas ? 1 : 0;
}
