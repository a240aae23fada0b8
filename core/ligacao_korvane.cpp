/*
 * Opens KORVANE32.DLL once, on the first call, and binds each named entry into a typed table that
 * is kept for the whole process.
 */
#include "core/ligacao_korvane.hpp"

#include <type_traits>

#include "platform/loader.hpp"

namespace qnd::core {

const kv::EntradasKorvane32& korvane32() {
    static const kv::EntradasKorvane32 kEntradas = [] {
        static const Library kBiblioteca = Library::open("KORVANE32.DLL");
        kv::EntradasKorvane32 e;
        kv::ligar_entradas(e, [](auto& entrada, const char* nome) {
            entrada = kBiblioteca.function<std::remove_reference_t<decltype(entrada)>>(nome);
        });
        return e;
    }();
    return kEntradas;
}

}  // namespace qnd::core
