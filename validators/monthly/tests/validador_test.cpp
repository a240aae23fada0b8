// VLValida through the library: one case per check of the engine and of the
// declaration rules, over declarations built for each; the code, the control
// number handed back, the report's entries and which files remain. Then the
// report byte for byte, the header control's file name, the files a failed
// call must leave alone, and the two other exports.
#include "platform/text/crc32.hpp"
#include "validators/monthly/tests/ambiente_plvt.hpp"
#include "validators/tables/chave_tabela.hpp"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>

#include <functional>

namespace {

namespace fs = std::filesystem;
using qnd::testing::plvt::DeclaracaoPlvt;
using qnd::testing::plvt::estragar_controle;
using qnd::testing::plvt::Periodicidade;
using qnd::umbrevix::testes::Chamada;
using qnd::umbrevix::testes::Resultado;

// Every report opens with these three heading lines, in Latin-1 with CR LF.
const std::string kTitulo = qnd::latin1(
    u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
    u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
    u8"----------------------------------------------------------------------\r\n").str();
// The name the declarations are built for. The header control also covers the file name, so a file
// saved under another name fails with 6.
constexpr const char* kNome = "11222333.DEC";

// Lines 1 header, 2-4 R01 R02 R03, 5 R10, 6 R20, 7 T9, 8-9 receipt, 10 R9.
DeclaracaoPlvt base(Periodicidade p = Periodicidade::Mensal) {
    DeclaracaoPlvt d(p);
    d.obrigatorios('7').debito(10, "01", "123456", 'M', "20060300");
    if (p == Periodicidade::Mensal) {
        d.debito(20, "01", "123456", 'M', "200603");
    } else {
        d.debito(30, "01", "123456", 'M', "200603");
    }
    return d.recibo("RECIBO 1 DA DECLARACAO").recibo("RECIBO 2 DA DECLARACAO");
}

// Writes into the Chamada's scratch folder, under kNome unless another name is given.
fs::path gravar(Chamada& c, const std::vector<std::string>& linhas, const char* nome = kNome) {
    return qnd::testing::plvt::gravar(c.pasta, nome, linhas);
}

// The report's entries after its heading (and summary), one per entry: a
// wrapped entry is joined back at its breaks.
struct Relatorio {
    bool titulo = false;
    bool resumo = false;
    std::vector<std::string> entradas;
};

// Removes the heading and, when present, the summary, then splits the rest at CR LF into entries.
// A line starting "Linha " opens a new entry, as does the very first line. Any other line is
// joined to the previous entry with a blank, which undoes the wrapping.
Relatorio ler_relatorio(const std::string& texto) {
    Relatorio r;
    r.titulo = texto.compare(0, kTitulo.size(), kTitulo) == 0;
    std::string resto = r.titulo ? texto.substr(kTitulo.size()) : texto;
    // The summary is three lines: CNPJ, period with situation and type, and dashes. Each pass
    // drops one of them.
    if (resto.compare(0, 6, "CNPJ: ") == 0) {
        r.resumo = true;
        for (int i = 0; i < 3; ++i) resto = resto.substr(resto.find("\r\n") + 2);
    }
    std::size_t de = 0;
    for (std::size_t ate; (ate = resto.find("\r\n", de)) != std::string::npos; de = ate + 2) {
        const std::string linha = resto.substr(de, ate - de);
        if (r.entradas.empty() || linha.compare(0, 6, "Linha ") == 0) {
            r.entradas.push_back(linha);
        } else {
            r.entradas.back() += " " + linha;
        }
    }
    // Text after the last CR LF is kept with a marker, so a report whose last line lacks CR LF
    // cannot match the expected entries.
    if (de != resto.size()) r.entradas.push_back("[no CR LF] " + resto.substr(de));
    return r;
}

// codigo, resumo and copia are the expected values. resumo defaults to true because most reports
// carry a summary, and copia defaults to false because only accepted cases keep the copy.
struct Caso {
    const char* nome;
    std::function<Resultado(Chamada&)> rodar;
    int codigo;
    std::vector<std::string> entradas;  // empty: no report
    bool resumo = true;
    bool copia = false;
};

// Makes an owned string from a Latin-1 view, so it compares directly with the entries that
// ler_relatorio parses.
std::string como_texto(std::string_view latin1) { return std::string(latin1); }

std::vector<std::string> com(const DeclaracaoPlvt& d) { return d.linhas(kNome); }

// Writes the lines under kNome and calls with column 101.
Resultado padrao(Chamada& c, const std::vector<std::string>& linhas, int tipo = 1430, const char* marca = "PLVTM") {
    return c.validar(gravar(c, linhas), tipo, marca);
}

// Checks of reading, file handling and control values, each with its code and the report entries
// it must produce.
std::vector<Caso> casos_do_motor() {
    using qnd::latin1;
    return {
        {"accepted", [](Chamada& c) { return padrao(c, com(base())); }, 0, {}, false, true},
        {"accepted, semiannual",
         [](Chamada& c) { return padrao(c, com(base(Periodicidade::Semestral)), 1432, "PLVTS"); }, 0, {}, false, true},
        {"accepted, type 1730 is monthly", [](Chamada& c) { return padrao(c, com(base()), 1730); }, 0, {}, false, true},
        {"error report cannot be created",
         [](Chamada& c) {
             // The report's folder does not exist: code 4. No report is written, and no copy is
             // left even though the copy's folder exists.
             return c.validar_em(gravar(c, com(base())), c.pasta / "11222333.LMP", c.pasta / "nao" / "ERRO.TXT", 1430,
                                 "PLVTM", 101);
         },
         4, {}, false, false},
        {"declaration cannot be opened", [](Chamada& c) { return c.validar(c.pasta / "NADA.DEC"); }, 2,
         {como_texto(latin1(u8"Não foi possível abrir o arquivo da declaração."))}, false},
        {"a folder is no declaration",
         [](Chamada& c) {
             // A folder with the declaration's name cannot be opened as a file, so it gets the
             // same code 2 as an absent file.
             fs::create_directories(c.pasta / "PASTA.DEC");
             return c.validar(c.pasta / "PASTA.DEC");
         },
         2, {como_texto(latin1(u8"Não foi possível abrir o arquivo da declaração."))}, false},
        {"validated copy cannot be created",
         [](Chamada& c) {
             // The copy's folder does not exist: code 3. The report is still written, but with no
             // summary.
             return c.validar_em(gravar(c, com(base())), c.pasta / "nao" / "X.LMP", c.pasta / "ERRO.TXT", 1430,
                                 "PLVTM", 101);
         },
         3, {como_texto(latin1(u8"Não foi possível criar o arquivo validado."))}, false},
        {"empty file", [](Chamada& c) { return padrao(c, {}); }, 7,
         {"Linha 00001 - Registro header ausente."}, false},
        {"header of another system", [](Chamada& c) { return padrao(c, com(base()), 1430, "PLVTS"); }, 5,
         {como_texto(latin1(u8"Linha 00001 - Sistema inválido."))}, false},
        {"unknown type code", [](Chamada& c) { return padrao(c, com(base()), 1431); }, 15,
         {como_texto(latin1(u8"Linha 00001 - O tipo de declaração informado como parâmetro para validação não existe."))},
         false},
        {"header control",
         [](Chamada& c) {
             auto l = com(base());
             // Index 0 is the header, so its spoiled control value gives code 6 rather than 9.
             estragar_controle(l, 0);
             return padrao(c, l);
         },
         6, {como_texto(latin1(u8"Linha 00001 - CRC do registro header inválido."))}},
        {"header control covers the file name",
         [](Chamada& c) { return c.validar(gravar(c, com(base()), "11222334.DEC")); }, 6,
         {como_texto(latin1(u8"Linha 00001 - CRC do registro header inválido."))}},
        {"header shorter than a control value",
         [](Chamada& c) { return padrao(c, {"PLVTM"}); }, 6,
         {como_texto(latin1(u8"Linha 00001 - CRC do registro header inválido."))}},
        {"no code table",
         [](Chamada& c) {
             fs::remove(qnd::paths::installation_data_dir() / "PLVT2005.DAT");
             return padrao(c, com(base()));
         },
         8,
         {como_texto(latin1(u8"Linha 00001 - Não foi possível carregar a tabela de códigos de tributos para validação."))}},
        {"a table without rows",
         [](Chamada& c) {
             // A table with a version but no rows is treated like no table at all.
             qnd::testing::plvt::instalar_tabela("200601tst", {});
             return padrao(c, com(base()));
         },
         8,
         {como_texto(latin1(u8"Linha 00001 - Não foi possível carregar a tabela de códigos de tributos para validação."))}},
        {"data line control",
         [](Chamada& c) {
             auto l = com(base());
             estragar_controle(l, 4);
             return padrao(c, l);
         },
         9, {como_texto(latin1(u8"Linha 00005 - CRC do registro inválido."))}},
        {"data line shorter than a control value",
         [](Chamada& c) {
             auto l = com(base());
             l[1] = "R01";
             return padrao(c, l);
         },
         9, {como_texto(latin1(u8"Linha 00002 - CRC do registro inválido."))}},
        {"file control", [](Chamada& c) { return padrao(c, com(base().controle_declarado("0000000001"))); }, 10,
         {como_texto(latin1(u8"Linha 00007 - CRC do arquivo declaração inválido."))}},
        {"no declaration trailer",
         [](Chamada& c) {
             auto l = com(base());
             l.resize(6);
             return padrao(c, l);
         },
         11, {como_texto(latin1(u8"Linha 00006 - Registro trailler da declaração ausente."))}},
        {"a line of 2,031 characters is unreadable",
         [](Chamada& c) {
             auto l = com(base());
             l.insert(l.begin() + 4, qnd::testing::linha_com_crc(std::string(2021, 'x')).substr(0, 2031));
             return padrao(c, l);
         },
         11, {como_texto(latin1(u8"Linha 00004 - Registro trailler da declaração ausente."))}},
        {"a line of 2,030 characters is read",
         [](Chamada& c) { return padrao(c, com(base().mais("R88" + std::string(2017, 'x')))); }, 27,
         {como_texto(latin1(u8"Linha 00007 - Tipo de registro inválido.")),
          como_texto(latin1(u8"Linha 00007 - Tamanho do registro inválido."))}},
        {"a lone CR is a character of its line",
         [](Chamada& c) {
             // Two CRs with no LF after them stay inside the record's text, so the line still ends
             // at its CR LF and passes.
             DeclaracaoPlvt d = base();
             qnd::testing::LinhaFixa r = d.registro("R10");
             r.em(32, "01123456M20060300").em(70, "\r\r");
             d.mais(r);
             return padrao(c, com(d));
         },
         0, {}, false, true},
        {"receipt trailer control",
         [](Chamada& c) {
             auto l = com(base());
             estragar_controle(l, 9);
             return padrao(c, l);
         },
         12, {como_texto(latin1(u8"Linha 00010 - CRC do registro trailler do recibo inválido."))}},
        {"receipt line control",
         [](Chamada& c) {
             auto l = com(base());
             estragar_controle(l, 7);
             return padrao(c, l);
         },
         9, {como_texto(latin1(u8"Linha 00008 - CRC do registro inválido."))}},
        {"receipt total", [](Chamada& c) { return padrao(c, com(base().total_recibo("0123456789"))); }, 13,
         {como_texto(latin1(u8"Linha 00010 - CRC do registro de recibo inválido."))}},
        {"file ends after the declaration trailer",
         [](Chamada& c) {
             auto l = com(base());
             l.resize(7);
             return padrao(c, l);
         },
         14, {como_texto(latin1(u8"Linha 00007 - Registro trailler do recibo ausente."))}},
        {"last line without CR LF",
         [](Chamada& c) {
             const fs::path p = gravar(c, com(base()));
             std::string bytes = qnd::testing::file_contents(p);
             bytes.resize(bytes.size() - 2);
             std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
             return c.validar(p);
         },
         14, {como_texto(latin1(u8"Linha 00009 - Registro trailler do recibo ausente."))}},
    };
}

// Rule violations are collected, then reported together with code 27; the
// validated copy is deleted.
using Ajuste = std::function<void(DeclaracaoPlvt&)>;

// Starts from an empty declaration of the given periodicity and lets ajuste fill it. The call type
// and marker follow the periodicity: 1430/PLVTM for monthly, 1432/PLVTS otherwise. ajuste and p
// are captured by value, so the returned function outlives this call.
std::function<Resultado(Chamada&)> declaracao(Ajuste ajuste, Periodicidade p = Periodicidade::Mensal) {
    return [ajuste, p](Chamada& c) {
        DeclaracaoPlvt d(p);
        ajuste(d);
        const bool mensal = p == Periodicidade::Mensal;
        return padrao(c, com(d), mensal ? 1430 : 1432, mensal ? "PLVTM" : "PLVTS");
    };
}

// The header changed, the records of the accepted case kept.
std::function<Resultado(Chamada&)> cabecalho(Ajuste ajuste) {
    // The declaration is replaced by the monthly base() before the change is applied, so only the
    // header differs from the accepted case.
    return declaracao([ajuste](DeclaracaoPlvt& d) {
        d = base();
        ajuste(d);
    });
}

// Each case breaks one rule. All findings are collected and reported together with code 27, and no
// copy remains.
std::vector<Caso> casos_das_regras() {
    using qnd::latin1;
    const std::string cnpj = como_texto(latin1(u8"Linha 00001 - CNPJ inválido no registro Header."));
    const std::string situacao = como_texto(latin1(
        u8"Linha 00001 - A Situação Especial não é \"0\", \"1\", \"2\", \"3\", \"4\", \"5\" ou \"6\" no registro "
        u8"Header da declaração."));
    const std::string periodo = como_texto(latin1(u8"Linha 00001 - Período de competência inválido no registro Header da declaração."));
    const std::string tipo = como_texto(latin1(u8"Linha 00001 - Tipo Declaração diferente de \"0\" ou \"1\" no registro Header"));
    const std::string evento = como_texto(latin1(u8"Linha 00001 - Data do Evento inválida no registro Header."));
    const std::string tipo_registro = como_texto(latin1(u8"Linha 00005 - Tipo de registro inválido."));
    const std::string tamanho = como_texto(latin1(u8"Linha 00005 - Tamanho do registro inválido."));
    return {
        {"CNPJ check digit", cabecalho([](DeclaracaoPlvt& d) { d.cabecalho().em(34, "2"); }), 27, {cnpj}},
        {"CNPJ with a blank", cabecalho([](DeclaracaoPlvt& d) { d.cabecalho().em(25, " "); }), 27, {cnpj}},
        {"situation 07", cabecalho([](DeclaracaoPlvt& d) { d.situacao("07").evento("15032006"); }), 27, {situacao}},
        {"situation not numeric, no event date",
         cabecalho([](DeclaracaoPlvt& d) { d.situacao("0A"); }), 27, {situacao, evento}},
        {"year 2004", cabecalho([](DeclaracaoPlvt& d) { d.competencia(2004, 12); }), 27, {periodo}},
        {"year not numeric", cabecalho([](DeclaracaoPlvt& d) { d.cabecalho().em(114, "20X6"); }), 27,
         {periodo, periodo}},
        {"period not numeric", cabecalho([](DeclaracaoPlvt& d) { d.cabecalho().em(118, " 3"); }), 27, {periodo}},
        {"declaration type 2", cabecalho([](DeclaracaoPlvt& d) { d.tipo_declaracao('2'); }), 27, {tipo}},
        {"declaration type rectifying", cabecalho([](DeclaracaoPlvt& d) { d.tipo_declaracao('1'); }), 0, {}, false,
         true},
        {"event date 31 February", cabecalho([](DeclaracaoPlvt& d) { d.situacao("01").evento("31022005"); }), 27,
         {evento}},
        {"event date of a special situation",
         cabecalho([](DeclaracaoPlvt& d) { d.situacao("06").evento("29022008"); }), 0, {}, false, true},
        {"event date without a special situation",
         cabecalho([](DeclaracaoPlvt& d) { d.evento("15032006"); }), 27, {evento}},
        {"record of no kind", cabecalho([](DeclaracaoPlvt& d) { d.mais("R99 REGISTRO DE TIPO NENHUM"); }), 27,
         {como_texto(latin1(u8"Linha 00007 - Tipo de registro inválido.")),
          como_texto(latin1(u8"Linha 00007 - Tamanho do registro inválido."))}},
        {"record of the wrong length",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().mais(d.registro("R03").corpo() + "X"); }), 27,
         {tamanho}},
        {"monthly debit kind in a semiannual declaration",
         declaracao(
             [](DeclaracaoPlvt& d) {
                 // An 87-character R20 with periodicity X, placed in a semiannual declaration, is
                 // judged both as the wrong kind and as the wrong length.
                 qnd::testing::LinhaFixa r(87);
                 r.em(0, "R20").em(32, "01999999X200603");
                 d.obrigatorios().mais(r);
             },
             Periodicidade::Semestral),
         27, {tipo_registro, tamanho}},
        {"code not in the table",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios('9').debito(10, "01", "999999", 'X', "19990100"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - O código 9999-99 não deve ser informado como débito na PLVT."))}},
        {"code of another group",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().debito(10, "02", "123456", 'M', "20060300"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - O código 1234-56 não deve ser informado como débito na PLVT."))}},
        {"periodicity",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().debito(11, "01", "234567", 'M', "20060300"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - A periodicidade do código 2345-67 deve ser Trimestral."))}},
        {"validity start",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().debito(25, "01", "345678", 'M', "200603"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - O período de vigência do código 3456-78 é a partir de JAN de 2007."))}},
        {"validity in a semiannual declaration",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().debito(33, "01", "345678", 'M', "200601"); },
                    Periodicidade::Semestral),
         27, {como_texto(latin1(u8"Linha 00005 - O período de vigência do código 3456-78 é a partir de JAN de 2007."))}},
        {"qualification",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios('7').debito(12, "01", "456789", 'M', "20060300"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - O código 4567-89 não é permitido para a qualificação PJ em Geral."))}},
        {"the last R01 gives the qualification",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios('7').r01('8').debito(12, "01", "456789", 'M', "20060300"); }),
         0, {}, false, true},
        {"qualification outside 1 to 8",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios('9').debito(13, "01", "123456", 'M', "20060300"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - O código 1234-56 não é permitido para a qualificação ."))}},
        {"debit before any R01",
         declaracao([](DeclaracaoPlvt& d) {
             d.debito(14, "01", "123456", 'M', "20060300").obrigatorios();
         }),
         27, {como_texto(latin1(u8"Linha 00002 - O código 1234-56 não é permitido para a qualificação ."))}},
        {"R01 too short for its qualification",
         declaracao([](DeclaracaoPlvt& d) {
             d.mais("R01 CURTO").mais(d.registro("R02")).mais(d.registro("R03"));
             d.debito(16, "01", "123456", 'M', "20060300");
         }),
         27,
         {como_texto(latin1(u8"Linha 00002 - Tamanho do registro inválido.")),
          como_texto(latin1(u8"Linha 00005 - O código 1234-56 não é permitido para a qualificação ."))}},
        {"a short R01 keeps the qualification read before",
         declaracao([](DeclaracaoPlvt& d) {
             // The valid R01 with qualification 8 stays in force after the short one. 4567-89 is
             // allowed for 8, so only the length finding remains.
             d.obrigatorios('8').mais("R01 CURTO").debito(12, "01", "456789", 'M', "20060300");
         }),
         27, {como_texto(latin1(u8"Linha 00005 - Tamanho do registro inválido."))}},
        {"three findings on one record",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios('0').debito(30, "02", "567890", 'A', "200603"); }), 27,
         {como_texto(latin1(u8"Linha 00005 - A periodicidade do código 5678-90 deve ser Mensal.")),
          como_texto(latin1(u8"Linha 00005 - O período de vigência do código 5678-90 é a partir  até DEZ de 2005.")),
          como_texto(latin1(u8"Linha 00005 - O código 5678-90 não é permitido para a qualificação ."))}},
        {"a mandatory kind missing",
         declaracao([](DeclaracaoPlvt& d) { d.r01().mais(d.registro("R03")); }), 27,
         {como_texto(latin1(u8"Registro R02 obrigatório ausente na declaração."))}},
        {"R01 missing in a semiannual declaration",
         declaracao([](DeclaracaoPlvt& d) { d.mais(d.registro("R02")).mais(d.registro("R03")); },
                    Periodicidade::Semestral),
         27, {como_texto(latin1(u8"Registro R01 obrigatório ausente na declaração."))}},
        // The same record met again is judged again, by what changed since.
        {"a debit met again after an R01 of another qualification",
         declaracao([](DeclaracaoPlvt& d) {
             d.obrigatorios('8').debito(12, "01", "456789", 'M', "20060300");
             d.r01('7').debito(12, "01", "456789", 'M', "20060300");
         }),
         27, {como_texto(latin1(u8"Linha 00007 - O código 4567-89 não é permitido para a qualificação PJ em Geral."))}},
        {"a debit that fails, met twice",
         declaracao([](DeclaracaoPlvt& d) {
             // A failing record met twice is reported once for each line it appears on.
             d.obrigatorios().debito(11, "01", "234567", 'M', "20060300").debito(11, "01", "234567", 'M', "20060300");
         }),
         27,
         {como_texto(latin1(u8"Linha 00005 - A periodicidade do código 2345-67 deve ser Trimestral.")),
          como_texto(latin1(u8"Linha 00006 - A periodicidade do código 2345-67 deve ser Trimestral."))}},
        {"the same characters are a day's period in R10 and a month's in R20",
         declaracao([](DeclaracaoPlvt& d) {
             // The code is valid from 10/03/2006. Read as day 15 in the R10 it passes; read as a
             // month in the R20 it fails.
             d.obrigatorios().debito(10, "01", "789012", 'D', "20060315").debito(20, "01", "789012", 'D', "20060315");
         }),
         27, {como_texto(latin1(u8"Linha 00006 - O período de vigência do código 7890-12 é a partir do dia 10/03/2006."))}},
        {"records of one key, the second of another length",
         declaracao([](DeclaracaoPlvt& d) { d.obrigatorios().mais("R0").mais(d.registro("R02")).mais("R02 CURTO"); }),
         27,
         {como_texto(latin1(u8"Linha 00005 - Tipo de registro inválido.")),
          como_texto(latin1(u8"Linha 00005 - Tamanho do registro inválido.")),
          como_texto(latin1(u8"Linha 00007 - Tamanho do registro inválido."))}},
        {"a fatal condition after collected ones",
         [](Chamada& c) {
             DeclaracaoPlvt d = base();
             d.cabecalho().em(34, "2");
             auto l = com(d);
             estragar_controle(l, 5);
             return padrao(c, l);
         },
         9, {como_texto(latin1(u8"Linha 00006 - CRC do registro inválido."))}},
    };
}

// Puts the default table back before each case, so a case that removes or replaces the table does
// not affect the next one. Each case also gets its own Chamada.
void conferir(const Caso& caso) {
    SCOPED_TRACE(caso.nome);
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok()) << c.biblioteca().error();
    const Resultado r = caso.rodar(c);
    EXPECT_EQ(r.codigo, caso.codigo);
    EXPECT_EQ(r.copia, caso.copia);
    // A report must exist exactly when entries are expected.
    EXPECT_EQ(r.relatorio, !caso.entradas.empty());
    // VLValida must give area A back exactly as it was passed in.
    EXPECT_EQ(r.area_a, std::string(15, ' ')) << "area A is not the validator's";
    if (!caso.entradas.empty()) {
        const Relatorio rel = ler_relatorio(r.texto_relatorio);
        EXPECT_TRUE(rel.titulo);
        EXPECT_EQ(rel.resumo, caso.resumo);
        EXPECT_EQ(rel.entradas, caso.entradas);
    }
}

TEST(VLValida, EachCheckOfTheEngine) {
    for (const Caso& caso : casos_do_motor()) conferir(caso);
}

TEST(VLValida, EachRuleOfTheDeclaration) {
    for (const Caso& caso : casos_das_regras()) conferir(caso);
}

// Written by hand from the report's formats: heading, summary, and two
// entries, the second broken at blanks into lines of at most 70 characters.
TEST(VLValida, ReportByteForByte) {
    // Qualification 2 is the only one this table forbids, so the debit with qualification 2 is
    // refused.
    qnd::testing::plvt::instalar_tabela("200601tst", {{"01", "111111", 'M', "20050100", "00000000", "SNSSSSSS"}});
    Chamada c;
    ASSERT_TRUE(c.ok());
    // This CNPJ differs from the default one only in its last digit (82 against 81), and that
    // difference produces the header's CNPJ entry.
    DeclaracaoPlvt d(Periodicidade::Mensal, "11222333000182");
    d.obrigatorios('2').debito(10, "01", "111111", 'M', "20060300");
    const Resultado r = c.validar(gravar(c, com(d)));
    EXPECT_EQ(r.codigo, 27);
    EXPECT_FALSE(r.copia);
    const std::string esperado = qnd::latin1(
        u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
        u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
        u8"----------------------------------------------------------------------\r\n"
        u8"CNPJ: 11.222.333/0001-82                               PLVT Mensal\r\n"
        u8"Período:03/2006  Situação: Normal                      Tipo: Original\r\n"
        u8"----------------------------------------------------------------------\r\n"
        u8"Linha 00001 - CNPJ inválido no registro Header.\r\n"
        u8"Linha 00005 - O código 1111-11 não é permitido para a qualificação\r\n"
        u8"Sociedade Seguradora, de Capitalização ou Entidade Aberta de\r\n"
        u8"Previdência Complementar (com fins lucrativos).\r\n").str();
    // The long qualification entry is wrapped at blanks into lines of at most 70 characters, with
    // no "Linha" prefix on the continuation lines.
    EXPECT_EQ(r.texto_relatorio, esperado);

    // Before the kind is known there is no summary; the entry is wrapped too.
    const Resultado sem_tipo = c.validar(gravar(c, com(d)), 1234);
    EXPECT_EQ(sem_tipo.texto_relatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"Linha 00001 - O tipo de declaração informado como parâmetro para\r\n"
                          u8"validação não existe.\r\n").str());

    // A semiannual summary with the period unknown and a rectifying type.
    DeclaracaoPlvt s(Periodicidade::Semestral);
    s.obrigatorios().situacao("03").evento("01022006").tipo_declaracao('1');
    // Column 118 holds the period. "xx" is not a number, so the summary leaves the period blank.
    s.cabecalho().em(118, "xx");
    const Resultado semestral = c.validar(gravar(c, com(s)), 1432, "PLVTS");
    EXPECT_EQ(semestral.texto_relatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"CNPJ: 11.222.333/0001-81                               PLVT Semestral\r\n"
                          u8"Período:         Situação: Incorporação/Incorporada    Tipo: Retificadora\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"Linha 00001 - Período de competência inválido no registro Header da\r\n"
                          u8"declaração.\r\n").str());
}

TEST(VLValida, AcceptedLeavesTheCopyAndTheControlNumber) {
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok());
    const auto linhas = com(base());
    // A report left by an earlier run goes too.
    std::ofstream(c.pasta / "ERRO.TXT") << "antigo";
    const Resultado r = c.validar(gravar(c, linhas));
    ASSERT_EQ(r.codigo, 0);
    EXPECT_FALSE(r.relatorio);
    // The control number is the 10 characters from column 101 followed by a NUL, which makes 11
    // bytes, and the 12th byte stays untouched.
    EXPECT_EQ(r.controle, linhas[0].substr(101, 10) + std::string(1, '\0'));
    std::string copia;
    // The copy holds seven lines, header through T9. Each line loses its last 10 characters and
    // ends in CR LF.
    for (std::size_t i = 0; i < 7; ++i) copia += linhas[i].substr(0, linhas[i].size() - 10) + "\r\n";
    EXPECT_EQ(r.texto_copia, copia) << "header and records through the trailer, without control values";

    // Stopped before the control number is read: the caller's bytes stay.
    const Resultado outro = c.validar(gravar(c, linhas), 1430, "PLVTS");
    EXPECT_EQ(outro.codigo, 5);
    EXPECT_EQ(outro.controle, std::string(11, '#'));
    // A header too short for the column gives blanks.
    const Resultado curto = c.validar(gravar(c, linhas), 1430, "PLVTM", 400);
    EXPECT_EQ(curto.codigo, 10);
    EXPECT_EQ(curto.controle, std::string(10, ' ') + std::string(1, '\0'));
}

// The header's control covers the file name in upper case, with at most 8 characters of base name
// and 3 of extension. So ".dec" and ".DECX" match a declaration built for .DEC, while ".DEV" fails
// with 6.
TEST(VLValida, HeaderControlTakesTheShortUpperCaseName) {
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.validar(gravar(c, base().linhas("11222333.DEC"), "11222333.dec")).codigo, 0);
    EXPECT_EQ(c.validar(gravar(c, base().linhas("11222333.DEC"), "11222333.DECX")).codigo, 0);
    EXPECT_EQ(c.validar(gravar(c, base().linhas("11222333.DEC"), "11222333.DEV")).codigo, 6);
    EXPECT_EQ(c.validar(gravar(c, base().linhas("ABCDEFGH.DEC"), "abcdefghij.decx")).codigo, 0)
        << "eight characters of the base name, at most twelve in all";
    EXPECT_EQ(c.validar(gravar(c, base().linhas("11222333"), "11222333")).codigo, 0) << "no extension";
}

TEST(VLValida, AFileThisCallNeverWroteStays) {
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok());
    const fs::path copia = c.pasta / "11222333.LMP";
    // A copy file placed before the call, at the path the call would write to.
    std::ofstream(copia) << "de outra chamada";
    // The declaration cannot be opened, so the existing copy is neither overwritten nor deleted.
    EXPECT_EQ(c.validar(c.pasta / "NADA.DEC").codigo, 2);
    EXPECT_EQ(qnd::testing::file_contents(copia), "de outra chamada");
    const fs::path dec = gravar(c, com(base()));
    // The report cannot be created, and the copy still keeps its earlier contents.
    EXPECT_EQ(c.validar_em(dec, copia, c.pasta / "nao" / "ERRO.TXT", 1430, "PLVTM", 101).codigo, 4);
    EXPECT_EQ(qnd::testing::file_contents(copia), "de outra chamada");
    // Written by this call, then rejected: deleted.
    auto linhas = com(base());
    estragar_controle(linhas, 3);
    EXPECT_EQ(c.validar(gravar(c, linhas)).codigo, 9);
    EXPECT_FALSE(fs::exists(copia));
}

// The copy is written a block at a time: one of several blocks comes out
// byte for byte, and a copy the disk cannot take whole (the file size
// limit stands in for a full disk) is refused with 3 and deleted.
TEST(VLValida, ACopyOfManyBlocksIsWrittenWholeOrRefused) {
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok());
    DeclaracaoPlvt d;
    d.obrigatorios();
    // 30,000 debits cycling through kinds 10 to 16 make the copy larger than 3 MiB.
    for (int i = 0; i < 30000; ++i) d.debito(10 + i % 7, "01", "123456", 'M', "20060300");
    const auto linhas = com(d);
    std::string esperada;
    // linha_trailler() is used as the line count through the trailer, matching the seven lines of
    // the accepted case.
    for (int i = 0; i < d.linha_trailler(); ++i) {
        esperada += linhas[static_cast<std::size_t>(i)].substr(0, linhas[static_cast<std::size_t>(i)].size() - 10) + "\r\n";
    }
    ASSERT_GT(esperada.size(), 3u << 20);
    const fs::path dec = gravar(c, linhas);
    const Resultado r = c.validar(dec);
    ASSERT_EQ(r.codigo, 0);
    EXPECT_TRUE(r.texto_copia == esperada) << "copy of " << r.texto_copia.size() << " bytes, " << esperada.size()
                                           << " expected";

    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 1 MiB file size limit is far below the copy's size but leaves room for the small
        // report. Exit status 100 means the limit could not be set.
        const rlimit limite{1u << 20, 1u << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(100);
        ::_exit(c.validar(dec).codigo);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 3);
    // The partial copy is deleted, and the report, shown next, holds only the creation error.
    EXPECT_FALSE(fs::exists(c.pasta / "11222333.LMP"));
    EXPECT_EQ(ler_relatorio(qnd::testing::file_contents(c.pasta / "ERRO.TXT")).entradas,
              std::vector<std::string>{como_texto(qnd::latin1(u8"Não foi possível criar o arquivo validado."))});
}

TEST(VLValida, SixtyOneEntriesEndTheReading) {
    qnd::umbrevix::testes::tabela_padrao();
    Chamada c;
    ASSERT_TRUE(c.ok());
    DeclaracaoPlvt d;
    d.obrigatorios();
    for (int i = 0; i < 40; ++i) d.mais("R9" + std::to_string(i % 10) + " SEM TIPO");
    auto linhas = com(d);
    estragar_controle(linhas, 40);  // never reached
    const Resultado r = c.validar(gravar(c, linhas));
    EXPECT_EQ(r.codigo, 27);
    const Relatorio rel = ler_relatorio(r.texto_relatorio);
    ASSERT_EQ(rel.entradas.size(), 61u);
    EXPECT_EQ(rel.entradas.back(), qnd::latin1(u8"Linha 00035 - Tipo de registro inválido.").str());
}

// Each export is reachable both by its mixed-case name and by its upper-case name, at the same
// address.
TEST(Exportacoes, VersionCrcAndBothNames) {
    Chamada c;
    ASSERT_TRUE(c.ok());
    for (const auto& [misto, maiusculo] : {std::pair{"VLValida", "VLVALIDA"}, std::pair{"VersaoPlvt", "VERSAOPLVT"},
                                           std::pair{"Crc32", "CRC32"}}) {
        EXPECT_NE(c.biblioteca().symbol(misto), nullptr) << misto;
        EXPECT_EQ(c.biblioteca().symbol(misto), c.biblioteca().symbol(maiusculo)) << maiusculo;
    }

    const auto versao = c.biblioteca().function<qnd::umbrevix::testes::FnVersaoPlvt>("VersaoPlvt");
    const fs::path tabela = qnd::paths::installation_data_dir() / "PLVT2005.DAT";
    fs::remove(tabela);
    fs::create_directories(tabela.parent_path());
    // Twelve '#' bytes show exactly which bytes VersaoPlvt writes.
    char out[12];
    std::memset(out, '#', sizeof out);
    versao(out);
    EXPECT_EQ(std::string(out, 12), std::string(12, '#')) << "no table: untouched";
    std::ofstream(tabela, std::ios::binary | std::ios::trunc) << qnd::tabelas::embaralhar("0987654321");
    versao(out);
    // From ten bytes of table text the first byte is skipped, and the next nine are written
    // followed by a NUL. The last two bytes stay '#'.
    EXPECT_EQ(std::string(out, 12), std::string("987654321\0##", 12));
    std::memset(out, '#', sizeof out);
    std::ofstream(tabela, std::ios::binary | std::ios::trunc) << qnd::tabelas::embaralhar("098765432");
    versao(out);
    // With nine bytes of text the buffer is left untouched.
    EXPECT_EQ(std::string(out, 12), std::string(12, '#')) << "nine bytes hold no version";

    using FnCrc = std::uint32_t (*)(const void*, std::uint32_t, std::uint32_t*);
    const auto crc = c.biblioteca().function<FnCrc>("Crc32");
    const std::string texto = "123456789";
    std::uint32_t corrente = 0;
    // The running value carries the CRC of "1234" into the second call, so both results cover all
    // nine bytes.
    crc(texto.data(), 4, &corrente);
    // 0xCBF43926 is the standard CRC-32 check value of "123456789".
    EXPECT_EQ(crc(texto.data() + 4, 5, &corrente), 0xCBF43926u);
    EXPECT_EQ(corrente, ::crc32(0, reinterpret_cast<const Bytef*>(texto.data()), 9));
}

// The core frees the library after each validation: it must really leave
// the process then, so nothing of it outlives the call.
TEST(Exportacoes, TheLibraryLeavesTheProcessWhenReleased) {
    {
        Chamada c;
        ASSERT_TRUE(c.ok());
        qnd::umbrevix::testes::tabela_padrao();
        EXPECT_EQ(c.validar(gravar(c, com(base()))).codigo, 0);
    }
    // RTLD_NOLOAD returns a handle only if the library is still loaded, so nullptr shows the
    // Chamada's destructor unloaded it.
    void* ainda = ::dlopen((std::string(QND_OUTPUT_DIR) + "/libUmbrevix.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(ainda, nullptr);
    // A handle returned by RTLD_NOLOAD counts as a reference of its own and must be closed.
    if (ainda != nullptr) ::dlclose(ainda);
}

}  // namespace
