// KMRO sets through the library's exports: a declaration and its receipt
// file packed behind the declaration's header record, the control fields
// of volume 1, each form of record, volumes on diskettes that must be
// empty, the caller's record, the receipt alone, and the check that the
// validator library calls.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/compressor/tests/ambiente.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/unique_fd.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cstdio>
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

// The receipt text. Without its NR_DECLAR key a pack refuses the set, as the refusal table shows.
constexpr char kRecibo[] = "[Declarante]\r\nNR_DECLAR=0123456789\r\n";

// Overwrites in place, so the string keeps its length as long as em plus v's size fits within it.
void por(std::string& s, std::size_t em, std::string_view v) { s.replace(em, v.size(), v); }

// A header record of a form: the marker, the year after it, its own bytes
// at 99 and 100, CR LF at its end.
std::string registro_kmro(std::string_view marca, std::size_t tamanho, std::string_view ano) {
    // The year follows the marker directly: "KMRO    2008" takes 0 to 11 and "2008" takes 12 to
    // 15, while "KMRO9" with "98" gives "KMRO998".
    std::string r(tamanho, ' ');
    por(r, 0, marca);
    por(r, marca.size(), ano);
    por(r, 99, "AB");
    por(r, tamanho - 2, "\r\n");
    return r;
}

// The 2008 form as a declaration program writes it, for type 1880.
std::string registro_2008() {
    // These fields are laid over the form's blanks. The compressor rewrites the zeros at 101 and
    // 357, which the tests check against the CRC text and the volume count.
    std::string r = registro_kmro("KMRO    2008", 376, "2008");
    por(r, 16, "1880");
    por(r, 20, "0");
    por(r, 21, "12345678000195");
    por(r, 35, "2");
    por(r, 36, "100");
    por(r, 39, "EMPRESA DE TESTE LTDA");
    por(r, 101, "0000000000");
    por(r, 111, "1");
    por(r, 112, "12345678901");
    por(r, 123, "0");
    por(r, 357, "0000");
    por(r, 361, "000");
    return r;
}

std::string texto_crc(std::uint32_t crc) {
    char t[11];
    // Ten zero-padded decimal digits fit any 32-bit value, and the NUL takes the eleventh byte.
    std::snprintf(t, sizeof t, "%010u", crc);
    return t;
}

std::string trecho(const Bytes& b, std::size_t de, std::size_t n) {
    // No bounds check; callers keep de + n within b.
    return std::string(b.begin() + static_cast<long>(de), b.begin() + static_cast<long>(de + n));
}

Bytes juntar(const std::string& a, const Bytes& b) {
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Used with 376 to leave out the 2008 record, over which the declaration's CRC is not taken.
Bytes desde(const Bytes& b, std::size_t de) { return Bytes(b.begin() + static_cast<long>(de), b.end()); }

// A receipt file and a declaration in a folder of the test.
struct Kmro {
    Ambiente amb;
    fs::path origem;
    fs::path recibo;
    fs::path declaracao;
    Bytes conteudo;

    // An empty record makes the declaration just `corpo`, as in the tests that give the compressor
    // a record of their own.
    explicit Kmro(const std::string& registro, const Bytes& corpo = text_bytes(40'000, 1),
                  const std::string& nome = "12345678.DEC")
        : origem(amb.pasta("origem")), recibo(origem / "RECIBO.INI"), declaracao(origem / nome),
          conteudo(juntar(registro, corpo)) {
        gravar_arquivo(recibo, std::string(kRecibo));
        gravar_arquivo(declaracao, conteudo);
    }
    // The receipt must be listed before the declaration; listing them the other way is refused
    // with kNenhumKmro.
    void listar() const {
        ASSERT_EQ(Nostrel::a().adicionar(recibo.string()), 1);
        ASSERT_EQ(Nostrel::a().adicionar(declaracao.string()), 1);
    }
};

// The control CRC: the upper-cased name of volume 1 and record bytes 0-363.
std::string controle(const std::string& nome, const Bytes& registro) {
    std::string entrada = nome;
    // For "12345678.DEC" the CRC is taken over 12 name bytes plus record bytes 0 to 363, 376 bytes
    // in all. The result lands at 364 to 373, just past its own input.
    entrada.append(registro.begin(), registro.begin() + 364);
    return texto_crc(crc32_de(reinterpret_cast<const unsigned char*>(entrada.data()), entrada.size()));
}

TEST(ComprimirKmro, OneVolumeCarriesTheRecordWithTheSetsControlFields) {
    Kmro k(registro_2008());
    k.listar();
    const fs::path saida = k.amb.raiz / "saida";
    std::string destino = (saida / "12345678.DEC").string();
    // A copy kept so the test can see whether the pack rewrote the name it was handed.
    const std::string dado = destino;
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
    }
    EXPECT_EQ(destino, dado);
    EXPECT_EQ(nomes_em(saida), std::vector<std::string>{"12345678.DEC"});
    // The CRC of the declaration's bytes after its 376-byte record.
    const std::uint32_t hash = crc32_de(desde(k.conteudo, 376));
    EXPECT_EQ(Nostrel::a().ObtemCRCDeclaracao(), hash) << "the declaration's CRC leaves its header record out";
    EXPECT_EQ(Nostrel::a().ObtemQtdVolumes(), 1);

    const VolumeLido v = ler_volume(saida / "12345678.DEC", 376, true);
    const Bytes& r = v.registro;
    EXPECT_EQ(trecho(r, 0, 99), trecho(k.conteudo, 0, 99));
    EXPECT_EQ(trecho(r, 99, 2), "AB") << "the declaration's own bytes, in volume 1";
    // The compressor writes the declaration's CRC text over the record's zeros at 101.
    EXPECT_EQ(trecho(r, 101, 10), texto_crc(hash));
    EXPECT_EQ(r[123], '0') << "the only volume";
    EXPECT_EQ(trecho(r, 111, 12), trecho(k.conteudo, 111, 12));
    // "0001" is the count of volumes, written over the record's "0000".
    EXPECT_EQ(trecho(r, 357, 4), "0001");
    EXPECT_EQ(trecho(r, 361, 3), "000");
    EXPECT_EQ(trecho(r, 364, 10), controle("12345678.DEC", r));
    EXPECT_EQ(trecho(r, 374, 2), "\r\n");
    EXPECT_EQ(v.numero, 1);
    EXPECT_EQ(v.continua, 0u);
    // The total counts the declaration with its record, plus the receipt.
    EXPECT_EQ(v.total, k.conteudo.size() + std::string(kRecibo).size());

    // Members are rebuilt from the volumes in order; here there is one volume.
    const std::vector<MembroLido> ms = membros({v});
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].nome, "RECIBO.INI");
    // The receipt's CRC is of the bytes as listed, before the pack rewrote the file.
    EXPECT_EQ(ms[0].crc, crc32_de(Bytes(kRecibo, kRecibo + std::string(kRecibo).size())));
    EXPECT_EQ(ms[1].nome, "DECLAR.TXT");
    // The CRC leaves the record out, although the packed content includes it.
    EXPECT_EQ(ms[1].crc, hash);
    EXPECT_TRUE(ms[0].conteudo == Bytes(kRecibo, kRecibo + std::string(kRecibo).size()));
    EXPECT_TRUE(ms[1].conteudo == k.conteudo);

    // The receipt file learns the set's volumes and hash.
    const std::string recibo = [&] {
        // This reads the listed receipt in origem, which the pack has rewritten.
        const Bytes b = ler_arquivo(k.recibo);
        return std::string(b.begin(), b.end());
    }();
    EXPECT_NE(recibo.find("NR_DECLAR=0123456789"), std::string::npos);
    EXPECT_NE(recibo.find("[Declaracao]\r\nVolumes=1\r\nHASH_DECL=" + texto_crc(hash) + "\r\n"), std::string::npos) << recibo;

    // And back.
    const fs::path volta = k.amb.raiz / "volta";
    {
        ScriptedResponder script;
        // Unpacking a set leaves ObtemCRCDeclaracao with the set's CRC.
        ASSERT_EQ(Nostrel::a().descomprimir_kmro((saida / "12345678.DEC").string(), volta.string()), 1);
    }
    EXPECT_TRUE(ler_arquivo(volta / "DECLAR.TXT") == k.conteudo);
    EXPECT_EQ(std::string(kRecibo), [&] {
        const Bytes b = ler_arquivo(volta / "RECIBO.INI");
        return std::string(b.begin(), b.end());
    }());
    EXPECT_EQ(Nostrel::a().ObtemCRCDeclaracao(), hash);
}

TEST(ComprimirKmro, EachFormOfRecordGivesItsLayout) {
    struct Caso {
        const char* marca;
        std::size_t tamanho;
        const char* ano;
        bool novos;
        // Position of the status character in the record; the pack sets it to '0' for a set of one
        // volume.
        std::size_t coluna;       // of the status character, 0: none
        bool guarda;              // 99 and 100 blanked in later volumes, restored in volume 1
        bool legivel;             // read back by this reader (not the older sets' one)
    };
    const Caso casos[] = {
        {"KMRO9", 217, "98", false, 0, false, false},
        {"KMRO2000", 221, "2000", false, 138, false, false},
        {"KMRO2001", 223, "2001", false, 138, false, true},
        {"KMRO    2002", 250, "2002", false, 124, false, true},
        {"KMRO    2003", 250, "2003", true, 124, true, true},
        {"KMRO    2005", 250, "2005", true, 123, true, true},
        {"KMRO    2007", 376, "2007", true, 123, true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.marca);
        const std::string registro = registro_kmro(c.marca, c.tamanho, c.ano);
        Kmro k(registro);
        k.listar();
        std::string destino = (k.amb.raiz / "saida" / "12345678.DEC").string();
        {
            ScriptedResponder script;
            ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
        }
        // The parser is told the record's length and whether the form is one of the newer ones.
        const VolumeLido v = ler_volume(destino, c.tamanho, c.novos);
        EXPECT_EQ(v.marca[0], 6);
        Bytes esperado(registro.begin(), registro.end());
        if (c.coluna != 0) esperado[c.coluna] = '0';
        // The compressor's own fields are copied from the volume into the expectation, so the
        // comparison checks that everything else is the caller's record.
        if (c.tamanho == 376) {
            // Only the 376-byte form has the control fields.
            EXPECT_EQ(trecho(v.registro, 357, 4), "0001");
            EXPECT_EQ(trecho(v.registro, 364, 10), controle("12345678.DEC", v.registro));
            std::copy(v.registro.begin() + 101, v.registro.begin() + 111, esperado.begin() + 101);
            std::copy(v.registro.begin() + 357, v.registro.begin() + 374, esperado.begin() + 357);
        }
        EXPECT_EQ(trecho(v.registro, 0, c.tamanho), trecho(esperado, 0, c.tamanho));
        const std::vector<MembroLido> ms = membros({v});
        ASSERT_EQ(ms.size(), 2u);
        EXPECT_TRUE(ms[1].conteudo == k.conteudo);
        // For every form the expected CRC skips the first 376 bytes of the declaration, whatever
        // the record's length.
        EXPECT_EQ(ms[1].crc, crc32_de(desde(k.conteudo, 376)));
        // Forms read only by the older sets' reader are packed and parsed here, but not unpacked.
        if (!c.legivel) continue;
        ScriptedResponder script;
        const fs::path volta = k.amb.raiz / "volta";
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(destino, volta.string()), 1);
        EXPECT_TRUE(ler_arquivo(volta / "DECLAR.TXT") == k.conteudo);
    }
}

TEST(ComprimirKmro, WhatIsNotADeclarationAndItsReceiptIsRefusedBeforeAnyVolume) {
    struct Caso {
        const char* nome;
        std::function<void(Kmro&)> preparar;
        std::string aviso;
    };
    const std::string registro = registro_2008();
    const std::vector<Caso> casos = {
        {"an empty list", [](Kmro&) {}, kNenhumArquivo},
        {"the declaration first",
         [](Kmro& k) {
             // Both files are listed, but in the wrong order.
             Nostrel::a().adicionar(k.declaracao.string());
             Nostrel::a().adicionar(k.recibo.string());
         },
         kNenhumKmro},
        {"a receipt without the declaration's number",
         [](Kmro& k) {
             gravar_arquivo(k.recibo, std::string("[Declarante]\r\nOUTRO=1\r\n"));
             k.listar();
         },
         kNaoEncontradoOuCorrompido},
        {"no declaration file",
         [](Kmro& k) {
             fs::remove(k.declaracao);
             k.listar();
         },
         kNaoEncontradoOuCorrompido},
        {"only the receipt", [](Kmro& k) { Nostrel::a().adicionar(k.recibo.string()); }, kNaoEncontradoOuCorrompido},
        {"a third file",
         [](Kmro& k) {
             k.listar();
             gravar_arquivo(k.origem / "OUTRO.TXT", std::string("x"));
             Nostrel::a().adicionar((k.origem / "OUTRO.TXT").string());
         },
         kNaoEncontradoOuCorrompido},
        {"the 2006 form",
         [&](Kmro& k) {
             // The 2006 form has the 2008 form's length, yet the pack refuses it.
             gravar_arquivo(k.declaracao, juntar(registro_kmro("KMRO    2006", 376, "2006"), text_bytes(1'000, 2)));
             k.listar();
         },
         kNaoEncontradoOuCorrompido},
        {"a 2008 form shorter than its record",
         [&](Kmro& k) {
             // A 2008 form cut to 300 bytes, shorter than its 376-byte record.
             gravar_arquivo(k.declaracao, registro.substr(0, 300));
             k.listar();
         },
         kNaoEncontradoOuCorrompido},
        {"a 2003 form of fewer than 250 bytes",
         [&](Kmro& k) {
             gravar_arquivo(k.declaracao, registro_kmro("KMRO    2003", 250, "2003").substr(0, 249));
             k.listar();
         },
         kNaoEncontradoOuCorrompido},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Kmro k(registro);
        c.preparar(k);
        std::string destino = (k.amb.raiz / "saida" / "12345678.DEC").string();
        ScriptedResponder script;
        script.expect(c.aviso);
        // No row may produce even a partial volume.
        EXPECT_EQ(Nostrel::a().comprimir_kmro(destino), 0);
        EXPECT_TRUE(nomes_em(k.amb.raiz / "saida").empty());
    }
    // A CD-ROM takes no set.
    Kmro k(registro);
    // E: is mapped onto a test folder marked as a CD-ROM drive; the pack is refused there with its
    // own message.
    k.amb.volume("E:", {k.amb.pasta("cd"), "cdrom"});
    k.listar();
    std::string destino = "E:\\12345678.DEC";
    ScriptedResponder script;
    script.expect(qnd::latin1(u8"Não é possível gravar em unidades de CD-ROM.").str());
    EXPECT_EQ(Nostrel::a().comprimir_kmro(destino), 0);
}

// Diskettes for a KMRO set: each must be empty.
struct DisquetesKmro {
    Kmro k;
    std::vector<fs::path> discos;

    // 150,000 random bytes against a diskette of 132,768 bytes; the tests below expect two
    // volumes. The third folder serves as a wrong diskette.
    DisquetesKmro() : k(registro_2008(), random_bytes(150'000, 31)) {
        for (int i = 1; i <= 3; ++i) discos.push_back(k.amb.pasta("disco" + std::to_string(i)));
        // Only A: is mapped, to the first folder; inserir swaps other folders in.
        k.amb.volume("A:", {discos[0], "diskette", 132'768});
    }
    std::function<void()> inserir(int i) {
        // The returned callback puts diskette i, counting from 1, into A: when a prompt runs it.
        return [this, i] { k.amb.trocar_disquete("A:", discos[static_cast<std::size_t>(i - 1)]); };
    }
};

// What a pack stopped halfway leaves on the diskette (its write probe, its
// volume under a temporary name) is taken away by the next pack, so the
// diskette is empty again; a user's file that only looks alike, or a probe
// another pack still holds, is not.
TEST(ComprimirKmro, WhatAStoppedPackLeftDoesNotMakeADisketteLookUsed) {
    const std::string sonda = "sonda de gravacao do compressor\r\n";
    struct Caso {
        const char* nome;
        std::map<std::string, std::string> no_disco;
        bool viva;   // the first file is held by a live writer's lock
        int esperado;
    };
    // The first and third rows hold the same probe text and differ only in the name: six
    // characters after "teste" in the first, two in the third.
    const std::vector<Caso> casos = {
        {"an abandoned probe and half a volume", {{"testeAB12CD", sonda}, {".12345678.DEC.tmp-99-123", "half"}}, false, 1},
        {"a user's file of the probe's name", {{"testeXYZ123", "notas"}}, false, 2},
        {"a probe that is not the compressor's size", {{"teste12", sonda}}, false, 2},
        {"a probe another pack holds", {{"testeQRS456", sonda}}, true, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Kmro k(registro_2008());
        const fs::path disco = k.amb.pasta("disco");
        k.amb.volume("A:", {disco, "diskette", 1'457'664});
        for (const auto& [nome, conteudo] : c.no_disco) gravar_arquivo(disco / nome, conteudo);
        qnd::UniqueFd viva;
        if (c.viva) {
            // The test keeps an exclusive lock on the first file through the pack, as a pack still
            // running would.
            viva.reset(::open((disco / c.no_disco.begin()->first).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(viva.get(), LOCK_EX | LOCK_NB), 0);
        }
        k.listar();
        std::string destino = "A:\\12345678.DEC";
        {
            ScriptedResponder script;
            // A diskette judged used brings kNaoVazio; answering with cancel makes the pack return
            // 2.
            if (c.esperado == 2) script.expect(kNaoVazio, qnd::IDCANCEL);
            EXPECT_EQ(Nostrel::a().comprimir_kmro(destino), c.esperado);
        }
        if (c.esperado == 1) {
            // Both leftovers are gone and only the set remains.
            EXPECT_EQ(nomes_em(disco), std::vector<std::string>{"12345678.DEC"});
        } else {
            for (const auto& [nome, conteudo] : c.no_disco) {
                // A file that is not a leftover keeps its bytes when the pack is cancelled.
                EXPECT_TRUE(ler_arquivo(disco / nome) == Bytes(conteudo.begin(), conteudo.end())) << nome;
            }
        }
    }
}

TEST(ComprimirKmro, SeveralVolumesOnEmptyDiskettesWithTheirOwnNames) {
    DisquetesKmro d;
    // The leftover file makes the second diskette non-empty when it is inserted.
    gravar_arquivo(d.discos[1] / "LIXO.TXT", std::string("x"));
    d.k.listar();
    std::string destino = "A:\\12345678.DEC";
    {
        ScriptedResponder script;
        // Diskette 2 is inserted and found used; the file is removed and OK is answered, and the
        // prompt for 2 comes again. Last, diskette 1 is asked back.
        script.expect(insira(2), qnd::IDOK, d.inserir(2))
            .expect(kNaoVazio, qnd::IDOK, [&] { fs::remove(d.discos[1] / "LIXO.TXT"); })
            .expect(insira(2))
            .expect(insira(1), qnd::IDOK, d.inserir(1));
        ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
    }
    EXPECT_EQ(destino, "A:\\12345678.DEC") << "the name of volume 1 is longer than the text given";
    EXPECT_EQ(Nostrel::a().ObtemQtdVolumes(), 2);
    ASSERT_EQ(nomes_em(d.discos[0]), std::vector<std::string>{"12345678-V01.DEC"});
    ASSERT_EQ(nomes_em(d.discos[1]), std::vector<std::string>{"12345678-V02.DEC"});

    const VolumeLido v1 = ler_volume(d.discos[0] / "12345678-V01.DEC", 376, true);
    const VolumeLido v2 = ler_volume(d.discos[1] / "12345678-V02.DEC", 376, true);
    // The status byte at 123 is '1' on the first of several volumes, '2' on later ones and '0' on
    // a lone volume.
    EXPECT_EQ(v1.registro[123], '1') << "the first of several";
    EXPECT_EQ(trecho(v1.registro, 357, 4), "0002");
    // The control CRC is taken over the volume's own name.
    EXPECT_EQ(trecho(v1.registro, 364, 10), controle("12345678-V01.DEC", v1.registro));
    EXPECT_EQ(trecho(v1.registro, 99, 2), "AB");
    EXPECT_EQ(v2.registro[123], '2') << "a later volume";
    // Only volume 1 keeps the declaration's bytes at 99 and 100.
    EXPECT_EQ(trecho(v2.registro, 99, 2), "  ");
    EXPECT_EQ(v1.continua, 1u);
    EXPECT_EQ(v2.numero, 2);
    EXPECT_EQ(v2.continua, 0u);
    const std::vector<MembroLido> ms = membros({v1, v2});
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms[1].conteudo == d.k.conteudo);

    // Read back from volume 1's name: volume 2 is asked for by its own.
    const fs::path volta = d.k.amb.raiz / "volta";
    {
        ScriptedResponder script;
        // The first answer inserts the third, empty diskette, so volume 2 is asked for again
        // before the right one goes in.
        script.expect(insira(2), qnd::IDOK, d.inserir(3))
            .expect(insira(2), qnd::IDOK, d.inserir(2));
        ASSERT_EQ(Nostrel::a().descomprimir_kmro("A:/12345678-V01.DEC", volta.string()), 1);
    }
    EXPECT_TRUE(ler_arquivo(volta / "DECLAR.TXT") == d.k.conteudo);

    // The check of a set on diskettes asks for volume 1 back at its end; a
    // cancel on the way is 8 and "5016".
    d.inserir(1)();
    const fs::path trabalho = d.k.amb.pasta("trabalho");
    std::string origem = "A:/12345678-V01.DEC";
    std::string alvo = (trabalho / "12345678.LMP").string();
    char crc[11] = {}, area[16] = {}, codigo[256] = {};
    {
        ScriptedResponder script;
        script.expect(insira(2), qnd::IDOK, d.inserir(2)).expect(insira(1), qnd::IDOK, d.inserir(1));
        // A successful check gives 0, its code "0", and the declaration in the target file.
        EXPECT_EQ(Nostrel::a().Validacao(origem.data(), alvo.data(), 0, crc, area, codigo, 0), 0);
    }
    EXPECT_STREQ(codigo, "0");
    EXPECT_TRUE(ler_arquivo(trabalho / "12345678.LMP") == d.k.conteudo);
    {
        ScriptedResponder script;
        script.expect(insira(2), qnd::IDCANCEL);
        EXPECT_EQ(Nostrel::a().Validacao(origem.data(), alvo.data(), 0, crc, area, codigo, 0), 8);
    }
    EXPECT_STREQ(codigo, "5016");
}

TEST(ComprimirKmro, AVolumeNameThatFitsIsHandedBack) {
    DisquetesKmro d;
    d.k.listar();
    // The given name already has a volume suffix of the same length as "-V01".
    std::string destino = "A:\\12345678-V07.DEC";
    {
        ScriptedResponder script;
        script.expect(insira(2), qnd::IDOK, d.inserir(2)).expect(insira(1), qnd::IDOK, d.inserir(1));
        ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
    }
    // A name of the right length is handed back rewritten as volume 1's name.
    EXPECT_EQ(destino, "A:\\12345678-V01.DEC");
    EXPECT_EQ(nomes_em(d.discos[1]), std::vector<std::string>{"12345678-V02.DEC"});
}

TEST(ComprimirKmro, TheCallersRecordGoesInFrontAndEveryByteCounts) {
    const std::string registro = registro_2008();
    const Bytes corpo = text_bytes(30'000, 4);
    // With no record, the listed file is only the body.
    Kmro k("", corpo, "CORPO.TXT");
    k.listar();
    const fs::path saida = k.amb.pasta("saida");
    std::string destino = (saida / "KMRO-2008-12345678.DEC").string();
    {
        ScriptedResponder script;
        // The caller's record is put in front of the listed file inside the set.
        ASSERT_EQ(Nostrel::a().comprimir_kmro(destino, &registro), 1);
    }
    std::string frente = registro;
    // The expected declaration holds the record with a blank at 99 and a NUL at 100, while the
    // volume's record keeps AB there.
    frente[99] = ' ';
    frente[100] = '\0';
    const Bytes declaracao = juntar(frente, corpo);
    const VolumeLido v = ler_volume(destino, 376, true);
    EXPECT_EQ(trecho(v.registro, 99, 2), "AB");
    EXPECT_EQ(trecho(v.registro, 364, 10), controle("KMRO-2008-12345678.DEC", v.registro));
    const std::vector<MembroLido> ms = membros({v});
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms[1].conteudo == declaracao);
    // Here the CRC covers the whole declaration, record included.
    EXPECT_EQ(ms[1].crc, crc32_de(declaracao));
    EXPECT_TRUE(ler_arquivo(k.declaracao) == corpo) << "the caller's file is left alone";

    // Such a set reads back even where the declaration's CRC is enforced...
    const fs::path volta = k.amb.raiz / "volta";
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().descomprimir_kmro(destino, volta.string()), 1);
    }
    EXPECT_TRUE(ler_arquivo(volta / "DECLAR.TXT") == declaracao);
    EXPECT_EQ(Nostrel::a().ObtemCRCDeclaracao(), crc32_de(declaracao));

    // ... where a wrong one is refused, and only there.
    Bytes b = ler_arquivo(destino);
    // The entry's CRC field, 43 bytes into the entry.
    const std::size_t crc_em = v.entradas[1].inicio_dados - 55 + 43;
    // Flipping one bit leaves the stream intact but makes the entry's CRC wrong.
    b[crc_em] ^= 1;
    gravar_arquivo(destino, b);
    {
        ScriptedResponder script;
        script.expect(kCorrompido);
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(destino, volta.string()), 0);
    }
    // The same damaged bytes under a name without "KMRO-2008-", where the unpacking succeeds.
    gravar_arquivo(saida / "12345678.DEC", b);
    {
        ScriptedResponder script;
        EXPECT_EQ(Nostrel::a().descomprimir_kmro((saida / "12345678.DEC").string(), volta.string()), 1);
    }
}

TEST(ComprimirKmro, WithoutHeaderTheRecordAndTheListedFileMakeTheDeclaration) {
    const std::string registro = registro_2008();
    const Bytes corpo = text_bytes(30'000, 5);
    Kmro k("", corpo, "CORPO.TXT");
    k.listar();
    std::string destino = (k.amb.raiz / "saida" / "12345678.DEC").string();
    // The export takes a writable, NUL-terminated buffer for the set's name.
    std::vector<char> buffer(destino.begin(), destino.end());
    buffer.push_back('\0');
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().ComprimirKmroSemCabecalho(buffer.data(), nullptr, registro.data()), 1);
    }
    EXPECT_TRUE(ler_arquivo(k.declaracao) == corpo) << "the caller's file is unchanged";
    EXPECT_EQ(nomes_em(k.origem), (std::vector<std::string>{"CORPO.TXT", "RECIBO.INI"})) << "no file made beside it";

    std::string frente = registro;
    frente[99] = ' ';
    frente[100] = '\0';
    const VolumeLido v = ler_volume(destino, 376, true);
    EXPECT_EQ(trecho(v.registro, 99, 2), "AB");
    const std::vector<MembroLido> ms = membros({v});
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms[1].conteudo == juntar(frente, corpo));
    // Unlike the set packed with comprimir_kmro and a record, where the CRC covered the record
    // too.
    EXPECT_EQ(ms[1].crc, crc32_de(corpo)) << "the record stays out of the CRC";
    const fs::path volta = k.amb.raiz / "volta";
    {
        ScriptedResponder script;
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(destino, volta.string()), 1);
    }
}

TEST(DescomprimirReciboKmro, OnlyTheReceiptComesOutWithTheSetsKeys) {
    Kmro k(registro_2008());
    k.listar();
    std::string destino = (k.amb.raiz / "saida" / "12345678.DEC").string();
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
    }
    const fs::path volta = k.amb.raiz / "volta";
    {
        ScriptedResponder script;
        // A destination ending in a slash is accepted.
        ASSERT_EQ(Nostrel::a().descomprimir_recibo(destino, volta.string() + "/"), 1);
    }
    EXPECT_EQ(nomes_em(volta), std::vector<std::string>{"RECIBO.INI"});
    const Bytes b = ler_arquivo(volta / "RECIBO.INI");
    const std::string recibo(b.begin(), b.end());
    EXPECT_NE(recibo.find("NR_DECLAR=0123456789"), std::string::npos);
    // The restored receipt carries the volume count and the declaration's CRC.
    EXPECT_NE(recibo.find("Volumes=1\r\nHASH_DECL=" + texto_crc(crc32_de(desde(k.conteudo, 376)))), std::string::npos)
        << recibo;

    // Not on a drive with less than 32,768 bytes free.
    k.amb.volume("D:", {k.amb.pasta("pequeno"), "fixed", 30'000});
    ScriptedResponder script;
    script.expect(kSemEspaco);
    // On that drive the unpacking returns 0 and writes nothing.
    EXPECT_EQ(Nostrel::a().descomprimir_recibo(destino, "D:"), 0);
    EXPECT_TRUE(nomes_em(k.amb.raiz / "pequeno").empty());
}

TEST(Validacao, ChecksTheSetAndLeavesItsDeclarationAsTheDestination) {
    Kmro k(registro_2008());
    k.listar();
    std::string origem = (k.amb.raiz / "saida" / "12345678.DEC").string();
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().comprimir_kmro(origem), 1);
    }
    const fs::path trabalho = k.amb.pasta("trabalho");
    std::string alvo = (trabalho / "12345678.LMP").string();
    // codigo is filled with blanks, so the test shows the export writes a NUL-terminated code.
    char crc1[11] = {}, crc2[16] = {}, codigo[256];
    std::memset(codigo, ' ', sizeof codigo);
    // The vector is static because only a lambda without captures can be handed on as the progress
    // callback, and a static needs no capture.
    static std::vector<int> progresso;
    progresso.clear();
    Nostrel::a().SetaGaugeTransmissao([](int p) { progresso.push_back(p); });
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().Validacao(origem.data(), alvo.data(), 0, crc1, crc2, codigo, 0), 0);
    }
    const std::string hash = texto_crc(crc32_de(desde(k.conteudo, 376)));
    // Both CRC outputs hold the declaration's CRC text, record left out.
    EXPECT_EQ(crc1, hash);
    EXPECT_EQ(crc2, hash);
    EXPECT_STREQ(codigo, "0");
    EXPECT_TRUE(ler_arquivo(trabalho / "12345678.LMP") == k.conteudo);
    // The check leaves the declaration under the target's name and the receipt beside it.
    EXPECT_EQ(nomes_em(trabalho), (std::vector<std::string>{"12345678.LMP", "RECIBO.INI"}));
    const Bytes ini = ler_arquivo(k.amb.config / "recibo.ini");
    EXPECT_NE(std::string(ini.begin(), ini.end()).find("[Declaracao]\r\nVolumes=1"), std::string::npos);
    ASSERT_FALSE(progresso.empty());
    // The progress reported ends at 100.
    EXPECT_EQ(progresso.back(), 100);

    // The callback it was given is gone once it returns.
    progresso.clear();
    {
        ScriptedResponder script;
        ASSERT_EQ(Nostrel::a().descomprimir_kmro(origem, (k.amb.raiz / "volta").string()), 1);
    }
    EXPECT_TRUE(progresso.empty());

    // Nothing to check into: not checked.
    std::string vazio;
    // An empty target gives 1 and code "1", with null CRC outputs.
    EXPECT_EQ(Nostrel::a().Validacao(origem.data(), vazio.data(), 0, nullptr, nullptr, codigo, 0), 1);
    EXPECT_STREQ(codigo, "1");

    // A damaged set is not checked.
    Bytes b = ler_arquivo(origem);
    // Cutting the last 100 bytes removes the end of the last stream.
    b.resize(b.size() - 100);
    gravar_arquivo(origem, b);
    {
        ScriptedResponder script;
        script.expect(kCorrompido);
        EXPECT_EQ(Nostrel::a().Validacao(origem.data(), alvo.data(), 0, crc1, crc2, codigo, 0), 1);
    }
    EXPECT_STREQ(codigo, "1");
}

TEST(DescomprimirKmro, EachDamageIsCaught) {
    struct Caso {
        const char* nome;
        std::function<void(Bytes&)> estragar;
        std::function<void(ScriptedResponder&, const std::string&)> roteiro;
        int esperado;
    };
    const std::vector<Caso> casos = {
        {"intact", [](Bytes&) {}, [](ScriptedResponder&, const std::string&) {}, 1},
        {"a flipped byte in a stream", [](Bytes& b) { b[b.size() - 3'000] ^= 0x08; },
         [](ScriptedResponder& s, const std::string&) { s.expect(kCorrompido); }, 0},
        {"a wrong magic", [](Bytes& b) { b[376 + 2] = 'X'; },
         [](ScriptedResponder& s, const std::string&) { s.expect(kCorrompido); }, 0},
        {"a record of no known form", [](Bytes& b) { b[8] = '1'; },
         [](ScriptedResponder& s, const std::string&) { s.expect(kCorrompido); }, 0},
        {"a wrong volume number", [](Bytes& b) { b[376 + 12] = 2; },
         [](ScriptedResponder& s, const std::string& pasta) { s.expect(copie(1, pasta), qnd::IDCANCEL); }, 2},
        {"a cut stream", [](Bytes& b) { b.resize(b.size() - 500); },
         [](ScriptedResponder& s, const std::string&) { s.expect(kCorrompido); }, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Kmro k(registro_2008());
        k.listar();
        // A set whose name holds "KMRO-2008-": there the declaration's CRC is enforced too.
        const fs::path saida = k.amb.raiz / "saida";
        std::string destino = (saida / "KMRO-2008-12345678.DEC").string();
        {
            ScriptedResponder script;
            ASSERT_EQ(Nostrel::a().comprimir_kmro(destino), 1);
        }
        Bytes b = ler_arquivo(destino);
        c.estragar(b);
        gravar_arquivo(destino, b);
        const fs::path volta = k.amb.raiz / "volta";
        ScriptedResponder script;
        // The script is given the set's folder, which the volume prompt names.
        c.roteiro(script, saida.string());
        EXPECT_EQ(Nostrel::a().descomprimir_kmro(destino, volta.string()), c.esperado);
        if (c.esperado == 1) {
            EXPECT_TRUE(ler_arquivo(volta / "DECLAR.TXT") == k.conteudo);
        } else {
            // A failed unpacking removes any partial declaration.
            EXPECT_FALSE(fs::exists(volta / "DECLAR.TXT")) << "no damaged declaration is left";
        }
    }
}

}  // namespace
