// Validation over the scripted validator library: every answer a validator can
// give and the code it becomes, the arguments each call form receives, the
// period copy-back, the year question, and the sealed file that comes out.
#include "core/contexto.hpp"
#include "core/selagem.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/operacoes_falsas.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "core/validacao.hpp"
#include "packaging/codec/tests/stormlib.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::Pastas;
using qnd::core::testes::VariavelAmbiente;

constexpr char kCnpj[] = "12345678000195";

// Fixture for one validation: its own folders, a record filled as identification would leave it,
// fake operations, and the scripted validator pointed at roteiro.txt through QND_VALIDADOR_FALSO.
// It writes 12345678.DEC, a header line starting with the record's marker ZEHQ2008 followed by 300
// records, and the script logs each validator call to chamadas.log.
struct Validacao {
    Pastas pastas;
    RegistroDeclaracao r{};
    qnd::core::testes::OperacoesFalsas ops;
    fs::path roteiro;
    fs::path registro;
    VariavelAmbiente variavel;

    // Defaults to type 1800 and the VLValida form; other rows pass the type and function they
    // need.
    explicit Validacao(const std::string& nome, int tipo = 1800, const char* funcao = "VLValida")
        : pastas(nome), roteiro(pastas.raiz / "roteiro.txt"), registro(pastas.raiz / "chamadas.log"),
          variavel("QND_VALIDADOR_FALSO", (pastas.raiz / "roteiro.txt").string()) {
        qnd::reset(r);
        r.modoChamada = 2;
        r.tipoDeclaracao = tipo;
        r.anoExercicio = 2008;
        r.situacaoDeclaracao = 0;
        r.colunaControle = 101;
        qnd::copiar_campo(r.origem, "A");
        qnd::copiar_campo(r.dataServidor, "15032008");
        qnd::copiar_campo(r.niContribuinte, kCnpj);
        qnd::copiar_campo(r.nomeArquivo, "12345678.DEC");
        qnd::copiar_campo(r.marcaCabecalho, "ZEHQ2008");
        qnd::copiar_campo(r.nomePrograma, "ZEHQ2004");
        qnd::copiar_campo(r.bibliotecaValidador, "VALIDADORFALSO.DLL");
        qnd::copiar_campo(r.funcaoValidador, funcao);
        qnd::copiar_campo(r.diretorio, pastas.raiz.string());
        const fs::path dec = pastas.raiz / "12345678.DEC";
        std::vector<std::string> linhas{"ZEHQ2008 cabecalho"};
        for (int i = 0; i < 300; ++i) linhas.push_back("R" + std::to_string(i) + std::string(40, 'x'));
        qnd::testing::gravar_declaracao(dec, linhas);
        qnd::copiar_campo(r.caminhoDeclaracao, dec.string());
    }

    // Every script starts with the registro line so each validator call is logged; an empty texto
    // leaves only that line, which the tests treat as an accepting validator.
    void script(const std::string& texto) { gravar_texto(roteiro, "registro=" + registro.string() + "\n" + texto); }

    // Builds a fresh context on the same record each time, so fields a run changes carry into the
    // next run of the same fixture.
    int rodar() {
        qnd::core::CContextoDeclaracao ctx(&r, ops);
        ctx.pasta_trabalho = pastas.raiz;
        return qnd::core::ValidarDeclaracao(nullptr, ctx);
    }

    // The arguments of the last call, split at '|'.
    std::vector<std::string> chamada() const {
        std::string log = qnd::testing::file_contents(registro);
        if (!log.empty() && log.back() == '\n') log.pop_back();
        // Takes the text after the last line end, or the whole log when it holds one line; an
        // empty log yields a single empty part.
        const std::string ultima = log.substr(log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1);
        std::vector<std::string> partes;
        std::size_t de = 0;
        // Splits at each '|', keeping empty parts; "10|a|b" gives {"10", "a", "b"}.
        for (std::size_t para; (para = ultima.find('|', de)) != std::string::npos; de = para + 1) {
            partes.push_back(ultima.substr(de, para - de));
        }
        partes.push_back(ultima.substr(de));
        return partes;
    }
};

// One row: the validator function picks the call form, the origin is copied into the record, and
// esperado is the code ValidarDeclaracao must return.
struct Caso {
    const char* nome;
    const char* funcao;
    int tipo;
    const char* origem;
    std::string roteiro;
    int esperado;
};

TEST(ValidarDeclaracao, EachValidatorAnswerGivesItsCode) {
    // Only the low byte of the form-10 result counts: 406 - 256 = 150, so resultado=406 gives the
    // same 5011 as resultado=150. In form 7 the area is read only when the validator rejects, and
    // a special situation at area offset 47 is refused for origin A unless the type is 1230 or the
    // value is outside 1 to 5.
    const std::vector<Caso> casos = {
        {"10: accepted", "VLValida", 1800, "A", "", 0},
        {"10: rejected", "VLValida", 1800, "A", "resultado=1\n", 5001},
        {"10: 150", "VLValida", 1800, "A", "resultado=150\n", 5011},
        {"10: 153", "VLValida", 1800, "A", "resultado=153\n", 5013},
        {"10: only the low byte counts", "VLValida", 1800, "A", "resultado=406\n", 5011},
        {"7: accepted", "Validar", 1800, "A", "", 0},
        {"7: rejected", "Validar", 1800, "A", "resultado=1\n", 5001},
        {"7: control value", "Validar", 1800, "A", "resultado=1\narea@49=1\narea@0=5016\n", 5005},
        {"7: byte 150", "Validar", 1800, "A", "resultado=1\narea@0=\x96\n", 5011},
        {"7: byte 153", "Validar", 1800, "A", "resultado=1\narea@0=\x99\n", 5013},
        {"7: 5016", "Validar", 1800, "A", "resultado=1\narea@0=5016\n", 5016},
        {"7: area ignored when accepted", "Validar", 1800, "A", "area@0=5016\narea@49=1\n", 0},
        {"special situation, origin A", "Validar", 1800, "A", "area@47=3\n", 5011},
        {"special situation, origin R", "Validar", 1800, "R", "area@47=3\n", 0},
        {"special situation allowed for 1230", "Validar", 1230, "A", "area@47=3\n", 0},
        {"special situation outside 1..5", "Validar", 1800, "A", "area@47=6\n", 0},
        {"no validated copy", "Validar", 1800, "A", "copia=0\n", 5015},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Validacao t("validacao-casos", c.tipo, c.funcao);
        qnd::copiar_campo(t.r.origem, c.origem);
        t.script(c.roteiro);
        EXPECT_EQ(t.rodar(), c.esperado);
        // The work copy .LMP must be gone after every call, and the sealed .SEL must exist exactly
        // when the result is 0.
        EXPECT_FALSE(fs::exists(t.pastas.raiz / "12345678.LMP")) << "the work file outlived the call";
        EXPECT_EQ(fs::exists(t.pastas.raiz / "12345678.SEL"), c.esperado == 0);
    }
}

TEST(ValidarDeclaracao, LibraryAndFunctionMustBeThere) {
    // The same record is reused across these runs, so each step changes only the field it tests.
    Validacao t("validacao-biblioteca");
    t.script("");
    qnd::copiar_campo(t.r.bibliotecaValidador, "NAOEXISTE.DLL");
    EXPECT_EQ(t.rodar(), 5009);
    qnd::copiar_campo(t.r.bibliotecaValidador, "VALIDADORFALSO.DLL");
    qnd::copiar_campo(t.r.funcaoValidador, "ValidaPf99");
    EXPECT_EQ(t.rodar(), 5009);
    // A library name holding a path is refused like a missing library, with 5009.
    qnd::copiar_campo(t.r.bibliotecaValidador, "../out/VALIDADORFALSO.DLL");
    qnd::copiar_campo(t.r.funcaoValidador, "VLValida");
    EXPECT_EQ(t.rodar(), 5009) << "a name with a path in it";
    // Across all three refusals no validator ran, so the call log was never created.
    EXPECT_FALSE(fs::exists(t.registro)) << "no validator ran";
    // A declaration path naming no file gives 5043.
    qnd::copiar_campo(t.r.caminhoDeclaracao, (t.pastas.raiz / "OUTRO.DEC").string());
    EXPECT_EQ(t.rodar(), 5043);
}

TEST(ValidarDeclaracao, BothFormsGetTheirArguments) {
    {
        Validacao t("validacao-args10");
        t.script("controle=0123456789\n");
        ASSERT_EQ(t.rodar(), 0);
        const auto a = t.chamada();
        // Form 10 gets 11 arguments: the declaration, the work copy .LMP in the work folder,
        // DUMMY, ten spaces, fifteen spaces, the control column, the type, the header marker, then
        // two values from the script.
        ASSERT_EQ(a.size(), 11u);
        EXPECT_EQ(a[0], "10");
        EXPECT_EQ(a[1], t.r.caminhoDeclaracao);
        EXPECT_EQ(a[2], (t.pastas.raiz / "12345678.LMP").string());
        EXPECT_EQ(a[3], (t.pastas.raiz / "DUMMY").string());
        EXPECT_EQ(a[4], "          ");
        EXPECT_EQ(a[5], std::string(15, ' '));
        EXPECT_EQ(a[6], "101");
        EXPECT_EQ(a[7], "1800");
        EXPECT_EQ(a[8], "ZEHQ2008");
        EXPECT_EQ(a[9], "T9");
        EXPECT_EQ(a[10], "R9");
        // The control number the validator returns is copied into the record, and the sealed name
        // is built from 12345678.DEC.
        EXPECT_STREQ(t.r.numeroControle, "0123456789");
        EXPECT_STREQ(t.r.nomeSelado, "12345678.SEL");
    }
    {
        Validacao t("validacao-args7", 1130, "Validar");
        // Preset so the ten spaces in the fifth argument prove form 7 is not handed the record's
        // control number.
        qnd::copiar_campo(t.r.numeroControle, "9999999999");
        t.script("");
        ASSERT_EQ(t.rodar(), 0);
        const auto a = t.chamada();
        ASSERT_EQ(a.size(), 8u);
        EXPECT_EQ(a[0], "7");
        EXPECT_EQ(a[3], (t.pastas.raiz / "ERRO.TXT").string()) << "beside the declaration";
        EXPECT_EQ(a[4], "          ");
        const std::string area = a[6];
        // The 255-character area holds nine spaces, the origin at offset 9, dataServidor at
        // offsets 10 to 17 and spaces after: 9 + 1 + 8 + 237 = 255.
        ASSERT_EQ(area.size(), 255u);
        EXPECT_EQ(area.substr(0, 9), std::string(9, ' '));
        EXPECT_EQ(area[9], 'A');
        EXPECT_EQ(area.substr(10, 8), "15032008");
        EXPECT_EQ(area.substr(18), std::string(237, ' '));
        EXPECT_EQ(a[7], "2");
    }
}

TEST(ValidarDeclaracao, ErrorReportOnADisketteGoesToItsRoot) {
    Validacao t("validacao-disquete", 1430, "Validar");
    const fs::path disquete = t.pastas.raiz / "disquete";
    fs::create_directories(disquete);
    // volumes.ini declares A: as a diskette rooted at the disquete folder, while the record's
    // folder is PASTA inside it.
    gravar_texto(t.pastas.config / "volumes.ini", "[A:]\r\nRoot=" + disquete.string() + "\r\nKind=diskette\r\n");
    qnd::copiar_campo(t.r.diretorio, (disquete / "PASTA").string());
    t.script("resultado=1\nerro=linha 3 errada\n");
    EXPECT_EQ(t.rodar(), 5001);
    // The report goes to the diskette's root, not to PASTA, and holds the text the validator
    // wrote.
    EXPECT_EQ(t.chamada()[3], (disquete / "ERRO.TXT").string());
    EXPECT_EQ(qnd::testing::file_contents(disquete / "ERRO.TXT"), "linha 3 errada");
}

TEST(ValidarDeclaracao, AWorkFolderThatCannotTakeTheFilesIsAWriteFailureNotABadDeclaration) {
    // The validator never runs: its failure to write would read as 5001,
    // whose text tells the user to generate the declaration again.
    struct CasoArquivo {
        const char* nome;
        std::string volume;  // the work folder's section of volumes.ini, after Root
    };
    const CasoArquivo casos[] = {
        {"read-only", "Kind=fixed\r\nReadOnly=1\r\n"},
        {"absent", "Kind=removable\r\nPresent=0\r\n"},
        {"too full for the copy and the sealed file", "Kind=fixed\r\nCapacity=20000\r\n"},
    };
    for (const CasoArquivo& c : casos) {
        SCOPED_TRACE(c.nome);
        Validacao t("validacao-pasta-cheia");
        // Each case describes the work folder as a volume under [W:], rooted at the fixture's
        // folder.
        gravar_texto(t.pastas.config / "volumes.ini", "[W:]\r\nRoot=" + t.pastas.raiz.string() + "\r\n" + c.volume);
        t.script("resultado=0\ncopia=1\n");
        // All three cases give 5024 before the validator is called, and no sealed file is left.
        EXPECT_EQ(t.rodar(), 5024);
        EXPECT_FALSE(fs::exists(t.registro)) << "the validator was called";
        EXPECT_FALSE(fs::exists(t.pastas.raiz / "12345678.SEL"));
    }
    // With room, the same declaration goes through.
    Validacao t("validacao-pasta-com-espaco");
    gravar_texto(t.pastas.config / "volumes.ini",
                 "[W:]\r\nRoot=" + t.pastas.raiz.string() + "\r\nKind=fixed\r\nCapacity=10000000\r\n");
    t.script("resultado=0\ncopia=1\n");
    EXPECT_EQ(t.rodar(), 0);
}

TEST(ValidarDeclaracao, ANamedPipeIsNoDeclaration) {
    Validacao t("validacao-fifo");
    const fs::path fifo = t.pastas.raiz / "FIFO.DEC";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    qnd::copiar_campo(t.r.caminhoDeclaracao, fifo.string());
    t.script("resultado=0\ncopia=1\n");
    // A FIFO is refused with 5043, like a missing file, before any validator runs.
    EXPECT_EQ(t.rodar(), 5043);
    EXPECT_FALSE(fs::exists(t.registro)) << "the validator was called";
}

TEST(ValidarDeclaracao, PeriodComesBackFromTheArea) {
    {
        Validacao t("validacao-periodo1130", 1130, "Validar");
        t.r.periodo = 9;
        // From offset 18 the area holds period 3, year 2003, start 01012003, end 31032003 and
        // event 15042002: 1 + 4 + 8 + 8 + 8 = 29 characters, as the record expects after the run.
        t.script("area@18=32003010120033103200315042002\narea@47=2\narea@48=1\n");
        t.r.versaoPrograma = 210;  // from this version on 1130 may carry a special situation
        ASSERT_EQ(t.rodar(), 0);
        EXPECT_EQ(t.r.periodo, 3);
        EXPECT_EQ(t.r.anoPeriodo, 2003);
        EXPECT_STREQ(t.r.dataInicio, "01012003");
        EXPECT_STREQ(t.r.dataFim, "31032003");
        EXPECT_STREQ(t.r.dataEvento, "15042002");
        EXPECT_EQ(t.r.situacaoDeclaracao, 3);
    }
    {
        Validacao t("validacao-periodo1130-antigo", 1130, "Validar");
        t.r.versaoPrograma = 209;
        t.script("area@47=2\n");
        // With version 209, the same special situation at offset 47 gives 5011 for type 1130.
        EXPECT_EQ(t.rodar(), 5011);
    }
    {
        Validacao t("validacao-periodo32", 32, "Validar");
        // For type 32, "9704" gives year 1997 and period 4; with no event the date becomes
        // 00000000 and the situation 0.
        t.script("area@18=9704\n");
        ASSERT_EQ(t.rodar(), 0);
        EXPECT_EQ(t.r.periodo, 4);
        EXPECT_EQ(t.r.anoPeriodo, 1997);
        EXPECT_STREQ(t.r.dataEvento, "00000000");
        EXPECT_EQ(t.r.situacaoDeclaracao, 0);
    }
    {
        Validacao t("validacao-periodo531", 531, "Validar");
        // For type 531, "19982" gives year 1998 and period 2, and the event date comes from offset
        // 39.
        t.script("area@18=19982\narea@39=31121998\n");
        ASSERT_EQ(t.rodar(), 0);
        EXPECT_EQ(t.r.periodo, 2);
        EXPECT_EQ(t.r.anoPeriodo, 1998);
        EXPECT_STREQ(t.r.dataEvento, "31121998");
    }
    {
        Validacao t("validacao-periodo1023", 1023, "Validar");
        qnd::copiar_campo(t.r.dataInicio, "01012004");
        t.script("");
        ASSERT_EQ(t.rodar(), 0);
        EXPECT_STREQ(t.r.dataInicio, "01012004") << "1023 keeps the header's dates";
    }
    {
        Validacao t("validacao-periodo1800");
        qnd::copiar_campo(t.r.dataInicio, "01012004");
        t.script("");
        ASSERT_EQ(t.rodar(), 0);
        // For 1800 a script that returns nothing resets the start date to 00000000, where 1023
        // kept the header's.
        EXPECT_STREQ(t.r.dataInicio, "00000000");
    }
}

TEST(ValidarDeclaracao, YearQuestionForOlderIncomeDeclarations) {
    const std::string pergunta =
        "Esta declara\xE7\xE3o n\xE3o \xE9 a do exerc\xED" "cio atual!\nFoi gerada pelo Programa ZEHQ2004, referente aos "
        "rendimentos de 2004.\nSe desejar transmitir uma declara\xE7\xE3o referente aos rendimentos de 2005,\ngere-a "
        "utilizando o  Programa ZEHQ 2006.\n\nDeseja realmente transmitir esta declara\xE7\xE3o?";
    // Asked once, with this exact text and caption: yes validates and returns 0, no returns 5021
    // and the validator never runs.
    for (const int resposta : {qnd::IDYES, qnd::IDNO}) {
        Validacao t("validacao-ano", 1500);
        t.r.anoExercicio = 2004;
        t.script("");
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(pergunta, resposta);
        EXPECT_EQ(t.rodar(), resposta == qnd::IDYES ? 0 : 5021);
        ASSERT_EQ(respostas.seen().size(), 1u);
        EXPECT_EQ(respostas.seen()[0].caption, "Quendaloft Valida\xE7\xE3o");
        EXPECT_EQ(fs::exists(t.registro), resposta == qnd::IDYES);
    }
    // Not asked for another year, another situation, or another call mode.
    for (const auto& [ano, situacao, modo] : {std::tuple{2005, 0, 2}, {2004, 1, 2}, {2004, 0, 1}}) {
        Validacao t("validacao-sem-ano", 1500);
        t.r.anoExercicio = ano;
        t.r.situacaoDeclaracao = situacao;
        t.r.modoChamada = modo;
        t.script("");
        qnd::testing::ScriptedResponder nenhuma;
        EXPECT_EQ(t.rodar(), 0);
    }
}

TEST(ValidarDeclaracao, SealedFileHoldsTheValidatedCopy) {
    Validacao t("validacao-selado");
    // The validated copy differs from the declaration: the sealed file must hold the copy.
    std::string copia;
    for (int i = 0; i < 2000; ++i) copia += " campo validado " + std::to_string(i * 7919);
    // The script makes the validator write this text as its validated copy, unlike the declaration
    // it was given.
    t.script("copia_texto=" + copia + "\n");
    ASSERT_EQ(t.rodar(), 0);
    const fs::path selado = t.pastas.raiz / "12345678.SEL";
    const std::string bytes = qnd::testing::file_contents(selado);
    // The registered size is the copy's uncompressed length, and crcSelado is the CRC text of the
    // whole sealed file.
    EXPECT_EQ(qnd::core::tamanho_registrado(selado), copia.size());
    EXPECT_EQ(std::string(t.r.crcSelado), qnd::crc_text(qnd::crc32_of(bytes.data(), bytes.size())));

    // The entry's stream follows the 64-byte header and the entry name.
    ASSERT_GT(bytes.size(), 64u);
    // Bytes 16 and 17 hold the entry name's length, low byte first; the entry's compressed stream
    // starts at 64 plus that length.
    const auto nome = static_cast<std::size_t>(static_cast<unsigned char>(bytes[16]) |
                                               static_cast<unsigned char>(bytes[17]) << 8);
    const qnd::codec::testing::Bytes stream(bytes.begin() + static_cast<std::ptrdiff_t>(64 + nome), bytes.end());
    qnd::codec::testing::Bytes explodido;
    // StormLib's explode must return 0 and give back the validated copy byte for byte.
    EXPECT_EQ(qnd::codec::testing::storm_explode(stream, explodido), 0u);
    EXPECT_EQ(std::string(explodido.begin(), explodido.end()), copia);
}

TEST(ValidarDeclaracao, AStaleWorkFileIsReplaced) {
    Validacao t("validacao-lmp-velho");
    gravar_texto(t.pastas.raiz / "12345678.LMP", "velho");
    // copia=0 means the validator writes no copy; 5015 proves the stale .LMP was removed before
    // the call instead of being sealed.
    t.script("copia=0\n");
    EXPECT_EQ(t.rodar(), 5015) << "the stale copy must not be sealed";
}

TEST(ValidarDeclaracao, MultiVolumeTypeLeavesNoFilesOfItsOwn) {
    for (const char* roteiro : {"resultado=1\n", ""}) {
        Validacao t("validacao-1880", 1880, "Validar");
        gravar_texto(t.pastas.raiz / "DECLAR.TXT", "declaracao");
        gravar_texto(t.pastas.raiz / "RECIBO.INI", "[recibo]");
        t.script(roteiro);
        // The empty script, selected by its first character, accepts with 0; resultado=1 rejects
        // with 5001. DECLAR.TXT and RECIBO.INI are removed either way.
        EXPECT_EQ(t.rodar(), roteiro[0] == '\0' ? 0 : 5001);
        EXPECT_FALSE(fs::exists(t.pastas.raiz / "DECLAR.TXT"));
        EXPECT_FALSE(fs::exists(t.pastas.raiz / "RECIBO.INI"));
    }
    Validacao outro("validacao-1800-arquivos");
    gravar_texto(outro.pastas.raiz / "DECLAR.TXT", "declaracao");
    outro.script("");
    EXPECT_EQ(outro.rodar(), 0);
    EXPECT_TRUE(fs::exists(outro.pastas.raiz / "DECLAR.TXT")) << "only type 1880 removes them";
}

TEST(ValidarDeclaracao, NamesThatWouldLeaveTheWorkFolderAreRefused) {
    // An NI holding ".." or "/" is refused with 5001 before any validator runs.
    for (const char* ni : {"../../12", "..", "ab/cd"}) {
        Validacao t("validacao-nome");
        qnd::copiar_campo(t.r.niContribuinte, ni);
        t.script("");
        EXPECT_EQ(t.rodar(), 5001) << ni;
        EXPECT_FALSE(fs::exists(t.registro)) << "no validator ran";
    }
    Validacao t("validacao-selado-nome");
    // A sealed name that leaves the work folder is also refused with 5001.
    qnd::copiar_campo(t.r.nomeSelado, "../fora.SEL");
    t.script("");
    EXPECT_EQ(t.rodar(), 5001);
}

// The sealed-file row: the declaration is a sealed file made by the
// sealed-file library's own writer; it is checked and copied, not validated.
TEST(ValidarDeclaracao, SealedFileRowChecksAndCopies) {
    using FnIniciar = int (*)(const char*);
    using FnGravar = int (*)(const char*);
    using FnFinalizar = int (*)();
    using FnValidar = int (*)(void*, const char*);
    const qnd::Library tramelon = qnd::Library::open("TRAMELON.DLL");
    ASSERT_TRUE(tramelon.ok()) << tramelon.error();
    const auto iniciar = tramelon.function<FnIniciar>("IniciarGravacao");
    const auto gravar = tramelon.function<FnGravar>("GravarRegistro");
    const auto finalizar = tramelon.function<FnFinalizar>("FinalizarGravacao");
    const auto validar_arquivo = tramelon.function<FnValidar>("ValidarArquivo");
    ASSERT_TRUE(iniciar && gravar && finalizar && validar_arquivo);

    // Type 1515 is the TOSBTRIM row of the type table, using Tramelon and ValidarArquivo.
    Validacao t("validacao-tramelon", 1515);
    qnd::copiar_campo(t.r.bibliotecaValidador, "Tramelon.DLL");
    qnd::copiar_campo(t.r.funcaoValidador, "ValidarArquivo");
    qnd::copiar_campo(t.r.nomeArquivo, "12345678.DCZ");
    qnd::copiar_campo(t.r.nomeSelado, "OUTRO.SEL");
    const fs::path dcz = t.pastas.raiz / "declaracoes" / "12345678.DCZ";
    fs::create_directories(dcz.parent_path());
    // Each record is written with the CRC text of its own body appended.
    auto com_crc = [](std::string corpo) { return corpo + qnd::crc_text(qnd::crc32_of(corpo.data(), corpo.size())); };
    std::string cabecalho = "TOSBTRIM";
    // The header starts with TOSBTRIM and is padded with 'H' to 160 characters.
    cabecalho.resize(160, 'H');
    // The write session runs in order: start, header, 200 records, finish; each call must return
    // 0.
    ASSERT_EQ(iniciar(dcz.c_str()), 0);
    ASSERT_EQ(gravar(com_crc(cabecalho).c_str()), 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(gravar(com_crc("R" + std::to_string(i) + " registro do selado").c_str()), 0);
    ASSERT_EQ(finalizar(), 0);
    qnd::copiar_campo(t.r.caminhoDeclaracao, dcz.string());

    EXPECT_EQ(t.rodar(), 0);
    // OUTRO.SEL was preset, yet the sealed name comes back as 12345678.SEL.
    EXPECT_STREQ(t.r.nomeSelado, "12345678.SEL");
    const std::string copia = qnd::testing::file_contents(t.pastas.raiz / "12345678.SEL");
    EXPECT_FALSE(copia.empty());
    EXPECT_EQ(std::string(t.r.crcSelado), qnd::crc_text(qnd::crc32_of(copia.data(), copia.size())));
    // No scripted validator ran, so the call log was never created.
    EXPECT_FALSE(fs::exists(t.registro)) << "no validator library ran";

    // A damaged sealed file: the sealed-file library's own code comes back.
    std::string bytes = qnd::testing::file_contents(dcz);
    // XOR with 0x55 changes the middle byte, damaging the sealed file.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    gravar_texto(dcz, bytes);
    // The library's own code for the damaged file, which must be between 6001 and 6016, is the
    // code the core must return.
    const int esperado = validar_arquivo(nullptr, dcz.c_str());
    ASSERT_GE(esperado, 6001);
    ASSERT_LE(esperado, 6016);
    EXPECT_EQ(t.rodar(), esperado);
}

TEST(CompactarArquivoComCrc, FailuresGiveTheirCodes) {
    Pastas p("compactar");
    const fs::path entrada = p.raiz / "entrada.txt", saida = p.raiz / "saida.pkw";
    gravar_texto(entrada, "conteudo da declaracao\r\n");
    // Preset to "x" so that clearing crc_entrada on failure shows.
    char crc_entrada[16] = "x", crc_saida[11] = "x";
    int erro = 0;
    // A null input gives 400, both as the result and in erro, and clears crc_entrada.
    EXPECT_EQ(qnd::core::CompactarArquivoComCrc(nullptr, saida.c_str(), crc_entrada, crc_saida, &erro), 400);
    EXPECT_EQ(erro, 400);
    EXPECT_STREQ(crc_entrada, "");
    // A missing input gives 401, and an output in a folder that does not exist gives 403.
    EXPECT_EQ(qnd::core::CompactarArquivoComCrc((p.raiz / "nada").c_str(), saida.c_str(), crc_entrada, crc_saida, &erro), 401);
    EXPECT_EQ(qnd::core::CompactarArquivoComCrc(entrada.c_str(), (p.raiz / "nao/existe.pkw").c_str(), crc_entrada,
                                                crc_saida, &erro),
              403);
    // The failed session was abandoned: the next one starts.
    erro = 0;
    EXPECT_EQ(qnd::core::CompactarArquivoComCrc(entrada.c_str(), saida.c_str(), crc_entrada, crc_saida, &erro), 0);
    EXPECT_EQ(erro, 0);
    // 24 is the length of "conteudo da declaracao\r\n": 8 + 1 + 2 + 1 + 10 + 2.
    EXPECT_EQ(std::string(crc_entrada), qnd::crc_text(qnd::crc32_of("conteudo da declaracao\r\n", 24)));
    const std::string selado = qnd::testing::file_contents(saida);
    EXPECT_EQ(std::string(crc_saida), qnd::crc_text(qnd::crc32_of(selado.data(), selado.size())));
    // The registered size is the 24 uncompressed bytes, while crc_saida covers the compressed file
    // as written.
    EXPECT_EQ(qnd::core::tamanho_registrado(saida), 24u);
}

}  // namespace
