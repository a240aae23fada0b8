// The reader of older sets through the LEGADO functions (this program links
// the library itself): sets of each layout, with and without a key, on one
// volume or on several diskettes, read back byte for byte; a volume laid out
// by hand from the format's tables; the statuses of damage and cancel; and
// the hand-over from the KMRO reader.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"
#include "packaging/compressor/legado.hpp"
#include "packaging/compressor/tests/ambiente.hpp"
#include "packaging/compressor/tests/danos.hpp"
#include "packaging/compressor/tests/gerador_legado.hpp"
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

const std::vector<MembroLegado> kMembros = {
    {"TEXTO.TXT", text_bytes(30'000, 1)}, {"DADOS.BIN", random_bytes(12'000, 2)}, {"VAZIO.DAT", {}}};
constexpr std::array<unsigned char, 4> kChave = {0x5A, 0xC3, 0x01, 0xFF};

// DescomprimirLegado takes writable char pointers, so both paths are copied into local strings
// first and the caller's strings are never handed over. The default of 1 is used by nearly every
// call here, and it reads keyed and unkeyed sets alike.
int descomprimir(const std::string& origem, const std::string& destino, int com_chave = 1) {
    std::string o = origem, d = destino;
    return LEGADO::DescomprimirLegado(o.data(), d.data(), com_chave);
}

// The expected prompt must match the reader's text exactly, spacing included, and be encoded in
// Latin-1 the way the reader shows it. The drive letter defaults to the A: drive used by
// Disquetes.
std::string legado_insira(int n, const std::string& unidade = "A") {
    return qnd::latin1(u8"Por favor,insira o volume número ").str() + std::to_string(n) + " na unidade " + unidade + ".";
}
// Gives the message the reader shows for a damaged set. Most damage cases below expect exactly
// this one prompt with the source path spliced in.
std::string legado_corrompido(const std::string& origem) {
    return qnd::latin1(u8"O arquivo ").str() + origem + qnd::latin1(u8" está corrompido.").str();
}

// Each member is checked byte for byte. Then the folder's names are compared with the sorted
// member names, so an extra file or a missing one both fail. Member names containing a folder
// separator would not match here, which is why the folder-keeping cases check their paths by hand.
void confere(const fs::path& pasta, const std::vector<MembroLegado>& membros) {
    std::vector<std::string> nomes;
    for (const MembroLegado& m : membros) {
        nomes.push_back(m.nome);
        EXPECT_TRUE(ler_arquivo(pasta / m.nome) == m.conteudo) << m.nome;
    }
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes_em(pasta), nomes);
}

// Volumes on diskettes of the A: drive, one folder each, all named ANTIGO.DAT.
struct Disquetes {
    // Held by reference, so the Ambiente must outlive this object and any swap callback it hands
    // out.
    Ambiente& amb;
    std::vector<fs::path> discos;

    // One folder is made per volume, "disco1", "disco2" and so on. Only the first is mounted at
    // the start; the rest go in only through inserir. At least one volume is needed, since
    // discos[0] is read unconditionally.
    Disquetes(Ambiente& a, const std::vector<Bytes>& volumes) : amb(a) {
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            discos.push_back(amb.pasta("disco" + std::to_string(i + 1)));
            gravar_arquivo(discos.back() / "ANTIGO.DAT", volumes[i]);
        }
        amb.volume("A:", {discos[0], "diskette"});
    }
    // The number is 1-based like the reader's prompts: inserir(2) mounts discos[1]. The callback
    // captures this, so it must run before the Disquetes goes out of scope.
    std::function<void()> inserir(int i) {
        return [this, i] { amb.trocar_disquete("A:", discos[static_cast<std::size_t>(i - 1)]); };
    }
};

// This is 3 layouts × keyed or not × one or three volumes, which makes 12 runs. Each run uses a
// fresh Ambiente, so nothing carries over between them.
TEST(DescomprimirLegado, OldSetsOfEachLayoutReadBackByteForByte) {
    struct Prefixo {
        const char* nome;
        Bytes bytes;
    };
    const Prefixo prefixos[] = {{"volume header first", {}}, {"KMRO98 record", registro_kmro98()},
                                {"KMRO2000 record", registro_kmro2000()}};
    for (const Prefixo& p : prefixos) {
        for (const bool com_chave : {false, true}) {
            for (const std::size_t por_volume : {std::size_t{0}, std::size_t{15'000}}) {
                SCOPED_TRACE(std::string(p.nome) + (com_chave ? ", keyed" : "") +
                             (por_volume ? ", three volumes" : ", one volume"));
                Ambiente amb;
                OpcoesLegado o;
                o.prefixo = p.bytes;
                if (com_chave) o.chave = kChave;
                o.por_volume = por_volume;
                const std::vector<Bytes> volumes = gerar_conjunto_legado(kMembros, o);
                // The 15'000-byte volume limit must split this member set into exactly three
                // volumes. If it did not, the prompt script below would be wrong, so the run stops
                // here.
                ASSERT_EQ(volumes.size(), por_volume ? 3u : 1u);
                const fs::path destino = amb.raiz / "destino";
                // Declared before the branch so it is live for both paths. In the single-volume
                // path it holds no expectations, so any prompt there fails the run.
                ScriptedResponder script;
                if (volumes.size() == 1) {
                    gravar_arquivo(amb.pasta("origem") / "ANTIGO.DAT", volumes[0]);
                    EXPECT_EQ(descomprimir((amb.raiz / "origem" / "ANTIGO.DAT").string(), destino.string()), 0);
                } else {
                    Disquetes d(amb, volumes);
                    // Volumes 2 and 3 are asked for in that order, and answering OK first swaps
                    // the matching diskette into A:.
                    script.expect(legado_insira(2), qnd::IDOK, d.inserir(2))
                        .expect(legado_insira(3), qnd::IDOK, d.inserir(3));
                    EXPECT_EQ(descomprimir("A:\\ANTIGO.DAT", destino.string()), 0);
                }
                confere(destino, kMembros);
            }
        }
    }
}

TEST(DescomprimirLegado, AVolumeLaidOutByHandFromTheTables) {
    // 27-byte header, then two 47-byte entries: a member in a folder, imploded
    // by StormLib, and an empty one without a stream.
    const Bytes dados = text_bytes(5'000, 9);
    // The stream comes from an independent implementation (StormLib), so the reader is checked
    // against data this program's own writer did not produce.
    const Bytes fluxo = qnd::codec::testing::storm_implode(dados, 0, 4096);
    // These first 19 header bytes plus the two 4-byte fields written below make 19 + 4 + 4 = 27,
    // which the assertion checks.
    Bytes v = {6, 'Z', 'O', 'L', 'C', 'M', 'P', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    // Appends x little-endian, lowest byte first.
    const auto u32 = [&v](std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    };
    // Each entry is 47 bytes: 1 name-length byte, a 32-byte zero-padded name field, 2 zero bytes,
    // then size, CRC and end offset of 4 bytes each, so 1 + 32 + 2 + 12 = 47.
    const auto entrada = [&](const std::string& nome, std::uint32_t tamanho, std::uint32_t crc, std::size_t fluxo_n) {
        v.push_back(static_cast<unsigned char>(nome.size()));
        Bytes campo(32, 0);
        std::copy(nome.begin(), nome.end(), campo.begin());
        v.insert(v.end(), campo.begin(), campo.end());
        v.push_back(0);
        v.push_back(0);
        u32(tamanho);
        u32(crc);
        // The end offset is computed before its own field is pushed, hence the +4. It is the
        // absolute position just past this member's stream. For the empty entry, fluxo_n is 0, so
        // it points right past the entry itself.
        u32(static_cast<std::uint32_t>(v.size() + 4 + fluxo_n));
    };
    u32(5'000);
    u32(1998);
    ASSERT_EQ(v.size(), 27u);
    entrada("SUB\\DADOS.TXT", 5'000, crc32_de(dados), fluxo.size());
    v.insert(v.end(), fluxo.begin(), fluxo.end());
    entrada("VAZIO", 0, 0, 0);

    Ambiente amb;
    const fs::path volume = amb.pasta("origem") / "MAO.DAT";
    gravar_arquivo(volume, v);
    char caminho[512];
    // EhMultiVolume also takes a writable char pointer, so the path is copied into a local buffer.
    std::snprintf(caminho, sizeof caminho, "%s", volume.c_str());
    EXPECT_EQ(LEGADO::EhMultiVolume(caminho), 1) << "one volume, number 1, nothing after it";

    ScriptedResponder script;
    EXPECT_EQ(descomprimir(volume.string(), (amb.raiz / "plano").string(), 0), 0);
    EXPECT_TRUE(ler_arquivo(amb.raiz / "plano" / "DADOS.TXT") == dados);
    EXPECT_EQ(fs::file_size(amb.raiz / "plano" / "VAZIO"), 0u) << "an empty member is created, not decompressed";

    // Keeping folders, across two calls: each call's reset keeps the switch.
    LEGADO::PreservaDiretorio(1);
    for (const char* pasta : {"arvore1", "arvore2"}) {
        EXPECT_EQ(descomprimir(volume.string(), (amb.raiz / pasta).string(), 0), 0);
        EXPECT_TRUE(ler_arquivo(amb.raiz / pasta / "SUB" / "DADOS.TXT") == dados) << pasta;
    }
    LEGADO::PreservaDiretorio(0);
}

TEST(DescomprimirLegado, DamageAndCancelGiveTheirStatuses) {
    struct Caso {
        const char* nome;
        std::vector<MembroLegado> membros;
        std::size_t por_volume;
        // Changes the volumes; gives the source path.
        std::function<std::string(Ambiente&, std::vector<Bytes>&)> preparar;
        std::function<void(ScriptedResponder&, const std::string&)> roteiro;
        bool preserva;
        int esperado;
    };
    const auto numa_pasta = [](Ambiente& a, std::vector<Bytes>& v) {
        const fs::path p = a.pasta("origem") / "ANTIGO.DAT";
        gravar_arquivo(p, v[0]);
        return p.string();
    };
    // With no prefix, the first stream starts after the 27-byte header and one 47-byte entry, at
    // offset 74.
    const std::size_t inicio_fluxo = 27 + 47;
    const std::vector<Caso> casos = {
        {"a source without a file name", kMembros, 0, [](Ambiente&, std::vector<Bytes>&) { return std::string("A:"); },
         [](ScriptedResponder&, const std::string&) {}, false, 3},
        {"a source that is not there", kMembros, 0,
         [](Ambiente& a, std::vector<Bytes>&) { return (a.raiz / "NADA.DAT").string(); },
         [](ScriptedResponder& s, const std::string& o) {
             // A missing source shows two prompts in a row, the open failure and then a read
             // error.
             s.expect(qnd::latin1(u8"Não foi possível abrir arquivo ").str() + o + qnd::latin1(u8" para leitura.").str())
                 .expect(qnd::latin1(u8"Erro de  leitura de arquivo.").str());
         },
         false, 3},
        {"a stream that breaks",
         kMembros, 0,
         [&](Ambiente& a, std::vector<Bytes>& v) {
             v[0][inicio_fluxo + 1] = 7;   // dictionary bits of the first stream
             return numa_pasta(a, v);
         },
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, false, 3},
        {"a cut stream", kMembros, 0,
         [&](Ambiente& a, std::vector<Bytes>& v) {
             // This keeps 100 bytes of the first stream, so the member ends mid-stream.
             v[0].resize(inicio_fluxo + 100);
             return numa_pasta(a, v);
         },
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, false, 3},
        {"another magic, refused", kMembros, 0,
         [&](Ambiente& a, std::vector<Bytes>& v) {
             // Answering Cancel to the wrong-type prompt gives 105, the cancel status, instead of
             // the damage status 3.
             v[0][1] = 'X';
             return numa_pasta(a, v);
         },
         [](ScriptedResponder& s, const std::string& o) {
             s.expect(qnd::latin1(u8"O arquivo ").str() + o +
                          qnd::latin1(u8" está corrompido ou não é do tipo esperado.").str(),
                      qnd::IDCANCEL);
         },
         false, 105},
        {"another magic, taken as the last volume", kMembros, 0,
         [&](Ambiente& a, std::vector<Bytes>& v) {
             // Answering OK to the same prompt lets the read go on, and the whole set is still
             // restored with status 0.
             v[0][1] = 'X';
             return numa_pasta(a, v);
         },
         [](ScriptedResponder& s, const std::string&) { s.expect_containing("tipo esperado", qnd::IDOK); }, false, 0},
        {"the next volume refused", kMembros, 15'000,
         [](Ambiente& a, std::vector<Bytes>& v) {
             const fs::path p = a.pasta("origem") / "ANTIGO.DAT";
             gravar_arquivo(p, v[0]);
             return p.string();
         },
         [](ScriptedResponder& s, const std::string& o) {
             // The source is on a plain folder rather than a diskette, so the reader asks for
             // volume 2 to be copied there. Cancelling gives 105.
             s.expect(copie(2, fs::path(o).parent_path().string()), qnd::IDCANCEL);
         },
         false, 105},
        {"a volume out of order asked for again", kMembros, 15'000,
         [](Ambiente& a, std::vector<Bytes>& v) {
             const fs::path p = a.pasta("origem") / "ANTIGO.DAT";
             gravar_arquivo(p, v[0]);
             return p.string();
         },
         [](ScriptedResponder& s, const std::string& o) {
             const std::string pasta = fs::path(o).parent_path().string();
             // por(i) overwrites the source with the 0-based volume i of a set generated the same
             // way, which relies on the generator giving identical bytes each time. The trace:
             // asked for 2, given volume 3, asked for 2 again; given volume 2, then asked for 3
             // and given volume 3. That ends with status 0.
             const auto por = [o](int i) {
                 return [o, i] {
                     gravar_arquivo(o, gerar_conjunto_legado(kMembros, {{}, {}, 15'000})[static_cast<std::size_t>(i)]);
                 };
             };
             s.expect(copie(2, pasta), qnd::IDOK, por(2))
                 .expect(copie(2, pasta), qnd::IDOK, por(1))
                 .expect(copie(3, pasta), qnd::IDOK, por(2));
         },
         false, 0},
        {"a set that ends inside a member", kMembros, 15'000,
         [&](Ambiente& a, std::vector<Bytes>& v) {
             v[0][18] = 0;   // volume 1 says it is the last
             return numa_pasta(a, v);
         },
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, false, 3},
        {"a member path that climbs out", {{"..\\FORA.TXT", text_bytes(100, 3)}}, 0, numa_pasta,
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, true, 3},
        {"an absolute member path", {{"\\RAIZ.TXT", text_bytes(100, 3)}}, 0, numa_pasta,
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, true, 3},
        {"a member named ..", {{"..", text_bytes(100, 3)}}, 0, numa_pasta,
         [](ScriptedResponder& s, const std::string& o) { s.expect(legado_corrompido(o)); }, false, 3},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ambiente amb;
        // These fields are, in order, prefix, key and per-volume limit, so {{}, {}, n} means no
        // prefix, no key and volumes of n bytes (0 for one volume).
        std::vector<Bytes> volumes = gerar_conjunto_legado(c.membros, {{}, {}, c.por_volume});
        const std::string origem = c.preparar(amb, volumes);
        // This is set per case, because two path cases need folders kept to reach the path check.
        // It is reset right after the call.
        LEGADO::PreservaDiretorio(c.preserva ? 1 : 0);
        {
            ScriptedResponder script;
            // For absolute paths the expected messages use the lexically normalized form, so the
            // script is built from that form.
            c.roteiro(script, fs::path(origem).is_absolute() ? fs::path(origem).lexically_normal().string() : origem);
            EXPECT_EQ(descomprimir(origem, (amb.raiz / "destino").string()), c.esperado);
        }
        LEGADO::PreservaDiretorio(0);
        if (c.esperado == 0) confere(amb.raiz / "destino", c.membros);
        // These are checked in every case, not only the path ones, so no member may land beside
        // the root or at the filesystem root.
        EXPECT_FALSE(fs::exists(amb.raiz / "FORA.TXT"));
        EXPECT_FALSE(fs::exists("/RAIZ.TXT"));
    }
}

// Sets that lost members or lie about them: never done, and what the
// reader leaves is the members restored whole before the damage and nothing
// outside the destination.
TEST(DescomprimirLegado, ASetThatLostMembersIsNeverDone) {
    struct Caso {
        const char* nome;
        std::vector<MembroLegado> membros;
        std::function<void(Bytes&, const VolumeLido&)> estragar;
        bool preserva;
        int esperado;
    };
    // An entry starts 47 bytes before its data. Its size field is then at +35 (1 + 32 + 2) and its
    // end offset at +43 (35 + 4 + 4).
    const auto entrada = [](const EntradaLida& e) { return e.inicio_dados - 47; };
    const auto nada = [](Bytes&, const VolumeLido&) {};
    const std::vector<MembroLegado> dois_iguais = {{"A.TXT", text_bytes(3'000, 4)}, {"A.TXT", text_bytes(2'000, 5)}};
    const std::vector<MembroLegado> em_pastas = {{"SUB1\\A.TXT", text_bytes(3'000, 4)}, {"SUB2\\A.TXT", text_bytes(2'000, 5)}};
    const std::vector<Caso> casos = {
        {"cut to its header", kMembros, [](Bytes& b, const VolumeLido&) { b.resize(27); }, false, 3},
        {"cut after the first member", kMembros, [](Bytes& b, const VolumeLido& v) { b.resize(v.entradas[0].fim); }, false,
         3},
        {"an end offset of 0xFFFFFFF0", kMembros,
         [&](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[0]) + 43, 0xFFFFFFF0u, 4); }, false, 3},
        {"a member shorter than its entry", kMembros,
         [&](Bytes& b, const VolumeLido& v) { por_campo(b, entrada(v.entradas[1]) + 35, v.entradas[1].tamanho + 1, 4); },
         false, 3},
        {"two members of one name", dois_iguais, nada, false, 3},
        {"one name once the folders are cut off", em_pastas, nada, false, 3},
        {"the same name in two folders kept", em_pastas, nada, true, 0},
        {"one file through either separator",
         {{"SUB\\A.TXT", text_bytes(3'000, 4)}, {"SUB/A.TXT", text_bytes(2'000, 5)}}, nada, true, 3},
        {"dots inside a name", {{"A..B.TXT", text_bytes(1'000, 6)}}, nada, false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ambiente amb;
        Bytes volume = gerar_conjunto_legado(c.membros, {})[0];
        // The undamaged volume is parsed first, so each damage can use the real entry offsets of
        // this set.
        c.estragar(volume, ler_volume(volume, 0, false));
        const fs::path origem = amb.pasta("origem") / "ANTIGO.DAT";
        gravar_arquivo(origem, volume);
        const fs::path destino = amb.pasta("destino");
        // This snapshot covers everything under the root outside the destination. It is compared
        // again at the end to prove the failed read wrote nowhere else.
        const auto antes = retrato(amb.raiz, destino);
        LEGADO::PreservaDiretorio(c.preserva ? 1 : 0);
        {
            ScriptedResponder script;
            // Only damage cases (status 3) expect the corruption prompt; the success cases run
            // with an empty script.
            if (c.esperado == 3) script.expect(legado_corrompido(origem.string()));
            EXPECT_EQ(descomprimir(origem.string(), destino.string()), c.esperado);
        }
        LEGADO::PreservaDiretorio(0);
        // Whatever is in the destination is a member, whole.
        for (auto it = fs::recursive_directory_iterator(destino); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            const Bytes agora = ler_arquivo(it->path());
            const bool inteiro = std::any_of(c.membros.begin(), c.membros.end(), [&](const MembroLegado& m) {
                return agora == m.conteudo;
            });
            EXPECT_TRUE(inteiro) << it->path() << " is no whole member";
        }
        // Kept folders put the files under SUB1 and SUB2, so confere's flat name list cannot be
        // used and the paths are checked directly.
        if (c.esperado == 0 && c.preserva) {
            EXPECT_TRUE(ler_arquivo(destino / "SUB1" / "A.TXT") == c.membros[0].conteudo);
            EXPECT_TRUE(ler_arquivo(destino / "SUB2" / "A.TXT") == c.membros[1].conteudo);
        } else if (c.esperado == 0) {
            confere(destino, c.membros);
        }
        EXPECT_EQ(retrato(amb.raiz, destino), antes) << "something outside the destination changed";
    }
}

TEST(DescomprimirLegado, AnAbsentDestinationDriveIsReported) {
    Ambiente amb;
    const fs::path origem = amb.pasta("origem") / "ANTIGO.DAT";
    gravar_arquivo(origem, gerar_conjunto_legado(kMembros, {})[0]);
    amb.volume("D:", {amb.pasta("fixo"), "fixed", 0, false});
    amb.volume("B:", {amb.pasta("disco"), "diskette", 0, false});
    {
        ScriptedResponder script;
        script.expect(qnd::latin1(u8"Não foi possível encontrar unidade D:.").str());
        // An absent fixed drive is reported once and gives status 3, with no chance to retry.
        EXPECT_EQ(descomprimir(origem.string(), "D:\\"), 3);
    }
    {
        ScriptedResponder script;
        // For a diskette drive the reader asks for a disk instead. Marking it present in the OK
        // handler lets the same call go on and succeed.
        script.expect(qnd::latin1(u8"Por favor, verifique se existe disco na unidade B:.").str(), qnd::IDOK, [&] {
            amb.volume("B:").presente = true;
            amb.regravar_volumes();
        });
        EXPECT_EQ(descomprimir(origem.string(), "B:"), 0);
    }
    // Writing to bare "B:" puts the members at the root of the diskette's folder.
    confere(amb.raiz / "disco", kMembros);
}

TEST(LegadoFuncoes, CrcOfAFileAndTheMultiVolumeTest) {
    Ambiente amb;
    const Bytes dados = text_bytes(3'000, 4);
    gravar_arquivo(amb.raiz / "ARQ.TXT", dados);
    std::string caminho = (amb.raiz / "ARQ.TXT").string();
    EXPECT_EQ(LEGADO::CalculaCRC(caminho.data()), crc32_de(dados));
    std::string nada = (amb.raiz / "NADA.TXT").string();
    {
        ScriptedResponder script;
        script.expect(qnd::latin1(u8"Não foi possível abrir arquivo ").str() + nada +
                      qnd::latin1(u8" para leitura.").str());
        // A file that cannot be opened shows the open prompt and gives a CRC of 0.
        EXPECT_EQ(LEGADO::CalculaCRC(nada.data()), 0u);
    }
    LEGADO::SetaCRC(1234.0);   // kept by the reader; reading starts its own CRC
    // This switch stays set through the ordinary read below and is cleared at the end of the test.
    LEGADO::RequerDiscoVazio(1);

    OpcoesLegado varios;
    varios.por_volume = 15'000;
    const std::vector<Bytes> tres = gerar_conjunto_legado(kMembros, varios);
    OpcoesLegado com_registro;
    com_registro.prefixo = registro_kmro98();
    struct Caso {
        const char* nome;
        Bytes volume;
        int esperado;
    };
    const Caso casos[] = {
        {"one volume", gerar_conjunto_legado(kMembros, {})[0], 1},
        {"the first of three", tres[0], 0},
        {"the last of three", tres[2], 0},
        {"a header record first: its bytes are read as the header", gerar_conjunto_legado(kMembros, com_registro)[0], 0},
        {"too short", Bytes(26, 0), 0},
    };
    for (const Caso& c : casos) {
        gravar_arquivo(amb.raiz / "V.DAT", c.volume);
        std::string v = (amb.raiz / "V.DAT").string();
        EXPECT_EQ(LEGADO::EhMultiVolume(v.data()), c.esperado) << c.nome;
    }
    // A missing file also gives 0, and no ResponderScript is live at this point.
    EXPECT_EQ(LEGADO::EhMultiVolume(nada.data()), 0);
    // With the switches set, an ordinary read still works.
    gravar_arquivo(amb.pasta("origem") / "ANTIGO.DAT", gerar_conjunto_legado(kMembros, {})[0]);
    ScriptedResponder script;
    EXPECT_EQ(descomprimir((amb.raiz / "origem" / "ANTIGO.DAT").string(), (amb.raiz / "destino").string()), 0);
    LEGADO::RequerDiscoVazio(0);
}

TEST(DescomprimirKmro, HandsOlderSetsToTheirReader) {
    struct Caso {
        const char* nome;
        Bytes prefixo;
    };
    const Caso casos[] = {{"the volume header first", {}},
                          {"a KMRO98 record", registro_kmro98()},
                          {"a KMRO2000 record", registro_kmro2000()}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ambiente amb;
        OpcoesLegado o;
        o.prefixo = c.prefixo;
        o.chave = kChave;   // the KMRO reader hands them over with the key applied
        const fs::path origem = amb.pasta("origem") / "12345678.DEC";
        gravar_arquivo(origem, gerar_conjunto_legado(kMembros, o)[0]);
        ScriptedResponder script;
        // The KMRO reader reports success as 1, where DescomprimirLegado uses 0.
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(origem.string(), (amb.raiz / "destino").string()), 1);
        confere(amb.raiz / "destino", kMembros);
    }
    // A failing old set gives 0, a cancelled one 2.
    Ambiente amb;
    // This is an aggregate in field order, so it means a KMRO98 record, keyed, in volumes of
    // 15'000 bytes.
    std::vector<Bytes> volumes = gerar_conjunto_legado(kMembros, {registro_kmro98(), kChave, 15'000});
    const fs::path origem = amb.pasta("origem") / "12345678.DEC";
    Bytes cortado = volumes[0];
    // Cutting to 300 bytes ends the first volume inside its data, which the old reader reports as
    // damage and the KMRO reader turns into 0.
    cortado.resize(300);
    gravar_arquivo(origem, cortado);
    {
        ScriptedResponder script;
        script.expect(legado_corrompido(origem.string()));
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(origem.string(), (amb.raiz / "destino").string()), 0);
    }
    // This is the whole first volume with no second one beside it, so the reader asks for volume
    // 2. Cancelling that maps to 2.
    gravar_arquivo(origem, volumes[0]);
    {
        ScriptedResponder script;
        script.expect(copie(2, origem.parent_path().string()), qnd::IDCANCEL);
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(origem.string(), (amb.raiz / "destino").string()), 2);
    }
}

}  // namespace
