/*
 * Writes the error report's lines. On a validation's first error it writes a line asking for the
 * declaration to be recorded again by the named program. Each error then gets a line with its
 * row's code, record number and text, or code "10" and a fixed text for a row outside the table.
 * Errors past a nonzero limit are counted but not listed.
 */
#include "validators/legacy/zehw/relatorio.hpp"

#include "platform/latin1.hpp"

#include <cstdio>
#include <string>

namespace qnd::zehw {

namespace {
constexpr auto kRegrave = qnd::latin1(u8"  Grave novamente a declaração pelo programa ");
constexpr auto kNaoCatalogado = qnd::latin1(u8"Erro não catalogado");
}  // namespace

void RelatorioErros::registrar(int indice, long registro, bool primeiro, std::string_view programa) {
    // With no file nothing is written, and the error is not counted either.
    if (arquivo_ == nullptr) return;
    if (primeiro) {
        std::string linha(kRegrave.view());
        if (estilo_ == EstiloRegravacao::ProgramaZehw97) linha += "ZEHW/97 ";
        linha += programa;
        linha += "\r\n";
        std::fwrite(linha.data(), 1, linha.size(), arquivo_);
    }
    if (limite_ == 0 || erros_ < limite_) {
        const LinhaMensagem* m = mensagens_.linha(indice);
        const std::string_view codigo = m != nullptr ? m->codigo : std::string_view("10");
        const std::string_view texto = m != nullptr ? m->texto : kNaoCatalogado.view();
        // "%.4ld" zero-pads the record number to at least four digits (7 prints "0007", 12345
        // stays whole), and "%.60s" cuts the text at 60 bytes.
        std::fprintf(arquivo_, "%.2s - %.4ld %.60s\r\n", std::string(codigo).c_str(), registro,
                     std::string(texto).c_str());
    }
    ++erros_;
}

}  // namespace qnd::zehw
