// The receipt check over generated receipts, with the real Pandrel32 judging
// the authentication code under the key of the service's settings.
#include "core/recibo.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/gerador_recibo.hpp"
#include "platform/testing/fault_injection.hpp"
#include "platform/text/fields.hpp"
#include "outside/pandrel32/autenticacao.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gerar_recibo;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::montar_recibo;
using qnd::core::testes::OpcoesRecibo;
using qnd::core::testes::Pastas;

// Fixture for one receipt: its own folders, a record filled the way a receipt read expects, and
// the receipt path 12345678.REC under the root folder. pastas must stay declared before arquivo,
// because arquivo's initializer reads pastas.raiz.
struct Recibo {
    Pastas pastas;
    RegistroDeclaracao r{};
    fs::path arquivo;

    explicit Recibo(int tipo = 1800) : pastas("recibo"), arquivo(pastas.raiz / "12345678.REC") {
        // Writes the settings file with ChaveRecibo set to the hex of the default OpcoesRecibo
        // key, the key gerar_recibo signs with, so default receipts authenticate;
        // NoPathNoFileNoKey deletes this file to show that without it none does.
        gravar_texto(pastas.config / "Korvane32.ini",
                     "[Recepcao]\r\nChaveRecibo=" + qnd::core::testes::hex(OpcoesRecibo{}.chave) + "\r\n");
        // reset comes first because it overwrites every field; the values below are set over what
        // it leaves.
        qnd::reset(r);
        r.modoChamada = 2;
        r.tipoDeclaracao = tipo;
        qnd::copiar_campo(r.niContribuinte, "12345678000195");
        qnd::copiar_campo(r.numeroControle, "0123456789");
        qnd::copiar_campo(r.caminhoRecibo, arquivo.string());
    }
    // Writes the text to the receipt path and reads it back with the real Pandrel32 authenticator;
    // the tests treat 1 as accepted and 0 as refused.
    int ler(const std::string& texto) {
        gravar_texto(arquivo, texto);
        return qnd::core::LeArquivoRecibo(r, qnd::core::autenticador_pandrel());
    }
};

// One row of the receipt table; texto is a function so each receipt is generated inside the loop,
// after that row's fixture has written the key.
struct Caso {
    const char* nome;
    int tipo;
    std::function<std::string()> texto;
    int esperado;
};

// Generates a receipt from the default options as changed by muda, so each row states only what
// sets it apart.
std::string com(const std::function<void(OpcoesRecibo&)>& muda) {
    OpcoesRecibo o;
    muda(o);
    return gerar_recibo(o);
}

// Builds a receipt whose single middle line is "NC" followed by tamanho - 12 'n' characters; by
// the table's case names that makes a line of tamanho characters, so linha_de(2048) sits at the
// limit and linha_de(2049) one past it. tamanho must be at least 12.
std::string linha_de(std::size_t tamanho) {
    OpcoesRecibo o;
    o.meio = {"NC" + std::string(tamanho - 12, 'n')};
    return gerar_recibo(o);
}

TEST(LeArquivoRecibo, TableOfReceipts) {
    // The rows pin the rules by type: 1499 and 531 are accepted only with a fresh check per line
    // and 1500 only with one chain; a 2,048-character line passes and a 2,049-character one fails;
    // an unterminated last line skips its own CRC but not the authentication code.
    const std::vector<Caso> casos = {
        {"accepted", 1800, [] { return com([](OpcoesRecibo&) {}); }, 1},
        {"accepted without middle lines", 1800, [] { return com([](OpcoesRecibo& o) { o.meio.clear(); }); }, 1},
        {"bad line CRC", 1800,
         [] {
             std::string t = com([](OpcoesRecibo&) {});
             // Overwrites the character three past the first "VC" with 'X', which this row expects
             // to break that line's CRC.
             t[t.find("VC") + 3] = 'X';
             return t;
         },
         0},
        {"1499 with one chain", 1499, [] { return com([](OpcoesRecibo&) {}); }, 0},
        {"1499 fresh per line", 1499, [] { return com([](OpcoesRecibo& o) { o.encadeado = false; }); }, 1},
        {"1500 with one chain", 1500, [] { return com([](OpcoesRecibo&) {}); }, 1},
        {"1500 fresh per line", 1500, [] { return com([](OpcoesRecibo& o) { o.encadeado = false; }); }, 0},
        {"missing TC", 1800, [] { return com([](OpcoesRecibo& o) { o.com_trailer = false; }); }, 0},
        {"a 2,048-character line", 1800, [] { return linha_de(2048); }, 1},
        {"a 2,049-character line", 1800, [] { return linha_de(2049); }, 0},
        {"unterminated last line, good code", 1800, [] { return com([](OpcoesRecibo& o) { o.ultima_sem_fim = true; }); }, 1},
        {"unterminated last line, its CRC not checked", 1800,
         [] {
             std::string t = com([](OpcoesRecibo& o) { o.ultima_sem_fim = true; });
             // With no line end, the last character of the text ends the final line; flipping it
             // between '0' and '1' still leaves the receipt accepted.
             t.back() = t.back() == '0' ? '1' : '0';
             return t;
         },
         1},
        {"unterminated last line, forged code", 1800,
         [] {
             // The same unterminated last line with a code the key does not give is refused:
             // skipping that line's CRC does not skip authentication.
             return com([](OpcoesRecibo& o) {
                 o.ultima_sem_fim = true;
                 o.codigo = "1234567890";
             });
         },
         0},
        {"wrong authentication code", 1800, [] { return com([](OpcoesRecibo& o) { o.codigo = "1234567890"; }); }, 0},
        {"code for another control number", 1800, [] { return com([](OpcoesRecibo& o) { o.controle = "0123456788"; }); }, 0},
        {"code for another second", 1800,
         [] {
             return com([](OpcoesRecibo& o) {
                 // A genuine code from the real key, NI and control number, but for second 6,
                 // while the receipt carries 14:30:05; the code covers the time, so one second
                 // apart refuses the receipt.
                 o.codigo = qnd::recibo::codigo_autenticacao(o.chave, o.ni, o.controle, {12, 3, 2026, 14, 30, 6});
             });
         },
         0},
        {"first line not HC", 1800,
         [] {
             // Takes the default line bodies, turns the first line's kind into XC and reassembles
             // them.
             auto c = qnd::core::testes::corpos_recibo(OpcoesRecibo{});
             c[0] = "XC" + c[0].substr(2);
             return montar_recibo(c, true);
         },
         0},
        {"RC missing", 1800,
         [] {
             auto c = qnd::core::testes::corpos_recibo(OpcoesRecibo{});
             // Drops the second body, the one the row calls RC, leaving the rest in order.
             c.erase(c.begin() + 1);
             return montar_recibo(c, true);
         },
         0},
        {"a line of another kind", 1800, [] { return com([](OpcoesRecibo& o) { o.meio = {"ZC estranha"}; }); }, 0},
        {"empty file", 1800, [] { return std::string(); }, 0},
        {"type below 1000 through VA3", 531, [] { return com([](OpcoesRecibo& o) { o.encadeado = false; }); }, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Recibo t(c.tipo);
        // Junk placed in dataRecibo before the read; the refused branch then proves the read
        // clears the field instead of leaving what was there.
        qnd::copiar_campo(t.r.dataRecibo, "lixo");
        EXPECT_EQ(t.ler(c.texto()), c.esperado);
        // An accepted receipt fills the date, the time and a 10-character code; a refused one
        // leaves all four output fields empty.
        if (c.esperado == 1) {
            EXPECT_STREQ(t.r.dataRecibo, "12/03/2026");
            EXPECT_STREQ(t.r.horaRecibo, "14:30:05");
            EXPECT_EQ(std::string(t.r.codigoAutenticacao).size(), 10u);
        } else {
            EXPECT_STREQ(t.r.dataRecibo, "");
            EXPECT_STREQ(t.r.horaRecibo, "");
            EXPECT_STREQ(t.r.codigoAutenticacao, "");
            EXPECT_STREQ(t.r.mensagemRecibo, "");
        }
    }
}

TEST(LeArquivoRecibo, ShortDatesByCallMode) {
    // With reciboDataCurta set, mode 2 keeps the two-digit year while modes 1 and 0 widen it; the
    // rows send 26 and 69 to 20xx and 70 and 97 to 19xx, so the turn falls between 69 and 70.
    const struct { int ano; int modo; const char* data; } casos[] = {
        {26, 2, "12/03/26"}, {26, 1, "12/03/2026"}, {97, 1, "12/03/1997"}, {69, 0, "12/03/2069"}, {70, 0, "12/03/1970"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.data);
        Recibo t(71);
        // Set after the fixture's reset, which leaves reciboDataCurta at 0.
        t.r.reciboDataCurta = 1;
        t.r.modoChamada = c.modo;
        // The lambda captures c by reference so the row's year reaches the generator.
        EXPECT_EQ(t.ler(com([&](OpcoesRecibo& o) {
                      o.data_curta = true;
                      o.ano = c.ano;
                      o.encadeado = false;
                  })),
                  1);
        EXPECT_STREQ(t.r.dataRecibo, c.data);
        EXPECT_STREQ(t.r.horaRecibo, "14:30:05");
    }
}

TEST(LeArquivoRecibo, MessageLine) {
    Recibo t;
    EXPECT_EQ(t.ler(gerar_recibo(OpcoesRecibo{})), 1);
    // The message is expected with its leading space kept.
    EXPECT_STREQ(t.r.mensagemRecibo, " Declaracao recebida");
    Recibo longa;
    // A 600-character MC line is still accepted; its message is cut to the first 511 characters.
    EXPECT_EQ(longa.ler(com([](OpcoesRecibo& o) { o.meio = {"MC" + std::string(600, 'm')}; })), 1);
    EXPECT_EQ(std::string(longa.r.mensagemRecibo), std::string(511, 'm'));
}

TEST(LeArquivoRecibo, NoPathNoFileNoKey) {
    Recibo t;
    t.r.caminhoRecibo[0] = '\0';
    EXPECT_EQ(qnd::core::LeArquivoRecibo(t.r, qnd::core::autenticador_pandrel()), 0);
    Recibo sem_arquivo;
    // The fixture names the receipt path but only ler writes a file, so this path names nothing.
    EXPECT_EQ(qnd::core::LeArquivoRecibo(sem_arquivo.r, qnd::core::autenticador_pandrel()), 0);
    Recibo sem_chave;
    // Removing the settings file after construction leaves a genuine receipt that must still be
    // refused.
    fs::remove(sem_chave.pastas.config / "Korvane32.ini");
    EXPECT_EQ(sem_chave.ler(gerar_recibo(OpcoesRecibo{})), 0) << "without the key nothing is authentic";
}

TEST(LeArquivoRecibo, WhatIsNoReceiptFileIsRefusedAtOnce) {
    // A named pipe nobody writes to, a device that never ends, and a file
    // far beyond any receipt's size: each is refused without being read.
    struct CasoArquivo {
        const char* nome;
        std::function<fs::path(const fs::path&)> fazer;
    };
    // Each case returns the path to read; the device case ignores the one it is given.
    const CasoArquivo casos[] = {
        {"a named pipe",
         [](const fs::path& p) {
             // A FIFO with no writer, on which a plain open for reading would block.
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         }},
        {"an endless device", [](const fs::path&) { return fs::path("/dev/zero"); }},
        {"a 300 MB file",
         [](const fs::path& p) {
             // Starts from a genuine receipt so that only the size can cause the refusal.
             gravar_texto(p, gerar_recibo(OpcoesRecibo{}));
             fs::resize_file(p, 300u * 1024 * 1024);  // sparse: no disk is used
             return p;
         }},
        {"one byte past the limit",
         [](const fs::path& p) {
             gravar_texto(p, gerar_recibo(OpcoesRecibo{}));
             // kMaiorRecibo + 1 bytes is the smallest size past the core's receipt limit, refused
             // even though its start is a valid receipt.
             fs::resize_file(p, qnd::core::kMaiorRecibo + 1);
             return p;
         }},
    };
    for (const CasoArquivo& c : casos) {
        SCOPED_TRACE(c.nome);
        Recibo t;
        qnd::copiar_campo(t.r.caminhoRecibo, c.fazer(t.pastas.raiz / "99999999.REC").string());
        // The read is timed: each case must be refused within 5 seconds, which reading /dev/zero
        // or waiting on the FIFO would exceed.
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(qnd::core::LeArquivoRecibo(t.r, qnd::core::autenticador_pandrel()), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_STREQ(t.r.codigoAutenticacao, "");
    }
}

TEST(GravarArquivoRecibo, AWriteStoppedAnywhereLeavesTheOldReceiptOrTheNewOneNeverNeither) {
    // A taxpayer's only proof of delivery: killed at each step, or with each
    // step failing as a full disk, a read-only folder or a failing disk would.
    Recibo t;
    // The receipt lives in a folder of its own, apart from novo.txt and the key, so clearing that
    // folder between steps touches nothing else.
    const fs::path pasta = t.pastas.raiz / "disquete";
    fs::create_directories(pasta);
    const fs::path recibo = pasta / "12345678.REC";
    // Both texts are genuine receipts under the same key, the new one differing by hour 16, so
    // whichever survives must still read as valid.
    const std::string antigo = gerar_recibo(OpcoesRecibo{});
    OpcoesRecibo outra;
    outra.hora = 16;
    const std::string novo = gerar_recibo(outra);
    gravar_texto(t.pastas.raiz / "novo.txt", novo);
    qnd::testing::FaultRun run;
    // The driver's arguments are the receipt path and the file holding the new text; it exits 0
    // when written and accepted, 1 when not.
    run.argv = {QND_RECIBO_DRIVER, recibo.string(), (t.pastas.raiz / "novo.txt").string()};
    run.folder = pasta;
    for (const auto falha : {qnd::testing::Fault::Kill, qnd::testing::Fault::NoSpace, qnd::testing::Fault::ReadOnly,
                             qnd::testing::Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(falha));
        // Each fault kind starts with the old receipt in place.
        gravar_texto(recibo, antigo);
        // for_each_step calls the lambda with each step number and its outcome, then returns the
        // number of steps, which must be more than two.
        const long passos = qnd::testing::for_each_step(run, falha, [&](long passo, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(passo));
            const std::string agora = qnd::testing::file_contents(recibo);
            // Byte for byte: never a mix of the two and never an empty file.
            EXPECT_TRUE(agora == antigo || agora == novo) << agora.size() << " bytes";
            // A killed driver reports no result, so only the other faults must exit 1 when the old
            // receipt is what remains.
            if (agora == antigo && falha != qnd::testing::Fault::Kill) {
                EXPECT_EQ(o.exit_code, 1) << "a receipt that was not written is reported";
            }
            // t.r's path points at the fixture's own file, not this folder's, so it is set here
            // before the read.
            qnd::copiar_campo(t.r.caminhoRecibo, recibo.string());
            EXPECT_EQ(qnd::core::LeArquivoRecibo(t.r, qnd::core::autenticador_pandrel()), 1);
            // Removes everything in the folder, including whatever the stopped write left, and
            // puts the old receipt back for the next step.
            for (const auto& f : fs::directory_iterator(pasta)) fs::remove(f.path());
            gravar_texto(recibo, antigo);
        });
        EXPECT_GT(passos, 2);
    }
}

// A good receipt returns 1, stays on disk and fills the record's time; a forged code returns 0
// with error 6495 and leaves no file; a path into a folder that does not exist returns 0 with
// error 6000.
TEST(GravarArquivoRecibo, WritesChecksAndRemovesWhatFails) {
    Recibo t;
    int erro = 0;
    EXPECT_EQ(qnd::core::GravarArquivoRecibo(t.r, gerar_recibo(OpcoesRecibo{}).c_str(), &erro, qnd::core::autenticador_pandrel()), 1);
    EXPECT_TRUE(fs::exists(t.arquivo));
    EXPECT_STREQ(t.r.horaRecibo, "14:30:05");

    Recibo falso;
    // erro is reset so that 6495 can only come from this call; the third call must overwrite it
    // with 6000.
    erro = 0;
    OpcoesRecibo o;
    o.codigo = "1234567890";
    EXPECT_EQ(qnd::core::GravarArquivoRecibo(falso.r, gerar_recibo(o).c_str(), &erro, qnd::core::autenticador_pandrel()), 0);
    EXPECT_EQ(erro, 6495);
    EXPECT_FALSE(fs::exists(falso.arquivo));

    Recibo sem_pasta;
    qnd::copiar_campo(sem_pasta.r.caminhoRecibo, (sem_pasta.pastas.raiz / "nao" / "existe.REC").string());
    // The text is just "HC"; the missing folder alone decides the result.
    EXPECT_EQ(qnd::core::GravarArquivoRecibo(sem_pasta.r, "HC", &erro, qnd::core::autenticador_pandrel()), 0);
    EXPECT_EQ(erro, 6000);
}

}  // namespace
