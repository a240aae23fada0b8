// The reader of older sets over arbitrary volume files, with and without the
// key and the kept folders. Every prompt is answered as a user who gives up
// would, so a set that asks for another volume ends there.
#include "packaging/compressor/legado.hpp"
#include "packaging/compressor/operacoes.hpp"
#include "platform/prompt.hpp"
#include "fuzz/fuzz_files.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Desiste : public qnd::PromptResponder {
public:
    int answer(const qnd::Prompt& prompt) override { return qnd::cancelling_answer(prompt.buttons); }
};

const fs::path& pasta() {
    static const fs::path p = qnd::fuzz::scratch_base("legado");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Desiste desiste;
    qnd::set_prompt_responder(&desiste);
    fs::create_directories(pasta() / "config");
    setenv("QND_WINDIR", (pasta() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path volume = pasta() / "ANTIGO.DAT";
    if (!qnd::fuzz::write_input(volume, data, size)) return 0;
    const fs::path saida = pasta() / "saida";
    for (const int variante : {0, 1, 2, 3}) {
        fs::create_directories(saida);
        LEGADO::PreservaDiretorio(variante & 2);
        qnd::compressor::descomprimir_legado(volume.c_str(), saida.c_str(), variante & 1);
        // Whatever a set unpacks stays inside the folder it was given.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pasta(), ec)) {
            const std::string nome = e.path().filename().string();
            if (nome != "ANTIGO.DAT" && nome != "saida" && nome != "config") __builtin_trap();
        }
        fs::remove_all(saida, ec);
    }
    std::remove(volume.c_str());
    return 0;
}
