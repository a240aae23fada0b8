// Sets that lost members or lie about them, through the readers of plain
// and KMRO sets: cut at a member boundary or to the header, an entry's end
// past its volume, a member shorter than its entry, two members of one
// name. None is reported done; what a failed unpacking leaves is the
// members restored whole before the damage (in place of the files of their
// names), the destination's other files as they were, and nothing outside
// the destination.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/compressor/tests/ambiente.hpp"
#include "packaging/compressor/tests/danos.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qnd::compressor::testes;
using qnd::testing::ScriptedResponder;
using qnd::codec::testing::random_bytes;
using qnd::codec::testing::text_bytes;

// Bytes written into the destination under every member's name before an unpacking. A file that
// still holds them was left untouched, and any other content must be a whole member.
const Bytes kAnterior = {'a', 'n', 't', 'e', 'r', 'i', 'o', 'r'};

// A damage to a set's only volume, given the volume as the test's own
// parser reads it.
struct Dano {
    // Shown through SCOPED_TRACE, so a failing row of a table is named in the output.
    const char* nome;
    // Receives the packed volume's bytes to change in place, together with the test parser's
    // reading of those same bytes. The reading is taken before any change, so every offset comes
    // from the intact volume.
    std::function<void(Bytes&, const VolumeLido&)> estragar;
    // Left at 0 for a damage that must fail with kCorrompido. It is 1 where the set must still
    // unpack, with every member whole.
    int esperado = 0;   // the plain or KMRO reader's result
};

// The start of an entry, 55 bytes before its data. The damages below write its name at this start
// and 8-byte fields at its offsets 35 and 47.
std::size_t entrada(const EntradaLida& e) { return e.inicio_dados - 55; }

// Each file of `pasta` is either what it held before or a member, whole.
void so_membros_inteiros(const fs::path& pasta, const std::map<std::string, Bytes>& membros) {
    // The loop runs over each file found rather than each member. So a stray file fails the test,
    // while a member that was never restored passes.
    for (const std::string& nome : nomes_em(pasta)) {
        const auto m = membros.find(nome);
        // An ASSERT inside a void helper returns from the helper at once, so the files after a
        // stray one are not checked.
        ASSERT_NE(m, membros.end()) << nome << " is no member";
        const Bytes agora = ler_arquivo(pasta / nome);
        // A file is accepted when it is either still the seeded bytes or the exact bytes of its
        // member; a prefix or a mix of the two fails.
        EXPECT_TRUE(agora == kAnterior || agora == m->second) << nome << " is neither what it was nor whole";
    }
}

TEST(DescomprimirDanificado, APlainSetThatLostMembersIsNeverDone) {
    // Three members packed into one volume, each from its own seed, so each member's bytes differ
    // from the others'.
    const std::vector<std::pair<std::string, Bytes>> arquivos = {
        {"PRIMEIRO.TXT", text_bytes(30'000, 7)}, {"SEGUNDO.BIN", random_bytes(9'000, 8)}, {"TERCEIRO.TXT", text_bytes(5'000, 9)}};
    // The volume's fixed part is taken as its first 31 bytes, which the first row keeps. Its total
    // is the 8-byte field at 19. Every other damage is placed through an entry's start, so the
    // rows stay valid whatever the members' sizes.
    const std::vector<Dano> danos = {
        {"cut to its header", [](Bytes& b, const VolumeLido&) { b.resize(31); }},
        {"cut after the first member", [](Bytes& b, const VolumeLido& v) { b.resize(v.entradas[0].fim); }},
        {"cut after the second member", [](Bytes& b, const VolumeLido& v) { b.resize(v.entradas[1].fim); }},
        {"an end offset of 10^12",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[0]) + 47, 1'000'000'000'000ull, 8); }},
        {"the last end offset one past the volume",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[2]) + 47, b.size() + 1, 8); }},
        {"a member shorter than its entry",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[1]) + 35, v.entradas[1].tamanho + 1, 8); }},
        {"two members of one name",
         [](Bytes& b, const VolumeLido& v) { por_nome(b, entrada(v.entradas[1]), "PRIMEIRO.TXT"); }},
        // Bytes beyond the total say nothing: a record may be counted outside it.
        {"more bytes than the header's total", [](Bytes& b, const VolumeLido& v) { por_campo(b, 19, v.total - 1'000, 8); },
         1},
    };
    for (const Dano& d : danos) {
        SCOPED_TRACE(d.nome);
        // A fresh Ambiente for each row, so every damage starts from a newly packed set and an
        // empty destination.
        Ambiente amb;
        const fs::path origem = amb.pasta("origem");
        std::map<std::string, Bytes> membros;
        for (const auto& [nome, conteudo] : arquivos) {
            gravar_arquivo(origem / nome, conteudo);
            // Files are listed in this order for the next comprimir, so entries[0..2] below follow
            // the order of `arquivos`.
            ASSERT_EQ(Nostrel::a().adicionar((origem / nome).string()), 1);
            membros[nome] = conteudo;
        }
        const fs::path volume = amb.raiz / "conjunto" / "X.ZOL";
        {
            // The responder is scoped to the pack alone, so its script does not carry over into
            // the unpacking below.
            ScriptedResponder script;
            ASSERT_EQ(Nostrel::a().comprimir(volume.string()), 1);
        }
        Bytes b = ler_arquivo(volume);
        // This set has no record in front of its volume, so the parser reads the header from
        // offset 0.
        d.estragar(b, ler_volume(b, 0, true));
        gravar_arquivo(volume, b);

        const fs::path volta = amb.pasta("volta");
        // The destination is seeded before the picture is taken, so a member restored over its
        // seed shows up while the picture outside stays comparable.
        for (const auto& [nome, conteudo] : arquivos) gravar_arquivo(volta / nome, kAnterior);
        // A picture of every file under the environment's root except the destination. A temporary
        // or a member written beside the set would change it.
        const auto antes = retrato(amb.raiz, volta);
        {
            ScriptedResponder script;
            // Only the failing rows expect the damage message; the one row that succeeds scripts
            // nothing.
            if (d.esperado == 0) script.expect(kCorrompido);
            EXPECT_EQ(Nostrel::a().descomprimir(volume.string(), volta.string()), d.esperado);
        }
        so_membros_inteiros(volta, membros);
        // A row that reports success must restore every member whole, not merely leave the whole
        // ones and the seeds.
        if (d.esperado == 1) {
            for (const auto& [nome, conteudo] : arquivos) EXPECT_TRUE(ler_arquivo(volta / nome) == conteudo) << nome;
        }
        EXPECT_EQ(retrato(amb.raiz, volta), antes) << "something outside the destination changed";
    }
}

// The receipt text. It holds the NR_DECLAR key that a pack needs in order to accept the receipt.
constexpr char kRecibo[] = "[Declarante]\r\nNR_DECLAR=0123456789\r\n";

// A 2008-form header record for type 1880.
std::string registro_2008() {
    // 376 blanks, with the marker, year and type at 0 to 15, the bytes AB at 99 and CR LF at 374.
    std::string r(376, ' ');
    r.replace(0, 16, "KMRO    20081880");
    r.replace(99, 2, "AB");
    r.replace(374, 2, "\r\n");
    return r;
}

TEST(DescomprimirDanificado, AKmroSetThatLostMembersIsNeverDoneNorChecked) {
    const std::string registro = registro_2008();
    // The declaration is the record followed by 40,000 text bytes, so its first 376 bytes are the
    // header record.
    Bytes declaracao(registro.begin(), registro.end());
    const Bytes corpo = text_bytes(40'000, 1);
    declaracao.insert(declaracao.end(), corpo.begin(), corpo.end());
    const Bytes recibo(kRecibo, kRecibo + std::strlen(kRecibo));
    // entries[0] is the receipt and entries[1] the declaration, in the order they were listed. The
    // first row's 376 + 31 keeps the record and the volume's fixed part.
    const std::vector<Dano> danos = {
        {"cut to its header", [](Bytes& b, const VolumeLido&) { b.resize(376 + 31); }},
        {"cut after the receipt", [](Bytes& b, const VolumeLido& v) { b.resize(v.entradas[0].fim); }},
        {"an end offset of 10^12",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[0]) + 47, 1'000'000'000'000ull, 8); }},
        {"the declaration's end offset one past the volume",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[1]) + 47, b.size() + 1, 8); }},
        {"a declaration shorter than its entry",
         [](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[1]) + 35, v.entradas[1].tamanho + 1, 8); }},
        {"two members of one name", [](Bytes& b, const VolumeLido& v) { por_nome(b, entrada(v.entradas[1]), "RECIBO.INI"); }},
    };
    for (const Dano& d : danos) {
        SCOPED_TRACE(d.nome);
        Ambiente amb;
        const fs::path origem = amb.pasta("origem");
        gravar_arquivo(origem / "RECIBO.INI", recibo);
        gravar_arquivo(origem / "12345678.DEC", declaracao);
        ASSERT_EQ(Nostrel::a().adicionar((origem / "RECIBO.INI").string()), 1);
        ASSERT_EQ(Nostrel::a().adicionar((origem / "12345678.DEC").string()), 1);
        // The set takes the declaration's name but sits under saida, away from the listed files.
        std::string conjunto = (amb.raiz / "saida" / "12345678.DEC").string();
        {
            ScriptedResponder script;
            ASSERT_EQ(Nostrel::a().comprimir_kmro(conjunto), 1);
        }
        // Packed as they were: the set's keys go into the receipt file afterwards.
        const std::map<std::string, Bytes> membros = {{"RECIBO.INI", recibo}, {"DECLAR.TXT", declaracao}};
        Bytes b = ler_arquivo(conjunto);
        // The volume's header follows the 376-byte record, so the parser starts there.
        d.estragar(b, ler_volume(b, 376, true));
        gravar_arquivo(conjunto, b);

        const fs::path volta = amb.pasta("volta");
        const auto antes = retrato(amb.raiz, volta);
        {
            ScriptedResponder script;
            script.expect(kCorrompido);
            // Every row of this table fails, so every row expects the damage message and a result
            // of 0.
            EXPECT_EQ(Nostrel::a().descomprimir_kmro(conjunto, volta.string()), 0);
        }
        so_membros_inteiros(volta, membros);
        EXPECT_EQ(retrato(amb.raiz, volta), antes) << "something outside the destination changed";

        const fs::path trabalho = amb.pasta("trabalho");
        // The check's destination is seeded, so a check that replaced it with a damaged
        // declaration would be seen.
        gravar_arquivo(trabalho / "12345678.LMP", kAnterior);
        const auto antes_validacao = retrato(amb.raiz, trabalho);
        std::string alvo = (trabalho / "12345678.LMP").string();
        // Each CRC buffer holds ten digits plus a NUL.
        char crc1[11] = {}, crc2[11] = {}, codigo[16] = {};
        {
            ScriptedResponder script;
            script.expect(kCorrompido);
            // A damaged set gives 1 and the code "1", where an intact set gives 0 and "0".
            EXPECT_EQ(Nostrel::a().Validacao(conjunto.data(), alvo.data(), 0, crc1, crc2, codigo, 0), 1);
        }
        EXPECT_STREQ(codigo, "1");
        EXPECT_TRUE(ler_arquivo(trabalho / "12345678.LMP") == kAnterior) << "the destination was replaced";
        so_membros_inteiros(trabalho, {{"RECIBO.INI", recibo}, {"DECLAR.TXT", declaracao}, {"12345678.LMP", {}}});
        EXPECT_EQ(retrato(amb.raiz, trabalho), antes_validacao) << "something outside the destination changed";
    }
}

TEST(DescomprimirDanificado, TheReceiptAloneNeedsNotTheWholeSet) {
    Ambiente amb;
    const fs::path origem = amb.pasta("origem");
    std::string registro = registro_2008();
    // The receipt must be written before the pack, which rewrites this same file with the set's
    // keys.
    gravar_arquivo(origem / "RECIBO.INI", std::string(kRecibo));
    gravar_arquivo(origem / "12345678.DEC", registro + std::string(20'000, 'x'));
    ASSERT_EQ(Nostrel::a().adicionar((origem / "RECIBO.INI").string()), 1);
    ASSERT_EQ(Nostrel::a().adicionar((origem / "12345678.DEC").string()), 1);
    std::string conjunto = (amb.raiz / "saida" / "12345678.DEC").string();
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().comprimir_kmro(conjunto), 1);
    }
    Bytes b = ler_arquivo(conjunto);
    // The volume is cut at the receipt's end, so the declaration's entry and data are gone.
    b.resize(ler_volume(b, 376, true).entradas[0].fim);
    gravar_arquivo(conjunto, b);
    // No prompt is scripted, so the unpacking of the receipt alone shows no damage message.
    ScriptedResponder script;
    EXPECT_EQ(Nostrel::a().descomprimir_recibo(conjunto, (amb.raiz / "volta").string()), 1);
    // The comparison is with the source receipt, which the pack rewrote with the set's keys. So
    // the receipt comes out as the rewritten file, not as the bytes packed.
    EXPECT_TRUE(ler_arquivo(amb.raiz / "volta" / "RECIBO.INI") == ler_arquivo(origem / "RECIBO.INI"));
}

}  // namespace
