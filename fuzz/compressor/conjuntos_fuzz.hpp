#pragma once
// What the targets over the compressor's readers share: a folder of their
// own whose "config" holds the volume table and profile files of the run,
// prompts answered as a user who gives up would (a set that asks for another
// volume ends there), and each unpacking checked to stay in the folder it
// was given.
#include "fuzz/fuzz_files.hpp"
#include "platform/gui/prompt.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qnd::fuzz::conjuntos {

namespace fs = std::filesystem;

class Desiste final : public PromptResponder {
public:
    int answer(const Prompt& prompt) override { return cancelling_answer(prompt.buttons); }
};

// Readies the folder of the target `nome` and answers every prompt from now
// on; the folder made.
inline fs::path preparar(std::string_view nome) {
    static Desiste desiste;
    set_prompt_responder(&desiste);
    const fs::path pasta = scratch_base(nome);
    fs::create_directories(pasta / "config");
    ::setenv("QND_WINDIR", (pasta / "config").c_str(), 1);
    // The folder goes with the run (a fuzz run ends through exit).
    struct Remover {
        fs::path pasta;
        ~Remover() {
            std::error_code ec;
            fs::remove_all(pasta, ec);
        }
    };
    static const Remover remover{pasta};
    return pasta;
}

// Unpacks `volume` (a file of `pasta`) into pasta/saida through `ler(volume,
// saida)`, traps when anything lands in `pasta` beside the volume, the
// output and the configuration, and removes the output.
template <class Ler>
void desempacotar(const fs::path& pasta, const fs::path& volume, Ler&& ler) {
    const fs::path saida = pasta / "saida";
    fs::create_directories(saida);
    ler(volume.c_str(), saida.c_str());
    const std::string proprio = volume.filename().string();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) {
        const std::string nome = e.path().filename().string();
        if (nome != proprio && nome != "saida" && nome != "config") __builtin_trap();
    }
    fs::remove_all(saida, ec);
}

}  // namespace qnd::fuzz::conjuntos
