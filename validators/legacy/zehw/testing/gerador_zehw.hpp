#pragma once
// Valid corporate-return declaration files for every form and base year, for
// the tests, the fuzz seeds and the demo. A declaration is kept as the text
// of its records without their control values; `selar` fills the trailer's
// counts and file control value (and, where the header declares the file's
// control value, makes it hold), `arquivo` writes the bytes with every
// record's control value and CR LF. A test changes the text between the
// steps to break one thing at a time.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qnd::zehw::teste {

struct Opcoes {
    int registros_por_grupo = 2;   // records of each repeating group
    bool grupos_opcionais = true;  // 1997 form I: include the groups the file may leave out
    char situacao = '0';           // header column 10 (1996-1999)
    bool tabela_completa_1995 = false;  // 1995 form I: "000" at columns 48-50
    int linhas_recibo = 3;         // 1999: receipt lines after the trailer, the last "REC999"
};

struct Declaracao {
    int ano = 0;
    int formulario = 0;
    std::vector<std::string> registros;  // header first, trailer last
    std::vector<std::string> recibo;     // 1999
    std::string numero_1995 = "04217";   // the 1995 trailer's file control number
};

Declaracao gerar(int ano, int formulario, const Opcoes& opcoes = {});
void selar(Declaracao& d);
std::string arquivo(const Declaracao& d);

// The control value of one record's text, as its generation writes it after
// the text (10 digits, 5 in 1995, 12 in 1996).
std::string controle(int ano, std::string_view conteudo);

// The length of a record's text for a record of `tamanho` bytes with CR LF.
int conteudo(int ano, int tamanho);

// The index of the first record whose text begins with `chave` (the size of
// the record list when there is none).
std::size_t indice(const Declaracao& d, std::string_view chave);

// Sets the low four bits of the bytes at `posicoes` of `texto` (their high bits
// become 0x40, so they read '@' to 'O') so that `funcao` gives `alvo`; the
// function must be affine in those bits, as CRCs are. False when the bits
// cannot reach it.
bool ajustar(std::string& texto, std::span<const std::size_t> posicoes, const std::function<std::uint64_t()>& funcao,
             std::uint64_t alvo);

// The CRC-32 of the validated copy the declaration should give.
std::uint32_t crc_da_copia(const Declaracao& d);

// A company number with both check digits right; `filial` 1 is a head office.
std::string cnpj(std::uint32_t base, int filial);

}  // namespace qnd::zehw::teste
