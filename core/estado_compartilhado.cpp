/*
 * Builds the Portuguese, Latin-1 text shown when no folder could hold the user's shared state. It
 * starts with a fixed error heading, then describes the first refused place and why it fails, then
 * each further refused place, then asks the user to clear the first place. Each reason comes from
 * the place's problem kind, plus the errno value when the folder could not be made.
 */
#include "core/estado_compartilhado.hpp"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/latin1.hpp"

namespace qnd::core {

namespace {

// Turns an errno value into a short phrase; codes not listed show their number, so errno 5 reads
// "erro 5".
std::string causa(int erro) {
    switch (erro) {
        case ENOENT: return latin1(u8"não existe").str();
        case EROFS: return latin1(u8"o disco só permite leitura").str();
        case EACCES:
        case EPERM: return latin1(u8"permissão negada").str();
        case ENOSPC: return latin1(u8"não há espaço").str();
        case ENOTDIR: return latin1(u8"uma parte do caminho não é pasta").str();
        default: return latin1(u8"erro ").str() + std::to_string(erro);
    }
}

// What stands at one place, after its name.
std::string o_que_ha(const StatePlaceRefused& r) {
    switch (r.problem) {
        case StatePlaceProblem::CannotMake:
            return latin1(u8"não pode ser criada (").str() + causa(r.error) + ")";
        case StatePlaceProblem::Link: return latin1(u8"é um atalho (link simbólico)").str();
        case StatePlaceProblem::File: return latin1(u8"é um arquivo").str();
        case StatePlaceProblem::Fifo: return latin1(u8"é um pipe nomeado (FIFO)").str();
        case StatePlaceProblem::OtherKind: return latin1(u8"é um socket ou dispositivo").str();
        case StatePlaceProblem::OtherUsersFolder:
            return latin1(u8"é uma pasta de outro usuário (uid ").str() + std::to_string(r.owner) + ")";
        case StatePlaceProblem::OpenFolder: {
            char modo[8] = {};
            // Shows the permission bits as four octal digits, so a mode of 493 prints as "0755";
            // eight bytes hold that and the terminator.
            std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(r.mode));
            return latin1(u8"está aberta a outros usuários (modo ").str() + modo + ")";
        }
    }
    // Reached only for a problem value outside the listed kinds, which adds an empty reason.
    return {};
}

}  // namespace

std::string texto_sem_estado_compartilhado(const SharedStateFolder& procurado) {
    std::string t = latin1(u8"E R R O!\nTransmissão não concluída.\n").str();
    // With no refused place recorded, the heading alone is the whole text.
    if (procurado.refused.empty()) return t;
    const StatePlaceRefused& primeira = procurado.refused.front();
    t += latin1(u8"A pasta ").str() + primeira.place.string() +
         latin1(u8", onde os programas do Quendaloft deste usuário combinam o uso das declarações e do meio "
                      u8"de chave, não pode ser usada: ").str() +
         o_que_ha(primeira) + ".";
    // Starts at 1 because the first place was already described above with its own wording.
    for (std::size_t i = 1; i < procurado.refused.size(); ++i) {
        const StatePlaceRefused& r = procurado.refused[i];
        t += latin1(u8"\nTambém não serve ").str() + r.place.string() + ": " + o_que_ha(r) + ".";
    }
    // The advice names only the first place, since that is the folder the programs try first.
    t += latin1(u8"\nRemova o que ocupa ").str() + primeira.place.string() +
         latin1(u8" (ou peça ao administrador do computador que o remova) e transmita a declaração novamente.").str();
    return t;
}

}  // namespace qnd::core
