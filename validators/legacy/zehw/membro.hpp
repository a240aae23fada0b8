#pragma once
// What tells the twenty validators apart: per form and base year, the layout
// of the records, the repeating groups, the header and trailer rules, the
// message table and the program named in the report. The engines read these
// tables and nothing else of the member.
#include "validators/legacy/zehw/mensagens.hpp"

#include <span>
#include <string_view>

namespace qnd::zehw {

enum class Geracao { De1995, De1996, De1997, De1998, De1999 };

// One row of a layout, or a run of rows whose keys are a three-character
// prefix and the numbers 001 up to `linhas` ("R09", 12 rows: R09001..R09012).
// 1995-1996 rows also say how many consecutive records they take (`lugares`,
// 0 for a repeating row) and may give up to three alternative keys separated
// by commas; `tamanho_demais` is the length of the alternatives after the
// first when it differs.
struct Trecho {
    std::string_view chave;
    int tamanho;
    int linhas = 1;
    int lugares = 1;
    int tamanho_demais = 0;
};

// A repeating group of 1997-1999: its records share a three-character
// prefix; `chave` is the key of its first record and of its layout row.
struct Grupo {
    std::string_view prefixo;
    std::string_view chave;
};

// A count of group records in the trailer, "%03d" at `coluna`.
struct CampoContagem {
    int coluna;
    int grupo;     // 1997-1999: index into the member's groups; 1995-1996: row offset back from the trailer
    int mensagem;
};

// Which rule may end a validation after the header with the special-situation
// result 102.
enum class RegraEspecial { Nenhuma, Situacao, Ano98 };

enum class Recibo { Nenhum, Encadeado, Simples };

struct Faixa {
    int de = -1;   // -1: none
    int ate = -1;  // inclusive
};

struct Cabecalho {
    std::string_view anos;              // allowed years, two characters each ("9899")
    std::string_view tipos_formulario;  // column 8
    std::string_view tipos_declaracao;  // column 9
    std::string_view situacoes;         // column 10; empty: see `situacao_ate_2`
    bool situacao_ate_2 = false;        // column 10 may be anything up to '2'
    RegraEspecial especial = RegraEspecial::Nenhuma;
    int coluna_cnpj_gerador = 89;       // a head office, or the outside organisation
    Faixa brancos_ou_numeros;
};

struct Trailer {
    std::span<const CampoContagem> contagens;
    Faixa brancos_ou_numeros;
    int coluna_controle_arquivo = -1;   // -1: the chained value, compared with the header
};

struct Membro {
    int ano;         // 95 .. 99
    int formulario;  // 1 .. 4
    Geracao geracao;
    std::span<const Trecho> leiaute;
    std::span<const Trecho> leiaute_alternativo;  // the 1995 form I's short table
    std::span<const Grupo> grupos;                 // in file order; the first is entered by its key
    bool grupos_opcionais = false;                 // 1997: groups after the first only when their key comes
    Cabecalho cabecalho;
    Trailer trailer;
    Recibo recibo = Recibo::Nenhum;
    int limite_fim = 0;                            // end of file beyond this place: "read error", else "no records"
    VarianteMensagens mensagens = VarianteMensagens::Compartilhada;
    std::string_view linha5;
    std::string_view linha6;
    std::string_view programa;                     // named in the report's first line
    bool programa_por_tributacao = false;          // form I: the taxation kind of column 8 follows
};

// The member of base year 95..99 and form 1..4; nullptr for any other.
const Membro* membro_zehw(int ano, int formulario);

}  // namespace qnd::zehw
