// Plain sets through the library's exports: what the volumes hold, read by
// the test's own parser and StormLib; volumes on simulated diskettes with
// the prompts the user answers; cancel; and each kind of damage a reader
// must catch.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/compressor/tests/ambiente.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qnd::compressor::testes;
using qnd::testing::ScriptedResponder;
using qnd::codec::testing::random_bytes;
using qnd::codec::testing::text_bytes;

// A name handed to the library, together with the bytes written under it.
struct Arquivo {
    std::string nome;
    Bytes conteudo;
};

// Writes the files into `pasta` and adds them to the list.
void listar(const fs::path& pasta, const std::vector<Arquivo>& arquivos) {
    // `ASSERT_EQ` inside a void helper returns only from `listar`; the calling test goes on with
    // whatever was listed so far.
    for (const Arquivo& a : arquivos) {
        gravar_arquivo(pasta / a.nome, a.conteudo);
        ASSERT_EQ(Nostrel::a().adicionar((pasta / a.nome).string()), 1) << a.nome;
    }
}

// The members come back under upper-case names. `toupper` in the default C locale changes only a
// to z and leaves bytes above 127 as they are.
std::string maiusculo(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Every member of the set, exploded by StormLib, is the file it came from.
void confere_membros(const std::vector<VolumeLido>& volumes, const std::vector<Arquivo>& arquivos) {
    // Members are compared pairwise with `arquivos`, so they must come out in the order the files
    // were listed.
    const std::vector<MembroLido> ms = membros(volumes);
    ASSERT_EQ(ms.size(), arquivos.size());
    for (std::size_t i = 0; i < ms.size(); ++i) {
        SCOPED_TRACE(arquivos[i].nome);
        EXPECT_EQ(ms[i].nome, maiusculo(arquivos[i].nome));
        EXPECT_EQ(ms[i].tamanho, arquivos[i].conteudo.size());
        EXPECT_EQ(ms[i].crc, crc32_de(arquivos[i].conteudo));
        EXPECT_EQ(ms[i].resultado_storm, 0u);
        EXPECT_TRUE(ms[i].conteudo == arquivos[i].conteudo);
    }
}

// A global, because the progress callback is a plain function pointer with no context argument.
std::vector<int> g_progresso;
void registrar_progresso(int p) { g_progresso.push_back(p); }

TEST(ComprimirSimples, OneVolumeInAFolderHoldsEveryFileAsTheFormatSays) {
    Ambiente amb;
    const fs::path origem = amb.pasta("origem");
    // Neither saida nor sub exists yet, so `comprimir` has to create nested folders.
    const fs::path saida = amb.raiz / "saida" / "sub";   // made by the library
    const std::vector<Arquivo> arquivos = {
        {"relatorio.txt", text_bytes(100'000, 1)},
        {"DADOS.BIN", random_bytes(20'000, 2)},
        {"VAZIO.TXT", {}},
        {std::string(28, 'N') + ".TXT", text_bytes(5'000, 3)},   // a name of exactly 32 characters
    };
    listar(origem, arquivos);
    ScriptedResponder script;
    g_progresso.clear();
    ASSERT_EQ(Nostrel::a().comprimir((saida / "BACKUP.ZOL").string(), &registrar_progresso), 1);
    EXPECT_EQ(Nostrel::a().ObtemQtdVolumes(), 1);

    const VolumeLido v = ler_volume(saida / "BACKUP.ZOL", 0, true);
    EXPECT_EQ(v.marca, (Bytes{6, 'Z', 'O', 'L', 'C', 'M', 'P', 0}));
    EXPECT_EQ(v.numero, 1);
    EXPECT_EQ(v.continua, 0u);
    // 100,000 + 20,000 + 0 + 5,000 = 125,000 bytes before compression.
    EXPECT_EQ(v.total, 125'000u);
    EXPECT_EQ(v.ano, 2008u);
    for (const EntradaLida& e : v.entradas) {
        EXPECT_EQ(e.dividido, 0u);
        EXPECT_EQ(e.byte34, 0u);
    }
    ASSERT_EQ(v.entradas.size(), 4u);
    EXPECT_EQ(v.entradas[2].crc, 0u) << "the CRC of nothing";
    // With no stream bytes, the end position equals the start of the data.
    EXPECT_EQ(v.entradas[2].fim, v.entradas[2].inicio_dados) << "an empty file has no stream bytes";
    confere_membros({v}, arquivos);

    ASSERT_FALSE(g_progresso.empty());
    // Progress never goes backwards, starts at or below 10 and finishes at exactly 100.
    EXPECT_TRUE(std::is_sorted(g_progresso.begin(), g_progresso.end()));
    EXPECT_LE(g_progresso.front(), 10);
    EXPECT_EQ(g_progresso.back(), 100);

    // And back, byte for byte, under the upper-cased names.
    const fs::path volta = amb.raiz / "volta";
    // This destination ends with a slash; the slash-less form is used elsewhere in this file.
    ASSERT_EQ(Nostrel::a().descomprimir((saida / "BACKUP.ZOL").string(), volta.string() + "/"), 1);
    for (const Arquivo& a : arquivos) EXPECT_TRUE(ler_arquivo(volta / maiusculo(a.nome)) == a.conteudo) << a.nome;
    EXPECT_EQ(nomes_em(volta).size(), arquivos.size()) << "nothing else is left behind";
}

TEST(ComprimirSimples, TheListIsCheckedAndEmptiedByEveryOperation) {
    Ambiente amb;
    const fs::path origem = amb.pasta("origem");
    gravar_arquivo(origem / "A.TXT", std::string("abc"));
    Nostrel& n = Nostrel::a();
    // An empty path, a path that ends in a backslash and a 33-character name are all refused at
    // listing time.
    EXPECT_EQ(n.adicionar(""), 0);
    EXPECT_EQ(n.adicionar("C:\\A\\"), 0);
    EXPECT_EQ(n.adicionar((origem / (std::string(33, 'L'))).string()), 0) << "longer than a member name";
    std::string dado = "c:\\a\\b.txt";
    // The path is accepted although no such file exists, because existence is checked only when
    // compressing.
    EXPECT_EQ(n.AdicionaArquivo(dado.data()), 1);
    EXPECT_EQ(dado, "c:\\a\\b.txt") << "the caller's text is left as given";

    // c:\a\b.txt names no file: the set is refused before anything is written.
    {
        ScriptedResponder script;
        script.expect(kNaoEncontrado);
        EXPECT_EQ(n.comprimir((amb.raiz / "X.ZOL").string()), 0);
    }
    EXPECT_FALSE(fs::exists(amb.raiz / "X.ZOL"));
    // The list went with that operation.
    {
        ScriptedResponder script;
        script.expect(kNenhumArquivo);
        // The failed operation emptied the list, so the same call now reports that no file is
        // selected.
        EXPECT_EQ(n.comprimir((amb.raiz / "X.ZOL").string()), 0);
    }
    ASSERT_EQ(n.adicionar((origem / "A.TXT").string()), 1);
    {
        ScriptedResponder script;   // an invalid destination fails without a word
        // A relative destination returns 0 and shows no prompt.
        EXPECT_EQ(n.comprimir("saida/X.ZOL"), 0);
    }
}

// Each name a file may have is either refused before anything is written or
// comes back byte for byte: a set reported as made can always be restored.
TEST(ComprimirSimples, EachNameIsRefusedOrRestoredByteForByte) {
    // Where each case ends: refused by `adicionar`, refused by `comprimir` with `kNaoEncontrado`,
    // or compressed and restored.
    enum Fim { NaLista, NaCompressao, Restaurado };
    struct Caso {
        const char* nome;
        std::string dado;      // the path given, under the folder of origin
        std::string arquivo;   // the file made there ("" the same)
        Fim fim;
        std::string restaurado = "";   // the name it comes back under ("" the given one)
    };
    // A name of 32 characters passes and one of 33 does not. A colon, TAB, DEL, "." and ".." are
    // refused at listing. A slash or backslash in the given path separates folders, so only the
    // last part is stored. For a file whose own name holds a backslash, the given path is read as
    // folder A and file B.TXT, which does not exist, so compression refuses it. For lower-case
    // UTF-8, only a to z are upper-cased.
    const std::vector<Caso> casos = {
        {"Latin-1 accents", "A\xC7\xC3O.TXT", "", Restaurado},
        {"UTF-8 accents, lower case", "a\xC3\xA7\xC3\xA3o.txt", "", Restaurado, "A\xC3\xA7\xC3\xA3O.TXT"},
        {"blanks", "MEU ARQUIVO.TXT", "", Restaurado},
        {"32 characters", std::string(28, 'N') + ".TXT", "", Restaurado},
        {"33 characters", std::string(29, 'N') + ".TXT", "", NaLista},
        {"dots inside", "A..B.TXT", "", Restaurado},
        {"a name ending in dots", "FIM..", "", Restaurado},
        {"a colon", "A:B.TXT", "", NaLista},
        {"a TAB", "A\tB.TXT", "", NaLista},
        {"DEL", "A\x7F" "B.TXT", "", NaLista},
        {"..", "..", "", NaLista},
        {".", ".", "", NaLista},
        {"a slash: a folder, no part of the name", "SUB/ARQ.TXT", "", Restaurado, "ARQ.TXT"},
        {"a backslash: a folder too", "SUB\\ARQ.TXT", "SUB/ARQ.TXT", Restaurado, "ARQ.TXT"},
        {"a file whose own name holds a backslash", "A\\B.TXT", "A\\B.TXT", NaCompressao},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ambiente amb;
        const fs::path origem = amb.pasta("origem");
        // When `arquivo` is empty, the file is made at the given path itself.
        const fs::path arquivo = origem / (c.arquivo.empty() ? c.dado : c.arquivo);
        const Bytes conteudo = text_bytes(2'000, 5);
        // "." and ".." name the folder or its parent, so no file is written for them.
        if (c.dado != "." && c.dado != "..") {
            fs::create_directories(arquivo.parent_path());
            gravar_arquivo(arquivo, conteudo);
        }
        const fs::path volume = amb.raiz / "saida" / "X.ZOL";
        // Joined as a string rather than with `fs::path::operator/`, so the backslashes in `dado`
        // reach the library unchanged.
        const int listado = Nostrel::a().adicionar(origem.string() + "/" + c.dado);
        ScriptedResponder script;
        if (c.fim == NaLista) {
            EXPECT_EQ(listado, 0);
            // The case ends before any compression, so nothing was added to the library's list.
            continue;
        }
        ASSERT_EQ(listado, 1);
        if (c.fim == NaCompressao) {
            script.expect(kNaoEncontrado);
            EXPECT_EQ(Nostrel::a().comprimir(volume.string()), 0);
            EXPECT_FALSE(fs::exists(volume));
            continue;
        }
        ASSERT_EQ(Nostrel::a().comprimir(volume.string()), 1);
        const fs::path volta = amb.raiz / "volta";
        ASSERT_EQ(Nostrel::a().descomprimir(volume.string(), volta.string()), 1);
        const std::string nome = c.restaurado.empty() ? c.dado : c.restaurado;
        // Exactly one file is restored, under the expected name.
        EXPECT_EQ(nomes_em(volta), std::vector<std::string>{nome});
        EXPECT_TRUE(ler_arquivo(volta / nome) == conteudo);
    }
}

TEST(ComprimirSimples, TwoFilesOfOneStoredNameAreNotBothListed) {
    Ambiente amb;
    const fs::path um = amb.pasta("um");
    const fs::path outro = amb.pasta("outro");
    gravar_arquivo(um / "dados.txt", text_bytes(1'000, 1));
    gravar_arquivo(outro / "DADOS.TXT", text_bytes(1'000, 2));
    gravar_arquivo(outro / "OUTROS.TXT", text_bytes(1'000, 3));
    ASSERT_EQ(Nostrel::a().adicionar((um / "dados.txt").string()), 1);
    // dados.txt and DADOS.TXT come from different folders but upper-case to the same stored name.
    EXPECT_EQ(Nostrel::a().adicionar((outro / "DADOS.TXT").string()), 0) << "both would be stored as DADOS.TXT";
    EXPECT_EQ(Nostrel::a().adicionar((um / "dados.txt").string()), 0) << "nor the same file twice";
    ASSERT_EQ(Nostrel::a().adicionar((outro / "OUTROS.TXT").string()), 1);
    ScriptedResponder script;
    ASSERT_EQ(Nostrel::a().comprimir((amb.raiz / "X.ZOL").string()), 1);
    const std::vector<MembroLido> ms = membros({ler_volume(amb.raiz / "X.ZOL", 0, true)});
    ASSERT_EQ(ms.size(), 2u);
    // The first file listed under that name is the one kept, with its contents from `um`.
    EXPECT_EQ(ms[0].nome, "DADOS.TXT");
    EXPECT_TRUE(ms[0].conteudo == text_bytes(1'000, 1));
    EXPECT_EQ(ms[1].nome, "OUTROS.TXT");
}

// Plain sets onto the A: drive, one empty folder per diskette.
struct Disquetes {
    Ambiente& amb;
    std::vector<fs::path> discos;

    // Makes folders disco1 to discoN and points A: at the first, leaving the present and read-only
    // flags at their defaults.
    Disquetes(Ambiente& a, int quantos, std::uint64_t capacidade) : amb(a) {
        for (int i = 1; i <= quantos; ++i) discos.push_back(amb.pasta("disco" + std::to_string(i)));
        amb.volume("A:", {discos[0], "diskette", capacidade});
    }
    // `i` counts from 1, so `inserir(2)` shows `discos[1]`. The lambda captures `this`, so the
    // `Disquetes` must outlive the script that holds it.
    std::function<void()> inserir(int i) {
        return [this, i] { amb.trocar_disquete("A:", discos[static_cast<std::size_t>(i - 1)]); };
    }
};

TEST(ComprimirSimples, SeveralVolumesOnDiskettesSplitBetweenBlocks) {
    Ambiente amb;
    // 100,000 bytes a diskette after the 32,768-byte reserve; about 270,000
    // bytes of stream: three volumes.
    Disquetes d(amb, 3, 132'768);
    const fs::path origem = amb.pasta("origem");
    const std::vector<Arquivo> arquivos = {
        {"UM.BIN", random_bytes(80'000, 11)}, {"DOIS.BIN", random_bytes(80'000, 12)}, {"TRES.BIN", random_bytes(80'000, 13)}};
    listar(origem, arquivos);
    {
        ScriptedResponder script;
        // The set needs two diskette changes, and each is answered OK after the callback has
        // swapped the folder.
        script.expect(insira(2), qnd::IDOK, d.inserir(2)).expect(insira(3), qnd::IDOK, d.inserir(3));
        ASSERT_EQ(Nostrel::a().comprimir("A:\\BACKUP.ZOL"), 1);
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[0].caption, qnd::latin1(u8"Informação").str());
        EXPECT_EQ(script.seen()[0].buttons, qnd::Buttons::OkCancel);
        EXPECT_TRUE(script.seen()[0].system_modal);
    }
    EXPECT_EQ(Nostrel::a().ObtemQtdVolumes(), 3);

    std::vector<VolumeLido> volumes;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const fs::path volume = d.discos[static_cast<std::size_t>(i)] / "BACKUP.ZOL";
        ASSERT_EQ(nomes_em(d.discos[static_cast<std::size_t>(i)]), std::vector<std::string>{"BACKUP.ZOL"});
        // Each volume stays within 100,000 bytes, the capacity left after the reserve.
        EXPECT_LE(fs::file_size(volume), 100'000u) << "the reserve stays free";
        volumes.push_back(ler_volume(volume, 0, true));
        EXPECT_EQ(volumes.back().numero, i + 1);
        // `continua` is 1 on volumes 1 and 2 and 0 on the last.
        EXPECT_EQ(volumes.back().continua, i < 2 ? 1u : 0u);
        // Every volume carries the whole set's 240,000 bytes, not the size of its own share.
        EXPECT_EQ(volumes.back().total, 240'000u);
        // Whole 2,048-byte blocks: each piece but a member's last is a multiple.
        for (const EntradaLida& e : volumes.back().entradas) {
            // Only pieces that continue on the next volume are checked, since only those are cut
            // at whole 2,048-byte blocks.
            if (e.dividido) {
                EXPECT_EQ(e.dados.size() % 2048, 0u) << e.nome;
            }
        }
    }
    EXPECT_EQ(volumes[0].entradas.back().dividido, 1u);
    EXPECT_EQ(volumes[1].entradas.front().nome, volumes[0].entradas.back().nome) << "the member goes on";
    confere_membros(volumes, arquivos);

    // Reading them back: volume 3 is in the drive when volume 2 is asked for.
    const fs::path volta = amb.raiz / "volta";
    {
        ScriptedResponder script;
        // Compression left diskette 3 in the drive, so reading volume 1 first gives an
        // out-of-sequence prompt. When asked for volume 2, the user puts in 3 again, which gives a
        // second out-of-sequence prompt before 2 and then 3 are read.
        script.expect(fora_de_sequencia(1), qnd::IDOK, d.inserir(1))
            .expect(insira(2), qnd::IDOK, d.inserir(3))
            .expect(fora_de_sequencia(2), qnd::IDOK, d.inserir(2))
            .expect(insira(3), qnd::IDOK, d.inserir(3));
        ASSERT_EQ(Nostrel::a().descomprimir("A:/BACKUP.ZOL", volta.string()), 1);
    }
    EXPECT_EQ(Nostrel::a().ObtemQtdVolumes(), 3);
    for (const Arquivo& a : arquivos) EXPECT_TRUE(ler_arquivo(volta / a.nome) == a.conteudo) << a.nome;
}

TEST(ComprimirSimples, DisketteProblemsAreAskedAboutUntilSolvedOrCancelled) {
    struct Caso {
        const char* nome;
        std::uint64_t capacidade;
        bool presente;
        bool protegido;
        bool existe;   // a BACKUP.ZOL already on the diskette
        // The prompts expected, their answers, and what the user does.
        std::function<void(ScriptedResponder&, Ambiente&)> roteiro;
        int esperado;
    };
    // The free-space threshold: 65,536 minus the 32,768-byte reserve leaves 32,768 bytes, which is
    // enough here, while one byte less is refused. Each cancel returns 2.
    const std::vector<Caso> casos = {
        {"missing, then inserted", 1'457'664, false, false, false,
         [](ScriptedResponder& s, Ambiente& a) {
             // The callback marks the diskette present and rewrites the table before the library
             // looks again.
             s.expect(kSemDisquete, qnd::IDOK, [&a] {
                  a.volume("A:").presente = true;
                  a.regravar_volumes();
              }).expect(insira(1));
         },
         1},
        {"missing, cancelled", 1'457'664, false, false, false,
         [](ScriptedResponder& s, Ambiente&) { s.expect(kSemDisquete, qnd::IDCANCEL); }, 2},
        {"write-protected", 1'457'664, true, true, false,
         [](ScriptedResponder& s, Ambiente&) { s.expect(kSemDisquete, qnd::IDCANCEL); }, 2},
        {"full", 60'000, true, false, false,
         [](ScriptedResponder& s, Ambiente&) { s.expect(kSemEspaco, qnd::IDCANCEL); }, 2},
        {"65,535 free bytes leave 32,767: too few", 65'535, true, false, false,
         [](ScriptedResponder& s, Ambiente&) { s.expect(kSemEspaco, qnd::IDCANCEL); }, 2},
        {"65,536 free bytes are enough", 65'536, true, false, false, [](ScriptedResponder&, Ambiente&) {}, 1},
        {"an earlier volume, overwritten", 1'457'664, true, false, true,
         [](ScriptedResponder& s, Ambiente&) { s.expect(sobrescrever("A:/BACKUP.ZOL"), qnd::IDYES); }, 1},
        {"an earlier volume kept", 1'457'664, true, false, true,
         [](ScriptedResponder& s, Ambiente&) {
             s.expect(sobrescrever("A:/BACKUP.ZOL"), qnd::IDNO).expect(insira(1), qnd::IDCANCEL);
         },
         2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ambiente amb;
        const fs::path disco = amb.pasta("disco");
        amb.volume("A:", {disco, "diskette", c.capacidade, c.presente, c.protegido});
        const Bytes anterior = text_bytes(3'000, 9);
        // An earlier volume with other contents, so the test can tell whether it was kept or
        // replaced.
        if (c.existe) gravar_arquivo(disco / "BACKUP.ZOL", anterior);
        const fs::path origem = amb.pasta("origem");
        const Bytes conteudo = text_bytes(20'000, 4);
        listar(origem, {{"DADOS.TXT", conteudo}});
        {
            ScriptedResponder script;
            c.roteiro(script, amb);
            EXPECT_EQ(Nostrel::a().comprimir("A:\\BACKUP.ZOL"), c.esperado);
            for (const qnd::Prompt& p : script.seen()) EXPECT_TRUE(p.system_modal);
        }
        // On success the diskette holds the one member; otherwise the earlier volume must be
        // unchanged, or the diskette must be empty.
        if (c.esperado == 1) {
            const std::vector<MembroLido> ms = membros({ler_volume(disco / "BACKUP.ZOL", 0, true)});
            ASSERT_EQ(ms.size(), 1u);
            EXPECT_TRUE(ms[0].conteudo == conteudo);
        } else if (c.existe) {
            EXPECT_TRUE(ler_arquivo(disco / "BACKUP.ZOL") == anterior) << "the kept volume is untouched";
        } else {
            EXPECT_TRUE(nomes_em(disco).empty()) << "no volume, whole or half";
        }
    }
}

TEST(ComprimirSimples, AFolderVolumeAsksBeforeTakingThePlaceOfTheOneBefore) {
    // A fixed drive of 100,000 free bytes: the second volume bears the same
    // name as the first, in the same folder.
    Ambiente amb;
    const fs::path pasta = amb.pasta("fixo");
    const fs::path guardado = amb.pasta("guardado");
    amb.volume("F:", {pasta, "fixed", 100'000});
    const fs::path origem = amb.pasta("origem");
    const std::vector<Arquivo> arquivos = {{"GRANDE.BIN", random_bytes(120'000, 21)}};
    listar(origem, arquivos);
    {
        ScriptedResponder script;
        // The callback moves volume 1 aside before the library writes volume 2 under the same
        // name, which keeps both volumes for reading.
        script.expect(sobrescrever("F:/BACKUP.ZOL"), qnd::IDYES,
                      [&] { fs::rename(pasta / "BACKUP.ZOL", guardado / "BACKUP.1"); });
        ASSERT_EQ(Nostrel::a().comprimir("F:\\BACKUP.ZOL"), 1);
    }
    const std::vector<VolumeLido> volumes = {ler_volume(guardado / "BACKUP.1", 0, true),
                                             ler_volume(pasta / "BACKUP.ZOL", 0, true)};
    EXPECT_EQ(volumes[0].continua, 1u);
    EXPECT_EQ(volumes[1].numero, 2);
    confere_membros(volumes, arquivos);

    // Saying no keeps the first volume and cancels.
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    listar(origem, arquivos);
    {
        ScriptedResponder script;
        script.expect(sobrescrever("F:/BACKUP.ZOL"), qnd::IDNO);
        // Cancelling returns 2 and leaves only volume 1, which still says a next volume follows.
        EXPECT_EQ(Nostrel::a().comprimir("F:\\BACKUP.ZOL"), 2);
    }
    const VolumeLido mantido = ler_volume(pasta / "BACKUP.ZOL", 0, true);
    EXPECT_EQ(mantido.numero, 1);
    EXPECT_EQ(mantido.continua, 1u);
}

// A global, because the callback has no context. Cancellation is requested from inside the
// progress callback once progress reaches 30.
Nostrel* g_cancelar_em = nullptr;
void cancelar_no_meio(int p) {
    g_progresso.push_back(p);
    if (p >= 30 && g_cancelar_em != nullptr) g_cancelar_em->CancelarCompressao();
}

TEST(ComprimirSimples, ACancelFromTheProgressStopsAndLeavesNoVolume) {
    Ambiente amb;
    const fs::path origem = amb.pasta("origem");
    listar(origem, {{"A.TXT", text_bytes(400'000, 5)}, {"B.TXT", text_bytes(400'000, 6)}});
    g_progresso.clear();
    g_cancelar_em = &Nostrel::a();
    ScriptedResponder script;
    EXPECT_EQ(Nostrel::a().comprimir((amb.raiz / "saida" / "X.ZOL").string(), &cancelar_no_meio), 2);
    g_cancelar_em = nullptr;
    ASSERT_FALSE(g_progresso.empty());
    EXPECT_LT(g_progresso.back(), 100) << "stopped at the next block";
    // A missing saida folder also counts as empty, since `nomes_em` returns no names when the
    // folder cannot be read.
    EXPECT_TRUE(nomes_em(amb.raiz / "saida").empty());

    // The next operation starts afresh.
    listar(origem, {{"A.TXT", text_bytes(1'000, 5)}});
    EXPECT_EQ(Nostrel::a().comprimir((amb.raiz / "saida" / "X.ZOL").string()), 1);
}

// A set of two members in a folder, to be damaged.
struct Conjunto {
    Ambiente amb;
    fs::path volume;
    fs::path volta;
    std::vector<Arquivo> arquivos = {{"PRIMEIRO.TXT", text_bytes(30'000, 7)}, {"SEGUNDO.BIN", random_bytes(9'000, 8)}};

    // `amb` is declared first, so it exists before `volume` and `volta` are derived from its root.
    // The set is compressed as soon as the `Conjunto` is built.
    Conjunto() : volume(amb.raiz / "X.ZOL"), volta(amb.raiz / "volta") {
        listar(amb.pasta("origem"), arquivos);
        EXPECT_EQ(Nostrel::a().comprimir(volume.string()), 1);
    }
    VolumeLido lido() const { return ler_volume(volume, 0, true); }
    // Rewrites one byte of the volume file; `at` throws if `em` is past its end.
    void mudar(std::size_t em, unsigned char valor) {
        Bytes b = ler_arquivo(volume);
        b.at(em) = valor;
        gravar_arquivo(volume, b);
    }
};

TEST(DescomprimirSimples, EachDamageIsCaught) {
    struct Caso {
        const char* nome;
        std::function<void(Conjunto&)> estragar;
        std::function<void(ScriptedResponder&)> roteiro;
        int esperado;
    };
    const std::vector<Caso> casos = {
        {"a flipped byte in a stream",
         [](Conjunto& c) {
             const VolumeLido v = c.lido();
             const EntradaLida& e = v.entradas[0];
             // The byte halfway through the first member's compressed stream has bit 4 flipped.
             const std::size_t meio = e.inicio_dados + e.dados.size() / 2;
             c.mudar(meio, static_cast<unsigned char>(ler_arquivo(c.volume)[meio] ^ 0x10));
         },
         [](ScriptedResponder& s) { s.expect(kCorrompido); }, 0},
        {"a flipped byte in a stored CRC",
         [](Conjunto& c) {
             const VolumeLido v = c.lido();
             const EntradaLida& e = v.entradas[1];
             // The record is the 55 bytes just before the data, and the CRC starts at offset 43.
             // Only the low CRC byte is written, with its lowest bit flipped.
             c.mudar(e.inicio_dados - 55 + 43, static_cast<unsigned char>(e.crc ^ 1));
         },
         [](ScriptedResponder& s) { s.expect(kCorrompido); }, 0},
        {"a wrong magic", [](Conjunto& c) { c.mudar(3, 'X'); }, [](ScriptedResponder& s) { s.expect(kCorrompido); },
         0},
        {"a wrong volume number", [](Conjunto& c) { c.mudar(12, 2); },
         [](ScriptedResponder& s) { s.expect(fora_de_sequencia(1), qnd::IDCANCEL); }, 2},
        {"year 2007",
         [](Conjunto& c) {
             // Offsets 27 and 28 are the low bytes of the new layout's year. 2007 is written as D7
             // 07, and 12008 further down as E8 2E.
             c.mudar(27, 2007 & 0xFF);
             c.mudar(28, 2007 >> 8);
         },
         [](ScriptedResponder& s) { s.expect(kOutroAno); }, 0},
        {"year 12008 is this format's",
         [](Conjunto& c) {
             c.mudar(27, 12008 & 0xFF);
             c.mudar(28, 12008 >> 8);
         },
         [](ScriptedResponder&) {}, 1},
        {"a cut stream",
         [](Conjunto& c) {
             Bytes b = ler_arquivo(c.volume);
             // Dropping the last 100 bytes cuts into the last member's stream.
             b.resize(b.size() - 100);
             gravar_arquivo(c.volume, b);
         },
         [](ScriptedResponder& s) { s.expect(kCorrompido); }, 0},
        {"a member name that climbs out",
         [](Conjunto& c) {
             // The first record's name bytes, right after its length byte, are overwritten with
             // "../".
             const std::size_t em = c.lido().entradas[0].inicio_dados - 55;
             for (std::size_t i = 0; i < 3; ++i) c.mudar(em + 1 + i, "../"[i]);
         },
         [](ScriptedResponder& s) { s.expect(kCorrompido); }, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Conjunto conjunto;
        c.estragar(conjunto);
        ScriptedResponder script;
        c.roteiro(script);
        EXPECT_EQ(Nostrel::a().descomprimir(conjunto.volume.string(), conjunto.volta.string()), c.esperado);
        // Only whole, checked members are left.
        for (const std::string& nome : nomes_em(conjunto.volta)) {
            const auto a = std::find_if(conjunto.arquivos.begin(), conjunto.arquivos.end(),
                                        [&](const Arquivo& x) { return x.nome == nome; });
            ASSERT_NE(a, conjunto.arquivos.end()) << nome;
            EXPECT_TRUE(ler_arquivo(conjunto.volta / nome) == a->conteudo) << nome;
        }
        EXPECT_FALSE(fs::exists(conjunto.amb.raiz / "PRIMEIRO.TXT")) << "nothing beside the destination";
    }
}

TEST(DescomprimirSimples, TooLittleRoomIsAskedAboutByWhatIsLeftToWrite) {
    Conjunto c;
    const fs::path destino = c.amb.pasta("destino");
    c.amb.volume("D:", {destino, "fixed", 35'000});
    {
        ScriptedResponder script;
        // Room for the whole set; after the first member, only the second
        // member's 9,000 bytes must still fit.
        script.expect(kSemEspaco, qnd::IDOK, [&] {
            c.amb.volume("D:").capacidade = 39'500;
            c.amb.regravar_volumes();
        });
        EXPECT_EQ(Nostrel::a().descomprimir(c.volume.string(), "D:\\"), 1);
    }
    EXPECT_TRUE(ler_arquivo(destino / "SEGUNDO.BIN") == c.arquivos[1].conteudo);
    fs::remove_all(destino);
    fs::create_directories(destino);
    c.amb.volume("D:").capacidade = 35'000;
    c.amb.regravar_volumes();
    {
        ScriptedResponder script;
        script.expect(kSemEspaco, qnd::IDCANCEL);
        // This time the destination is given without a trailing backslash. Cancelling the space
        // prompt returns 2.
        EXPECT_EQ(Nostrel::a().descomprimir(c.volume.string(), "D:"), 2);
    }
}

TEST(CalculaCRC32, IsTheTableStepWithoutStartOrFinalInversion) {
    const Bytes dados = text_bytes(5'000, 3);
    int tamanho = static_cast<int>(dados.size());
    int crc = -1;
    // `crc` is passed as `const int*`. The complement of the result is the standard CRC-32, so the
    // export skips the initial and final inversion.
    const unsigned r = Nostrel::a().CalculaCRC32(dados.data(), &tamanho, &crc);
    EXPECT_EQ(~r, crc32_de(dados));
    EXPECT_EQ(crc, -1) << "*crc is not changed";
    // Chained over two halves, it is one step over the whole.
    int metade = 2'500;
    // `metade` serves as the length of both halves, 2,500 + 2,500 = 5,000. The first half's raw
    // result is the start value for the second half.
    int parcial = static_cast<int>(Nostrel::a().CalculaCRC32(dados.data(), &metade, &crc));
    EXPECT_EQ(Nostrel::a().CalculaCRC32(dados.data() + 2'500, &metade, &parcial), r);
}

}  // namespace
