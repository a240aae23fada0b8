// The pieces the sets are made of, each against what the format fixes:
// paths and the volume names, the KMRO header records by year, and the two
// records of a volume.
#include "packaging/compressor/cabecalho_kmro.hpp"
#include "packaging/compressor/caminhos.hpp"
#include "packaging/compressor/registros.hpp"
#include "packaging/compressor/tests/leitor_conjunto.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qnd::compressor;
using qnd::compressor::testes::Bytes;

// Refused cases must yield no Caminho; accepted ones come back with backslashes turned into
// slashes, and a colon inside a later segment is accepted, as "/dados/a.b/c:d" shows.
TEST(CaminhoCompressor, ValidPathsAreAbsoluteOrLabelledWithWholeSegments) {
    struct Caso {
        const char* texto;
        const char* esperado;   // nullptr: refused
    };
    const Caso casos[] = {
        {"C:", nullptr},                     // no segment after the root
        {"C:\\", nullptr},
        {"C:\\A\\\\B", nullptr},             // empty segment
        {"C:\\A\\", nullptr},                // trailing separator
        {"1:\\A", nullptr},                  // no letter
        {"C:A", nullptr},                    // a label must be followed by a separator
        {"relativo/a.txt", nullptr},
        {"/", nullptr},
        {"", nullptr},
        {"/dados/a*.txt", nullptr},
        {"/dados/a?.txt", nullptr},
        {"/dados/\"a\".txt", nullptr},
        {"/dados/<a>.txt", nullptr},
        {"/dados/a|b", nullptr},
        {"c:\\a\\b.txt", "c:/a/b.txt"},      // kept in its case
        {"A:/DECL-V01.DEC", "A:/DECL-V01.DEC"},
        {"/dados/a.b/c:d", "/dados/a.b/c:d"},
        {"/x", "/x"},
    };
    for (const Caso& c : casos) {
        const std::optional<Caminho> p = Caminho::ler(c.texto);
        if (c.esperado == nullptr) {
            EXPECT_FALSE(p) << c.texto;
        } else {
            // ASSERT stops the test on an unexpected refusal, because p is dereferenced on the
            // next line.
            ASSERT_TRUE(p) << c.texto;
            EXPECT_EQ(p->texto(), c.esperado);
        }
    }
    // A folder may be a root, and a separator at its end is dropped.
    EXPECT_EQ(Caminho::ler_pasta("A:\\")->texto(), "A:/");
    // A bare label is accepted as a folder, and its rotulo keeps the lower case it was written in.
    EXPECT_EQ(Caminho::ler_pasta("b:")->rotulo(), "b:");
    EXPECT_EQ(Caminho::ler_pasta("/dados/saida/")->texto(), "/dados/saida");
    EXPECT_EQ(Caminho::ler_pasta("/")->texto(), "/");
    // A relative folder is refused just like a relative path.
    EXPECT_FALSE(Caminho::ler_pasta("dados"));
}

TEST(CaminhoCompressor, LabelledPathsResolveToTheirVolumesRoot) {
    // The table maps only label A:, yet the lookup below writes a:, so label matching ignores
    // case.
    const qnd::VolumeTable t = qnd::VolumeTable::from({{"A:", "/srv/disquete", qnd::VolumeKind::Diskette}});
    EXPECT_EQ(Caminho::ler("a:\\SUB\\X.DEC")->local(t), "/srv/disquete/SUB/X.DEC");
    EXPECT_EQ(Caminho::ler_pasta("A:")->local(t), "/srv/disquete");
    EXPECT_TRUE(Caminho::ler("B:\\X.DEC")->local(t).empty()) << "a drive that is not in the table";
    const Caminho c = *Caminho::ler("A:/SUB/X.DEC");
    EXPECT_EQ(c.nome(), "X.DEC");
    EXPECT_EQ(c.pasta().texto(), "A:/SUB");
    EXPECT_EQ(c.com_nome("Y.DEC").texto(), "A:/SUB/Y.DEC");
    // Climbing twice from A:/SUB/X.DEC reaches the root A:/, and filho adds Z without doubling the
    // slash.
    EXPECT_EQ(c.pasta().pasta().filho("Z").texto(), "A:/Z");
}

// The stem is cut before the character that precedes its last V, then a two-digit -Vnn goes in
// front of the extension; in DAVE the last V is at index 2, so only D remains, while in VALOR the
// V has nothing before it and the whole name stays.
TEST(CaminhoCompressor, VolumeNamesCutTheNameAtItsLastV) {
    struct Caso {
        const char* nome;
        int numero;
        const char* esperado;
    };
    const Caso casos[] = {
        {"DECL-V01.DEC", 2, "DECL-V02.DEC"},
        {"DECL-V01.DEC", 1, "DECL-V01.DEC"},
        {"KMRO-2008-12345678-V07.DEC", 10, "KMRO-2008-12345678-V10.DEC"},
        {"DECL.DEC", 1, "DECL-V01.DEC"},          // no V: the whole name stays
        {"VALOR.DEC", 3, "VALOR-V03.DEC"},        // V first: the whole name stays
        {"12345678", 2, "12345678-V02"},          // no extension
        {"DAVE.TXT", 1, "D-V01.TXT"},             // any last V cuts, with the character before it
        {"x.dec", 12, "x-V12.dec"},
    };
    for (const Caso& c : casos) EXPECT_EQ(nome_de_volume(c.nome, c.numero), c.esperado) << c.nome;
}

// A declaration that begins with the header record of a form, its status
// column and the bytes at 99 and 100 marked.
Bytes declaracao(const std::string& marca, std::size_t tamanho) {
    // Callers must pass at least 101 bytes, because 99 and 100 are written unconditionally, and a
    // marker no longer than tamanho.
    Bytes d(tamanho, 'x');
    std::copy(marca.begin(), marca.end(), d.begin());
    d[99] = 'P';
    d[100] = 'Q';
    return d;
}

// For each form, checks the record length, the layout of the volume records, the year, and whether
// bytes 99 and 100 are blanked, then what situacao and restaurar change.
TEST(RegistroCabecalhoKmro, EachFormKnowsItsLengthStatusColumnAndRecords) {
    struct Caso {
        const char* marca;
        std::size_t tamanho;
        std::size_t coluna;    // 0: no status column
        bool novos;            // 31/55-byte records
        bool guarda;           // 99 and 100 saved and blanked
        int ano;
    };
    const Caso casos[] = {
        {"KMRO98", 217, 0, false, false, 1998},
        {"KMRO2000", 221, 138, false, false, 2000},
        {"KMRO2001", 223, 138, false, false, 2001},
        {"KMRO    2002", 250, 124, false, false, 2002},
        {"KMRO    2003", 250, 124, true, true, 2003},
        {"KMRO    2004", 250, 124, true, true, 2004},
        {"KMRO    2005", 250, 123, true, true, 2005},
        {"KMRO    2007", 376, 123, true, true, 2007},
        {"KMRO    2008", 376, 123, true, true, 2008},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.marca);
        // 400 bytes covers the longest record, 376, so each form can be recognised in full.
        Bytes d = declaracao(c.marca, 400);
        // The year stands after the marker (two digits for 1998/1999).
        const std::string ano = c.ano == 1998 ? "98" : std::to_string(c.ano);
        // For "KMRO2000" the digits 2000 land at bytes 8-11, and for "KMRO98" the digits 98 land
        // at 6-7.
        std::copy(ano.begin(), ano.end(), d.begin() + static_cast<long>(std::string(c.marca).size()));
        std::optional<RegistroCabecalhoKmro> r = RegistroCabecalhoKmro::para_compressao(d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->tamanho(), c.tamanho);
        EXPECT_EQ(r->registros_novos(), c.novos);
        EXPECT_EQ(r->ano(), c.ano);
        EXPECT_EQ(r->bytes()[99], c.guarda ? ' ' : 'P');
        EXPECT_EQ(r->bytes()[100], c.guarda ? ' ' : 'Q');
        // The snapshot is taken after construction, so the blanking of 99 and 100 is not counted
        // as a change made by situacao.
        const Bytes antes(r->bytes().begin(), r->bytes().end());
        // Only the status column may change; for KMRO98, which has none, every byte must stay.
        r->situacao('2');
        for (std::size_t i = 0; i < c.tamanho; ++i) {
            EXPECT_EQ(r->bytes()[i], i == c.coluna && c.coluna != 0 ? '2' : antes[i]) << "column " << i;
        }
        // For forms that blank nothing, P and Q were never touched, so restaurar must leave them
        // too.
        r->restaurar();
        EXPECT_EQ(r->bytes()[99], 'P') << "the declaration's own bytes come back";
        EXPECT_EQ(r->bytes()[100], 'Q');
        // Shorter than its record: not recognised.
        EXPECT_FALSE(RegistroCabecalhoKmro::para_compressao(Bytes(d.begin(), d.begin() + static_cast<long>(c.tamanho) - 1)));
    }
}

// para_leitura differs from para_compressao in both directions (2006 is read but not packed,
// KMRO98 packed but not read); here the bytes after each marker stay 'x'.
TEST(RegistroCabecalhoKmro, FormsOutsideTheListAreRefused) {
    EXPECT_FALSE(RegistroCabecalhoKmro::para_compressao(declaracao("KMRO    2006", 400))) << "not packed";
    EXPECT_TRUE(RegistroCabecalhoKmro::para_leitura(declaracao("KMRO    2006", 400))) << "but read";
    EXPECT_FALSE(RegistroCabecalhoKmro::para_compressao(declaracao("KMRO    2009", 400)));
    EXPECT_FALSE(RegistroCabecalhoKmro::para_compressao(declaracao("PLVT    2008", 400)));
    EXPECT_FALSE(RegistroCabecalhoKmro::para_leitura(declaracao("KMRO98", 400))) << "the older reader's";
    EXPECT_TRUE(RegistroCabecalhoKmro::de_conjunto_antigo(declaracao("KMRO99", 400)));
    EXPECT_TRUE(RegistroCabecalhoKmro::de_conjunto_antigo(declaracao("KMRO2000", 400)));
    EXPECT_FALSE(RegistroCabecalhoKmro::de_conjunto_antigo(declaracao("KMRO2001", 400)));
}

// The three control characters at 50-52 must each become a space, and the 223-byte record must
// close with CR LF at 221 and 222.
TEST(RegistroCabecalhoKmro, The2001FormBlanksControlCharactersAndEndsInCrLf) {
    Bytes d = declaracao("KMRO2001", 300);
    d[50] = '\t';
    d[51] = '\0';
    d[52] = 0x1F;
    const RegistroCabecalhoKmro r = *RegistroCabecalhoKmro::para_compressao(d);
    EXPECT_EQ(r.bytes()[50], ' ');
    EXPECT_EQ(r.bytes()[51], ' ');
    EXPECT_EQ(r.bytes()[52], ' ');
    EXPECT_EQ(r.bytes()[221], '\r');
    EXPECT_EQ(r.bytes()[222], '\n');
}

TEST(RegistroCabecalhoKmro, Completing2008FormWritesTheSetsControlFields) {
    Bytes d = declaracao("KMRO    2008", 376);
    // restaurar runs before completar, so the declaration's P at 99 is already in place when the
    // control fields and their CRC are written.
    RegistroCabecalhoKmro r = *RegistroCabecalhoKmro::para_compressao(d);
    r.restaurar();
    // 0x89ABCDEF appears as its decimal 2309737967 in bytes 101-110, the count 3 as 0003 in
    // 357-360, and byte 123, this form's status column, becomes '1'.
    r.completar(0x89ABCDEFu, 3, "decl-v01.dec");
    const Bytes b(r.bytes().begin(), r.bytes().end());
    EXPECT_EQ(std::string(b.begin() + 101, b.begin() + 111), "2309737967");
    EXPECT_EQ(b[123], '1');
    EXPECT_EQ(std::string(b.begin() + 357, b.begin() + 361), "0003");
    // The control CRC covers the upper-cased name and bytes 0-363.
    std::string entrada = "DECL-V01.DEC";
    entrada.append(b.begin(), b.begin() + 364);
    char texto[11];
    // %010u pads to the ten digits of the field at bytes 364-373.
    std::snprintf(texto, sizeof texto, "%010u",
                  qnd::compressor::testes::crc32_de(reinterpret_cast<const unsigned char*>(entrada.data()), entrada.size()));
    EXPECT_EQ(std::string(b.begin() + 364, b.begin() + 374), texto);
    EXPECT_EQ(b[374], '\r');
    EXPECT_EQ(b[375], '\n');
    EXPECT_EQ(b[99], 'P');

    // A shorter form has no such fields: completing it changes nothing.
    RegistroCabecalhoKmro curto = *RegistroCabecalhoKmro::para_compressao(declaracao("KMRO    2005", 376));
    // The whole 250-byte record is compared, so any write by completar, even within its first
    // bytes, would fail the check.
    const Bytes antes(curto.bytes().begin(), curto.bytes().end());
    curto.completar(1, 2, "X");
    EXPECT_EQ(Bytes(curto.bytes().begin(), curto.bytes().end()), antes);
}

TEST(RegistrosVolume, RecordsLayOutTheirFieldsLittleEndian) {
    CabecalhoVolume h;
    h.numero = 0x0102;
    h.continua = 1;
    h.total = 0x0000000504030201ull;
    h.ano = 12008;
    const std::vector<std::uint8_t> novo = h.bytes(Leiaute::Novo);
    // Derived from the fields: numero 0x0102 gives 2,1 at 12-13, continua gives 1 at 18, total
    // gives 1,2,3,4,5,0,0,0 at 19-26, and ano 12008 = 0x2EE8 gives 0xE8,0x2E at 27-28, for 31
    // bytes.
    const std::vector<std::uint8_t> esperado_novo = {6, 'Z', 'O', 'L', 'C', 'M', 'P', 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0,
                                                     1, 1, 2, 3, 4, 5, 0, 0, 0, 0xE8, 0x2E, 0, 0};
    EXPECT_EQ(novo, esperado_novo);
    // The old layout stores total in 4 bytes, so it is 4 bytes shorter.
    EXPECT_EQ(h.bytes(Leiaute::Antigo).size(), 27u);
    EXPECT_EQ(CabecalhoVolume::ler(novo, Leiaute::Novo)->total, h.total);
    std::vector<std::uint8_t> errado = novo;
    errado[3] = 'X';
    // Changing one of the fixed leading bytes refuses the header, and so does a buffer one byte
    // short.
    EXPECT_FALSE(CabecalhoVolume::ler(errado, Leiaute::Novo)) << "another magic";
    EXPECT_FALSE(CabecalhoVolume::ler(std::vector<std::uint8_t>(novo.begin(), novo.end() - 1), Leiaute::Novo));

    RegistroArquivo r;
    r.nome = std::string(32, 'N');
    r.tamanho = 7;
    r.crc = 0xAABBCCDD;
    r.fim = 0x1234;
    // The offsets match the reader: length at 0, name at 1-32, size at 35, CRC at 39 and end at
    // 43, each little-endian with its lowest byte first.
    const std::vector<std::uint8_t> antigo = r.bytes(Leiaute::Antigo);
    ASSERT_EQ(antigo.size(), 47u);
    EXPECT_EQ(antigo[0], 32);
    EXPECT_EQ(antigo[32], 'N') << "32 characters fill the field with no NUL";
    EXPECT_EQ(antigo[35], 7);
    EXPECT_EQ(antigo[39], 0xDD);
    EXPECT_EQ(antigo[43], 0x34);
    std::vector<std::uint8_t> longo = antigo;
    // 33 exceeds the 32-byte name field.
    longo[0] = 33;
    EXPECT_FALSE(RegistroArquivo::ler(longo, Leiaute::Antigo)) << "a name length beyond the field";
}

}  // namespace
