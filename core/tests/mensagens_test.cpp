/*
 * Checks the Latin-1 texts the identification core produces for result codes: mensagem_qndlft for
 * client-side codes, mensagem_erro for transmission codes, MensagemErroAcesso for login sub-codes,
 * and the cut that entregar makes to the fixed message buffer. Each test builds a record with
 * registro, changes only the fields a text depends on, such as type, origin, receipt date and
 * time, period or declarant nature, and compares a whole byte string, a prefix or a fragment. The
 * qndlft and erro helpers turn a call that reports no text into "<nada>", so codes without a text
 * sit in the same tables as codes with one.
 */
#include "core/mensagens.hpp"
#include "core/tests/operacoes_falsas.hpp"
#include "platform/text/fields.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/local_time.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

using qnd::copiar_campo;
using qnd::core::mensagem_erro;
using qnd::core::mensagem_qndlft;

// Record of the given type with fixed identification fields, cleared by qnd::reset first so every
// other field starts empty. niFormatado is quoted as it stands, while niResponsavel is unformatted
// and some texts format it themselves: 98765432100 shows up as 987.654.321-00 under code 4700.
RegistroDeclaracao registro(int tipo) {
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = tipo;
    copiar_campo(r.origem, "A");
    copiar_campo(r.rotuloIdentificacao, "CNPJ");
    copiar_campo(r.niContribuinte, "12345678000195");
    copiar_campo(r.niFormatado, "12.345.678/0001-95");
    copiar_campo(r.niResponsavel, "98765432100");
    return r;
}

// The output starts as "<nada>" and is returned only when mensagem_qndlft returns true. somente
// goes in as the second argument, and only the 5011 checks below set it.
std::string qndlft(int codigo, const RegistroDeclaracao& r, bool somente = false) {
    std::string t = "<nada>";
    return mensagem_qndlft(codigo, somente, r, t) ? t : "<nada>";
}

// Each call gets a fresh OperacoesFalsas whose server clock call returns 1005 instead of 200, so
// none of these cases receives a server time; the success-text test further down sets the clock
// itself.
std::string erro(int codigo, const RegistroDeclaracao& r) {
    qnd::core::testes::OperacoesFalsas ops;
    ops.rc_data_hora = 1005;
    std::string t;
    return mensagem_erro(codigo, r, ops, t) ? t : "<nada>";
}

const std::string kAut = "Secretaria da Tolmira Vovarur do Brasil";

TEST(Mensagens, ClientTextsAsBytes) {
    const RegistroDeclaracao r = registro(1800);
    // Type 1800 throughout. Codes 5001 and 5022 share one text, and the last four codes give no
    // text.
    const struct { int codigo; std::string texto; } casos[] = {
        {5002, "H\xE1 mais de um arquivo declara\xE7\xE3o na unidade selecionada."},
        {5004, "Disquete fora de seq\xFC\xEAncia."},
        {5007, "N\xE3o existe arquivo declara\xE7\xE3o na unidade selecionada."},
        {5009, "Arquivo do sistema Quendaloft corrompido. Reinstale o aplicativo."},
        {5001, "A unidade selecionada n\xE3o cont\xE9m arquivo de declara\xE7\xE3o v\xE1lido. Por favor, gere novamente sua declara\xE7\xE3o usando o programa gerador fornecido pela " + kAut + "."},
        {5022, "A unidade selecionada n\xE3o cont\xE9m arquivo de declara\xE7\xE3o v\xE1lido. Por favor, gere novamente sua declara\xE7\xE3o usando o programa gerador fornecido pela " + kAut + "."},
        {5023, "ERRO!\nDECLARA\xC7\xC3O N\xC3O TRANSMITIDA.\nConforme IN ZOL n\xBA 255 de 11 de dezembro de 2002, est\xE1 extinta a PLVT complementar."},
        {5030, "Processo de verifica\xE7\xE3o da data do servidor Quendaloft cancelado pelo usu\xE1rio."},
        {1001, "E R R O!\nTransmiss\xE3o n\xE3o conclu\xED""da.\nA declara\xE7\xE3o N\xC3O foi transmitida.\nVoc\xEA deve reiniciar o processo de transmiss\xE3o."},
        {9999, "Ocorreu um erro na valida\xE7\xE3o ou na identifica\xE7\xE3o da declara\xE7\xE3o."},
        {5013, "<nada>"}, {5016, "<nada>"}, {5021, "<nada>"}, {6009, "<nada>"},
    };
    // Streaming the code names the failing row, since all rows share one assertion.
    for (const auto& c : casos) EXPECT_EQ(qndlft(c.codigo, r), c.texto) << c.codigo;
}

TEST(Mensagens, ClientTextsByType) {
    // For type 32, codes 5001 and 6010 give the same text as 5005, so comparing with it avoids
    // spelling the text out.
    EXPECT_EQ(qndlft(5001, registro(32)), qndlft(5005, registro(32)));
    EXPECT_EQ(qndlft(6010, registro(32)), qndlft(5005, registro(32)));
    // The length 23 is the byte count of the expected prefix, each escape being one Latin-1 byte.
    EXPECT_EQ(qndlft(5001, registro(531)).substr(0, 23), "Sua declara\xE7\xE3o n\xE3o est\xE1");
    EXPECT_NE(qndlft(5001, registro(1730)).find("gravado no disquete e/ou pasta"), std::string::npos);

    RegistroDeclaracao r = registro(1000);
    // With origin A, somente true gives the printing wording and false the hand-in-only wording;
    // switching origin to B adds delivery via the Internet.
    EXPECT_NE(qndlft(5011, r, true).find("devem ser impressos exclusivamente"), std::string::npos);
    EXPECT_NE(qndlft(5011, r).find("devem ser entregues exclusivamente nas Unidades Locais da " + kAut + "."), std::string::npos);
    copiar_campo(r.origem, "B");
    EXPECT_NE(qndlft(5011, r).find("devem ser entregues via Internet ou nas Unidades"), std::string::npos);
    EXPECT_EQ(qndlft(5011, registro(1029)).substr(0, 20), "Solicita\xE7\xE3o de baixa");
    // The transmission builder gives the same 5011 text as the client builder with somente false.
    EXPECT_EQ(erro(5011, registro(1000)), qndlft(5011, registro(1000)));

    EXPECT_EQ(qndlft(5018, registro(1111)).substr(0, 8), "O QCRI -");
    EXPECT_NE(qndlft(5018, registro(1540)).find(" deve ser transmitido somente a partir do Programa Gerador."), std::string::npos);
}

TEST(Mensagens, TransmissionTextsAsBytes) {
    RegistroDeclaracao r = registro(1481);
    // Receipt date and time feed 3001 and 5026, and periodo and anoPeriodo appear as 03/2005 in
    // 4714. indicadorPeriodo 0 picks the strict earlier-quarter wording, which is switched further
    // down.
    copiar_campo(r.dataRecibo, "01/02/2008");
    copiar_campo(r.horaRecibo, "10:11:12");
    r.periodo = 3;
    r.anoPeriodo = 2005;
    r.anoExercicio = 2005;
    r.indicadorPeriodo = 0;
    // Header shared by the not-transmitted errors in the table.
    const std::string h = "E R R O!\nA DECLARA\xC7\xC3O N\xC3O FOI TRANSMITIDA.\n";
    const struct { int codigo; std::string texto; } casos[] = {
        {3000, "Esta declara\xE7\xE3o foi transmitida com sucesso."},
        {3001, "Esta declara\xE7\xE3o j\xE1 foi transmitida com sucesso em 01/02/2008, \xE0s 10:11:12 horas."},
        {5026, "Esta declara\xE7\xE3o j\xE1 foi transmitida com sucesso em 01/02/2008, \xE0s 10:11:12 horas."},
        {1004, "E R R O!\nTransmiss\xE3o cancelada.\nA declara\xE7\xE3o N\xC3O foi transmitida.\nVoc\xEA deve reiniciar o processo de transmiss\xE3o."},
        {6200, "E R R O!\nTransmiss\xE3o n\xE3o conclu\xED""da.\nA declara\xE7\xE3o N\xC3O foi transmitida.\nVoc\xEA deve reiniciar o processo de transmiss\xE3o."},
        {5019, h + "O arquivo gravado \xE9 uma c\xF3pia de seguran\xE7""a.\nGrave sua declara\xE7\xE3o e efetue a transmiss\xE3o."},
        {4714, h + "O trimestre/ano de apura\xE7\xE3o (03/2005) declarado deve ser anterior ao trimestre corrente."},
        {4896, h + "Existe declara\xE7\xE3o MORW ou PJ Simplificada 2005 recepcionada para este CNPJ (12.345.678/0001-95) referente ao ano-calend\xE1rio (2005) em fase final de transfer\xEAncia para as bases da Tolmira Vovarur.\nSe desejar transmitir esta declara\xE7\xE3o, tente mais tarde."},
        {4700, h + "O CPF (987.654.321-00) do respons\xE1vel pela Pessoa Jur\xED""dica (CNPJ 12.345.678/0001-95) informado na declara\xE7\xE3o \xE9 diferente do que consta em nosso cadastro."},
        {5009, "Arquivo do sistema Quendaloft corrompido. Para corrigir o problema reinstale o Quendaloft."},
        {6300, "Arquivo do sistema Quendaloft corrompido. Para corrigir o problema reinstale o Quendaloft."},
        {1018, "<nada>"}, {4895, "<nada>"},
    };
    for (const auto& c : casos) EXPECT_EQ(erro(c.codigo, r), c.texto) << c.codigo;

    r.indicadorPeriodo = 1;
    EXPECT_NE(erro(4714, r).find("anterior ou igual ao trimestre"), std::string::npos);
    // A non-empty mensagemRecibo is appended to the 3000 text after a blank line; when it is
    // empty, nothing is added.
    copiar_campo(r.mensagemRecibo, "MENSAGEM");
    EXPECT_EQ(erro(3000, r), "Esta declara\xE7\xE3o foi transmitida com sucesso.\n\nMENSAGEM");
}

TEST(Mensagens, TransmissionTextsByType) {
    RegistroDeclaracao r = registro(1127);
    r.periodo = 3;
    r.anoPeriodo = 2005;
    // Period wording follows the type: 1127 gives month/year and 1023 gives quarter/year for the
    // same 03/2005.
    EXPECT_NE(erro(4898, r).find("referente ao m\xEAs/ano (03/2005)"), std::string::npos);
    r.tipoDeclaracao = 1023;
    EXPECT_NE(erro(4898, r).find("referente ao trimestre/ano (03/2005)"), std::string::npos);
    r.tipoDeclaracao = 1500;
    EXPECT_NE(erro(4900, r).find("Se n\xE3o, compare\xE7""a a uma Unidade da " + kAut + "."), std::string::npos);
    r.tipoDeclaracao = 1338;
    EXPECT_NE(erro(4899, r).find("Neste per\xED""odo somente outra declara\xE7\xE3o retificadora"), std::string::npos);
    r.tipoDeclaracao = 1709;
    // The label before the number in 3002 depends on type and nature. 1709 gives Nirf, and 1800
    // with naturezaDeclarante 1 gives CPF yet still quotes niFormatado unchanged. Nature 0 drops
    // the parenthesis entirely.
    EXPECT_EQ(erro(3002, r).substr(0, 41), "Esta declara\xE7\xE3o (Nirf 12.345.678/0001-95)");
    r.tipoDeclaracao = 1800;
    r.naturezaDeclarante = 1;
    EXPECT_EQ(erro(3002, r).substr(0, 40), "Esta declara\xE7\xE3o (CPF 12.345.678/0001-95)");
    r.naturezaDeclarante = 0;
    EXPECT_EQ(erro(3002, r).substr(0, 31), "Esta declara\xE7\xE3o foi transmitida");
    r.tipoDeclaracao = 1880;
    r.naturezaDeclarante = 1;
    // For 1880 with nature 1 the text formats niContribuinte itself, so 12345678909 becomes
    // 123.456.789-09.
    copiar_campo(r.niContribuinte, "12345678909");
    EXPECT_NE(erro(4896, r).find("Existe declara\xE7\xE3o KMRO recepcionada para este CPF (123.456.789-09)"), std::string::npos);
    RegistroDeclaracao imovel = registro(1009);
    EXPECT_NE(erro(4701, imovel).find("O CNPJ (98.765.432/100"), std::string::npos) << "NC is the responsible number for rural types";
    EXPECT_NE(erro(1019, registro(1515)).find("segundo trimestre de 2006"), std::string::npos);
    EXPECT_NE(erro(1019, registro(1000)).find("vers\xE3o antiga do Programa Gerador"), std::string::npos);
}

TEST(Mensagens, SuccessTextOfTheMultiVolumeDeclarationReadsTheServerClock) {
    RegistroDeclaracao r = registro(1880);
    r.anoExercicio = 2008;
    qnd::core::testes::OperacoesFalsas ops;
    // The date in the success text comes from ops.data_hora, the server time: noon on 28 December
    // 2008 yields 04/01/2009.
    ops.data_hora = qnd::testing::local_time(2008, 12, 28, 12);
    std::string t;
    ASSERT_TRUE(mensagem_erro(0, r, ops, t));
    const std::string inicio = "Esta declara\xE7\xE3o (CNPJ 12.345.678/0001-95) foi transmitida com sucesso.\n\nO recibo de entrega via Internet est\xE1 dispon\xEDvel em seu computador.";
    EXPECT_EQ(t.substr(0, inicio.size()), inicio);
    EXPECT_NE(t.find("a partir de 04/01/2009."), std::string::npos) << t;

    // With the server clock failing and entregaEmUnidade set, the text ends with the instruction
    // for delivery at a unit and carries no date.
    ops.rc_data_hora = 1005;
    r.entregaEmUnidade = 1;
    ASSERT_TRUE(mensagem_erro(0, r, ops, t));
    EXPECT_EQ(t, "Esta declara\xE7\xE3o (CNPJ 12.345.678/0001-95) foi transmitida com sucesso.\n\nCarimbe o recibo de entrega e devolva o CD-ROM ao contribuinte.");
}

TEST(Mensagens, LongTextsAreCutToTheBuffer) {
    char out[qnd::core::kTamanhoMensagem + 8];
    std::memset(out, '#', sizeof out);
    // entregar writes at most kTamanhoMensagem - 1 characters plus the terminator. The '#' filler
    // past that point shows that no byte beyond the buffer size is touched.
    qnd::core::entregar(std::string(2000, 'M'), out);
    EXPECT_EQ(std::strlen(out), qnd::core::kTamanhoMensagem - 1);
    EXPECT_EQ(out[qnd::core::kTamanhoMensagem], '#');

    // The longest success text still fits: full labels, a full receipt
    // message and the multi-volume addendum.
    RegistroDeclaracao r = registro(1880);
    r.anoExercicio = 2008;
    copiar_campo(r.rotuloIdentificacao, std::string(40, 'R'));
    copiar_campo(r.niFormatado, std::string(40, 'N'));
    copiar_campo(r.mensagemRecibo, std::string(600, 'M'));
    qnd::core::testes::OperacoesFalsas ops;
    std::string t;
    // The default fake returns 200 with time 0 here. Requiring strictly less than kTamanhoMensagem
    // leaves room for the terminator.
    ASSERT_TRUE(mensagem_erro(0, r, ops, t));
    EXPECT_LT(t.size(), qnd::core::kTamanhoMensagem);
}

TEST(Mensagens, LoginSubCodes) {
    const struct { int codigo; std::string texto; } casos[] = {
        {935, "Perfil de acesso inexistente."},
        {953, "Senha ou Usu\xE1rio Inv\xE1lido."},
        {956, "Erro no processo de valida\xE7\xE3o do usu\xE1rio."},
        {957, "Erro no processo de valida\xE7\xE3o do usu\xE1rio."},
        {958, "Perfil cadastrado no Rovov Idav est\xE1 inativo."},
        {968, "Usu\xE1rio revogado no sistema."},
        {1, "N\xE3o foi poss\xEDvel efetuar a valida\xE7\xE3o do usu\xE1rio."},
    };
    // Codes 956 and 957 share one text, and code 1 gets a text of its own.
    for (const auto& c : casos) EXPECT_EQ(qnd::core::MensagemErroAcesso(c.codigo), c.texto) << c.codigo;
}

}  // namespace
