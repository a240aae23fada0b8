// Who a certificate belongs to: the walk over the otherName entries of its
// subject alternative name, and the checks of the numbers found.
#include "signer/identidade.hpp"
#include "signer/tests/certificados_teste.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qnd::signer;
namespace testes = qnd::signer::testes;

// The text expected whenever the numbers or the holder type cannot be read; kSemNomeAlternativo,
// which starts with the same sentence, is expected only for the certificate with no subject
// alternative name.
const std::string kSemIdentificacao =
    "N\xE3o foi poss\xEDvel identificar o CPF/CNPJ e o tipo do certificado selecionado.";
const std::string kSemNomeAlternativo =
    "N\xE3o foi poss\xEDvel identificar o CPF/CNPJ e o tipo do certificado selecionado.  Por favor, tente "
    "novamente mais tarde. Caso o problema persista, entre em contato com uma Unidade Local da Tolmira Vovarur "
    "informando o conte\xFA" "do desta mensagem.";

// Each row names a test certificate; when lida is false only the failure text and code 20 are
// checked, otherwise the fields read and whether the numbers pass their check digits.
TEST(LerIdentidade, TheTestCertificates) {
    struct Caso {
        const char* nome;
        bool lida;
        int tipo;
        const char* cpf_cnpj;
        const char* nascimento;
        const char* responsavel;
        bool numeros_validos;
        const char* falha;
    };
    // pf-cpf-invalido and pj-cnpj-invalido are read but fail their checks; pj-34-curto is read
    // with an empty responsible CPF, which ValidarCpf refuses.
    const Caso casos[] = {
        // A 3.6 entry before the person's and a 3.5 after it are not read.
        {"pf", true, 1, "11144477735", "01011980", "", true, nullptr},
        {"vencido", true, 1, "11144477735", "01011980", "", true, nullptr},
        {"outra-raiz-folha", true, 1, "11144477735", "01011980", "", true, nullptr},
        {"pf18", false, 0, "", "", "", false, kSemIdentificacao.c_str()},
        {"pf-cpf-invalido", true, 1, "11144477736", "01011980", "", false, nullptr},
        {"pj", true, 2, "11222333000181", "15031970", "52998224725", true, nullptr},
        {"pj-invertida", true, 2, "11444777000161", "15031970", "52998224725", true, nullptr},
        {"pj-so-cnpj", false, 2, "11222333000181", "", "", false, kSemIdentificacao.c_str()},
        {"pj-34-curto", true, 2, "11222333000181", "", "", false, nullptr},
        {"pj-cnpj-invalido", true, 2, "11222333000182", "15031970", "52998224725", false, nullptr},
        {"sem-san", false, 0, "", "", "", false, kSemNomeAlternativo.c_str()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const X509Ptr cert = testes::certificado(c.nome);
        Identidade id;
        FalhaIdentidade falha;
        EXPECT_EQ(LerIdentidade(cert.get(), id, falha), c.lida);
        if (!c.lida) {
            EXPECT_EQ(falha.texto, c.falha);
            EXPECT_EQ(falha.codigo, 20);
            continue;
        }
        EXPECT_EQ(id.tipo, c.tipo);
        EXPECT_EQ(id.cpf_cnpj, c.cpf_cnpj);
        EXPECT_EQ(id.data_nascimento, c.nascimento);
        EXPECT_EQ(id.cpf_responsavel, c.responsavel);
        // For a person only the CPF is checked; for a company the CNPJ and the responsible's CPF
        // must both pass.
        const bool validos = c.tipo == 1 ? ValidarCpf(id.cpf_cnpj)
                                         : ValidarCnpj(id.cpf_cnpj) && ValidarCpf(id.cpf_responsavel);
        EXPECT_EQ(validos, c.numeros_validos);
    }
    Identidade id;
    FalhaIdentidade falha;
    // The holder name is checked once, on pf alone.
    ASSERT_TRUE(LerIdentidade(testes::certificado("pf").get(), id, falha));
    EXPECT_EQ(id.nome, "FULANO DE TAL:11144477735");
}

// Going by the cases, ValidarCpf keeps only digits and uses the last eleven, padding shorter input
// with leading zeros, so "1114447773" becomes 01114447773 and fails, while "CPF 529.982.247-25"
// passes.
TEST(ValidarCpf, KnownNumbers) {
    const struct { const char* texto; bool valido; } casos[] = {
        {"11144477735", true},
        {"111.444.777-35", true},            // cleaned of its punctuation
        {"CPF 529.982.247-25", true},
        {"9911144477735", true},             // only the last 11 digits count
        {"11144477736", false},
        {"11144477745", false},
        {"00000000191", false},              // right digits, refused by number
        {"000.000.001-91", false},
        {"99999999999", false},              // right digits, refused by number
        {"00000000000", false},              // nobody
        {"", false},                         // missing: zeros
        {"abc", false},
        {"1114447773", false},               // ten digits read as 01114447773
    };
    for (const auto& c : casos) EXPECT_EQ(ValidarCpf(c.texto), c.valido) << c.texto;
}

// ValidarCnpj takes exactly fourteen digits as given, so punctuation, thirteen or fifteen digits
// and a letter all fail; branch 0000 is refused even with right check digits.
TEST(ValidarCnpj, KnownNumbers) {
    const struct { const char* texto; bool valido; } casos[] = {
        {"11222333000181", true},
        {"11444777000161", true},
        {"33000167000101", true},
        {"11222333000182", false},           // fourteenth digit
        {"11222333000171", false},           // thirteenth digit
        {"11222333000009", false},           // right digits, branch 0000
        {"00000000000000", false},
        {"11.222.333/0001-81", false},       // no cleaning
        {"1122233300018", false},
        {"112223330001811", false},
        {"1122233300018a", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(ValidarCnpj(c.texto), c.valido) << c.texto;
}

std::vector<unsigned char> bytes(std::initializer_list<int> valores) {
    std::vector<unsigned char> b;
    // Each int is cut to its low eight bits.
    for (const int v : valores) b.push_back(static_cast<unsigned char>(v));
    return b;
}

TEST(OtherName, ContentIsTakenWithItsDecodedLength) {
    // longo is a tag, then 0x81 saying one length byte follows, holding 0x82, so 130 content bytes
    // and 133 in all.
    std::vector<unsigned char> longo = bytes({0x04, 0x81, 0x82});
    longo.insert(longo.end(), 130, '7');
    const struct { std::vector<unsigned char> der; std::optional<std::string> conteudo; } casos[] = {
        {bytes({0x04, 0x03, 'a', 'b', 'c'}), "abc"},
        {bytes({0x13, 0x02, 'x', 'y'}), "xy"},              // PrintableString: the type does not matter
        {bytes({0x0C, 0x01, 'z'}), "z"},
        {longo, std::string(130, '7')},                      // two length bytes, not a length of 0x81
        {bytes({0x04, 0x00}), std::nullopt},                 // two bytes or fewer: nothing
        {bytes({0x04}), std::nullopt},
        {bytes({}), std::nullopt},
        {bytes({0x04, 0x05, 'a', 'b'}), std::nullopt},       // shorter than it says
        {bytes({0x24, 0x80, 0x04, 0x01, 'a', 0x00, 0x00}), std::nullopt},  // indefinite length
    };
    for (const auto& c : casos) EXPECT_EQ(conteudo_outro_nome(c.der), c.conteudo) << c.der.size();
}

// A subject alternative name of otherName entries (identifier, content).
std::vector<unsigned char> nomes_alternativos(std::initializer_list<std::pair<const char*, std::string>> entradas) {
    GeneralNamesPtr nomes(sk_GENERAL_NAME_new_null());
    for (const auto& [oid, texto] : entradas) {
        ASN1_TYPE* valor = ASN1_TYPE_new();
        ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size()));
        ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, s);
        GENERAL_NAME* g = GENERAL_NAME_new();
        GENERAL_NAME_set0_othername(g, OBJ_txt2obj(oid, 1), valor);
        sk_GENERAL_NAME_push(nomes.get(), g);
    }
    unsigned char* der = nullptr;
    const int n = i2d_GENERAL_NAMES(nomes.get(), &der);
    std::vector<unsigned char> saida(der, der + n);
    OPENSSL_free(der);
    return saida;
}

TEST(OtherName, WalkRules) {
    // The cases read this as eight date digits, the eleven-digit CPF, then four more digits;
    // responsavel has the same layout with the responsible's CPF.
    const std::string pessoa = "01011980111444777350000";
    const std::string responsavel = "15031970529982247250000";
    struct Caso {
        std::vector<unsigned char> san;
        bool lida;
        int tipo;
        std::string cpf_cnpj;
        std::string responsavel;
    };
    // In the fourth case the second CNPJ is the one kept, and the responsible entry after it is
    // not read.
    const Caso casos[] = {
        // Two person-in-charge entries too short for a CPF, and no CNPJ: no holder type, no identity.
        {nomes_alternativos({{"2.16.76.1.3.4", "123"}, {"2.16.76.1.3.4", "456"}}), false, 0, "", ""},
        // A person's entry after a CNPJ clears it and ends the walk.
        {nomes_alternativos({{"2.16.76.1.3.3", "11222333000181"}, {"2.16.76.1.3.1", pessoa}}), true, 1, "11144477735", ""},
        // An empty entry is ignored, not taken.
        {nomes_alternativos({{"2.16.76.1.3.3", ""}, {"2.16.76.1.3.3", "11222333000181"}, {"2.16.76.1.3.4", responsavel}}),
         true, 2, "11222333000181", "52998224725"},
        // Only the first two company entries count.
        {nomes_alternativos({{"2.16.76.1.3.3", "11222333000181"}, {"2.16.76.1.3.3", "11444777000161"},
                             {"2.16.76.1.3.4", responsavel}}),
         true, 2, "11444777000161", ""},
        // Identifiers outside the three are never read.
        {nomes_alternativos({{"2.16.76.1.3.2", pessoa}, {"2.16.76.1.3.5", pessoa}, {"2.16.76.1.3.10", pessoa},
                             {"1.2.3.4", pessoa}}),
         false, 0, "", ""},
    };
    // An index loop so SCOPED_TRACE names a failing case by its position.
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(i);
        Identidade id;
        FalhaIdentidade falha;
        EXPECT_EQ(ler_identidade_nomes(casos[i].san, id, falha), casos[i].lida);
        if (!casos[i].lida) {
            EXPECT_EQ(falha.texto, kSemIdentificacao);
            EXPECT_EQ(falha.codigo, 20);
            continue;
        }
        EXPECT_EQ(id.tipo, casos[i].tipo);
        EXPECT_EQ(id.cpf_cnpj, casos[i].cpf_cnpj);
        EXPECT_EQ(id.cpf_responsavel, casos[i].responsavel);
    }
}

// Bytes that do not decode as GeneralNames make the walk fail with a nonzero code, and that code
// appears in the failure text inside parentheses followed by a period.
TEST(OtherName, AnAlternativeNameThatDoesNotDecodeGivesItsErrorCode) {
    const std::vector<unsigned char> lixo = bytes({0x30, 0x05, 0xA0, 0x07, 0x01});
    Identidade id;
    FalhaIdentidade falha;
    EXPECT_FALSE(ler_identidade_nomes(lixo, id, falha));
    EXPECT_NE(falha.codigo, 0);
    EXPECT_NE(falha.texto.find("e o c\xF3" "digo de erro (" + std::to_string(static_cast<int>(falha.codigo)) + ")."),
              std::string::npos)
        << falha.texto;
}

}  // namespace
