#pragma once
// The transmission library's entry points as one table, for a caller that
// binds the library at run time by name. Each member has the type of the
// export as korvane32.hpp declares it, and the library's definitions are
// compiled against those same declarations: a signature changed on either
// side fails the build instead of a call.
#include "transmission/korvane32.hpp"

namespace kv {

struct EntradasKorvane32 {
    decltype(&KVDeclaracao2ZOL) declaracao2zol = nullptr;
    decltype(&KVVersaoDataHora) versao_data_hora = nullptr;
    decltype(&KVDataHora) data_hora = nullptr;
    decltype(&KVAtualizaTabelaCodigos) atualiza_tabela_codigos = nullptr;
    decltype(&KVVersaoQuendaloft) versao_quendaloft = nullptr;
};

// Calls `ligar(member, name)` for every entry point, with the name the
// library exports it under; a binder looks each name up and fills the member.
template <class Ligar>
void ligar_entradas(EntradasKorvane32& e, Ligar&& ligar) {
    ligar(e.declaracao2zol, "KVDeclaracao2ZOL");
    ligar(e.versao_data_hora, "KVVersaoDataHora");
    ligar(e.data_hora, "KVDataHora");
    ligar(e.atualiza_tabela_codigos, "KVAtualizaTabelaCodigos");
    ligar(e.versao_quendaloft, "KVVersaoQuendaloft");
}

}  // namespace kv
