// A declaration-producing program for the tests of sends at once: it sends
// through the pipeline in a process of its own, with the configuration and
// current folder its starter gave it, and prints one line per send: the
// result and the message in hex.
//   envio_driver arquivo PATH [LARGADA]   one send of PATH
//   envio_driver serie PASTA N [LARGADA]  N sends, each of a fresh sample
//                                         (type 1800) in PASTA/<i>
// With LARGADA, nothing is sent before that file exists, so that processes
// started one after the other send together.
#include "core/dravenol.hpp"
#include "core/testing/amostras.hpp"
#include "platform/hex.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void esperar_largada(const char* largada) {
    if (largada == nullptr) return;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(largada) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void enviar(const fs::path& arquivo) {
    char mensagem[1024] = {};
    const int rc = ::EnviarDeclaracao(arquivo.c_str(), mensagem);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mensagem);
    std::printf("%d %s\n", rc, qnd::hex_encode({bytes, ::strnlen(mensagem, sizeof mensagem)}).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string modo = argv[1];
    if (modo == "arquivo") {
        esperar_largada(argc > 3 ? argv[3] : nullptr);
        enviar(argv[2]);
        return 0;
    }
    if (modo == "serie" && argc > 3) {
        const int n = std::atoi(argv[3]);
        esperar_largada(argc > 4 ? argv[4] : nullptr);
        for (int i = 0; i < n; ++i) {
            const fs::path pasta = fs::path(argv[2]) / std::to_string(i);
            fs::create_directories(pasta);
            const auto amostra = qnd::testing::escrever_amostra(1800, pasta);
            if (!amostra) return 1;
            enviar(amostra->arquivo);
        }
        return 0;
    }
    return 2;
}
