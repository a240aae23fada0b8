#pragma once
// The one exception of the validator: thrown with a code for a fatal
// condition, and, kept in each declaration, the list that collects rule
// violations and is thrown as a whole at the end or when it outgrows 60
// entries.
#include <string>
#include <string_view>

namespace qnd::umbrevix {

class CPLVTException {
public:
    static constexpr int kMaximoEntradas = 60;

    explicit CPLVTException(int codigo = 0, int linha = 0) : codigo_(codigo), linha_(linha) {}

    // Adds the message of a code, or a free text, as one entry: "Linha %05i -
    // %s" when the line is 1 or more, else the text alone; wrapped; followed
    // by CR LF. The 61st entry throws the whole list (code 27).
    void AdicionarErro(int linha, int codigo);
    void AdicionarErroTexto(int linha, std::string_view texto);

    // Throws the collected entries as one exception of code 27.
    [[noreturn]] void lancar_lista() const;

    // What the report shows: the collected entries when there are any (the
    // code becomes 27), else the code's message as one entry.
    [[nodiscard]] std::string TextoErro();

    [[nodiscard]] int codigo() const noexcept { return codigo_; }
    [[nodiscard]] int linha() const noexcept { return linha_; }
    [[nodiscard]] int quantidade() const noexcept { return quantidade_; }
    [[nodiscard]] const std::string& texto_livre() const noexcept { return texto_livre_; }
    // The message of the code, read when first needed.
    [[nodiscard]] const std::string& texto_codigo();

private:
    int codigo_;
    std::string texto_codigo_;
    int quantidade_ = 0;
    std::string texto_livre_;
    int linha_;
};

// One entry as the report prints it, wrapped, without its CR LF.
[[nodiscard]] std::string formatar_entrada(int linha, std::string_view texto);

// Breaks a text longer than 70 characters into lines of at most 70: at the
// last blank at or before each 70th character, which becomes CR LF; a stretch
// without a blank ends the wrapping and the rest stays as it is.
[[nodiscard]] std::string quebrar_em_linhas(std::string texto);

}  // namespace qnd::umbrevix
