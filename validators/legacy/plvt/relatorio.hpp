#pragma once
// The error report of the quarterly PLVT validators: on the first entry, the
// three heading lines and the declaration's summary; then one entry a line,
// "NN - linha 0000 text" with the text's first 60 characters and the rest in
// lines of 67; at most 14 entries are written (later ones still count); two
// 0x1A bytes end it.
#include "validators/legacy/plvt/mensagens.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace qnd::plvt {

class RelatorioPlvt {
public:
    static constexpr int kMaximoEscritas = 14;

    RelatorioPlvt(Geracao geracao, std::function<std::string()> resumo)
        : geracao_(geracao), resumo_(std::move(resumo)) {}

    void abrir(std::FILE* arquivo) { arquivo_ = arquivo; }

    // An entry of the table at `posicao` (kNaoCatalogado for none), for line
    // `linha`; `texto` replaces a template's text.
    void registrar(int posicao, int linha, std::string_view texto = {});

    // The two 0x1A bytes that end the report.
    void terminar();

    [[nodiscard]] int quantidade() const noexcept { return quantidade_; }

private:
    Geracao geracao_;
    std::function<std::string()> resumo_;
    std::FILE* arquivo_ = nullptr;
    int quantidade_ = 0;
};

// The report's heading lines (three of 72 bytes).
[[nodiscard]] std::string_view titulo_relatorio();

// Formatting of the summary: "%c° Trim  %.4s  Situação: %s  Tipo: %s  ID:  %s".
[[nodiscard]] std::string nome_situacao(char situacao);

}  // namespace qnd::plvt
