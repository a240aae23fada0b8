// The compressor's readers over arbitrary volume files: the plain reader,
// the KMRO reader and the receipt-only reader, each into a folder of its
// own. Every prompt is answered as a user who gives up would, so a set that
// asks for another volume ends there.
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
    static const fs::path p = qnd::fuzz::scratch_base("compressor");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Desiste desiste;
    qnd::set_prompt_responder(&desiste);
    fs::create_directories(pasta() / "config");
    // The volume table and the profile files of the run stay in its folder.
    setenv("QND_WINDIR", (pasta() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path volume = pasta() / "VOLUME.DEC";
    if (!qnd::fuzz::write_input(volume, data, size)) return 0;
    const fs::path saida = pasta() / "saida";
    using Leitor = int (*)(const char*, const char*, qnd::compressor::Progresso);
    for (const Leitor ler : {Leitor{&qnd::compressor::descomprimir}, Leitor{&qnd::compressor::descomprimir_kmro},
                             Leitor{&qnd::compressor::descomprimir_recibo_kmro}}) {
        fs::create_directories(saida);
        ler(volume.c_str(), saida.c_str(), nullptr);
        // Whatever a set unpacks stays inside the folder it was given.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pasta(), ec)) {
            const std::string nome = e.path().filename().string();
            if (nome != "VOLUME.DEC" && nome != "saida" && nome != "config") __builtin_trap();
        }
        fs::remove_all(saida, ec);
    }
    std::remove(volume.c_str());
    return 0;
}
