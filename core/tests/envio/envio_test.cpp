// The send pipeline of libDravenol.so as a declaration-producing program
// calls it: against the reception server on loopback, through the real
// validator, transmission library and receipt check. Each case checks the
// result, the text the program would show, what reached the server, the
// receipt beside the declaration and what the call left in the caller's
// current folder.
#include "core/tests/envio/instalacao_envio.hpp"

#include "core/dravenol.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "signer/tests/certificados_teste.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace qnd::core::testes {
namespace {

// Builds a std::string from a UTF-8 literal through qnd::latin1 and its str(); every expected text
// below goes through it before being compared with what the pipeline wrote in its message buffer.
#define L(texto) ::qnd::latin1(u8##texto).str()

// Shared closing line: fresh deliveries and already-delivered answers both end with it.
const std::string kMensagemRecibo = L("Declaração recebida com sucesso.");
// Only fresh deliveries add this tail after kMensagemRecibo; the already-delivered texts stop
// before it.
const std::string kCaudaSucesso =
    L("\n\nO recibo de entrega via Internet está disponível em seu computador.\n\nPara imprimi-lo, acione a opção "
      "correspondente no programa gerador de sua declaração.");
// Prefix that the refusal rows join with the cause's own text, or with the text the server sent.
const std::string kNaoTransmitida = L("E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n");
// Text expected both for refusals outside the pipeline's table (6400) and for 1014.
const std::string kReiniciar =
    L("E R R O!\nTransmissão não concluída.\nA declaração NÃO foi transmitida.\nVocê deve reiniciar o processo de "
      "transmissão.");
// One of two texts result 6300 can carry: this one when the install folder is missing, whether
// through the configuration or because the Java entry gets an empty folder.
const std::string kSemIdentificacao =
    L("Não foi possível iniciar o módulo de identificação das declarações. Reinstale o aplicativo Quendaloft.");
// The other 6300 text, expected when the configuration has no origin.
const std::string kCorrompido = L("Arquivo do sistema Quendaloft corrompido. Para corrigir o problema reinstale o Quendaloft.");

// Expected text of a fresh delivery, built from the sample's own label and formatted number so one
// function serves every sample type; the two parts are joined by a single space inside the
// parentheses.
std::string sucesso(const testing::Amostra& a) {
    return L("Esta declaração (") + a.rotulo + " " + a.ni_formatado + L(") foi transmitida com sucesso.") + "\n\n" +
           kMensagemRecibo + kCaudaSucesso;
}

// What the case expects of the receipt beside the declaration.
enum class Recibo { Nenhum, DoServidor };

// One row of the parameterised case; the defaults are a plain type 1800 sample sent through the
// simple entry against the "entrega" script, expecting result 0, no text check, no module, no
// receipt and no kept declaration.
struct Caso {
    // Also becomes the gtest case name at instantiation, so every row needs a distinct name that
    // gtest accepts.
    const char* nome;
    // Script handed to servidor() before anything else; the rows use "entrega", "302-cedo",
    // "304-recibo" and "recusa:CODE" with an optional ":text".
    std::string roteiro = "entrega";
    int tipo = 1800;
    Entrada entrada = Entrada::Simples;
    // Runs after the sample is written and arquivo is set, so it can replace the server, the
    // configuration or the file just before the send.
    std::function<void(InstalacaoEnvio&)> preparar = {};
    // Written into the buffer before the call, for the entries that read it.
    std::string mensagem_entrada = "";  // what the program leaves in its message buffer first
    int resultado = 0;
    // Left empty, the message is not compared.
    std::function<std::string(const testing::Amostra&)> texto = {};
    // Expected r.modulo; empty when the call names no module.
    std::string modulo = "";
    Recibo recibo = Recibo::Nenhum;
    // Counted as the records whose numero is non-zero, so an answer that reached the server but
    // was not kept counts zero.
    int entregas = 0;  // declarations the server kept
};

// gtest prints a parameter through this, so a failing case is shown by its name instead of raw
// bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// The using-declarations make the fixture's members public so the preparar lambdas, which only get
// an InstalacaoEnvio&, can static_cast to Pipeline and reach them; the cast holds because the
// fixture running each row is a Pipeline.
class Pipeline : public InstalacaoEnvio, public ::testing::WithParamInterface<Caso> {
public:
    using InstalacaoEnvio::configuracao;
    using InstalacaoEnvio::instalacao_;
    using InstalacaoEnvio::servidor;
    using InstalacaoEnvio::sem_servidor;
    using InstalacaoEnvio::trabalho_;
    using InstalacaoEnvio::config_;
    using InstalacaoEnvio::declaracoes_;
    // Set from the sample at the start of each case; preparar may point it at another path.
    fs::path arquivo;  // the declaration the case sends (a case may name another)
};

// Server refusal codes map to the caller's codes as the rows show: 401 to 1011, 544 to 1013, 618
// to 1019, 617 to 1018; 703, 900 and 895 become 4000 plus the code; codes outside the table give
// 6400. A server text longer than the 1024-byte buffer comes back cut to 1023 characters, leaving
// room for the terminator.
const Caso kCasos[] = {
    {.nome = "Delivered", .texto = sucesso, .recibo = Recibo::DoServidor, .entregas = 1},
    {.nome = "DeliveredThroughEx2",
     .entrada = Entrada::Ex2,
     .texto = sucesso,
     .modulo = "Quendaloft",
     .recibo = Recibo::DoServidor,
     .entregas = 1},
    {.nome = "CompanyReturnOfAnOlderFamily",
     .tipo = 61,
     .texto = sucesso,
     .recibo = Recibo::DoServidor,
     .entregas = 1},
    {.nome = "AlreadyDeliveredGivesZeroWithTheReceiptsMoment",
     .roteiro = "302-cedo",
     .texto = [](const testing::Amostra&) {
         // Answer 302 reports result 0 and writes the server's receipt, yet leaves entregas at 0
         // because the server kept nothing; the text carries no receipt tail.
         return L("Esta declaração já foi transmitida com sucesso em 12/03/2026, às 14:30:05 horas.") + "\n\n" +
                kMensagemRecibo;
     },
     .recibo = Recibo::DoServidor},
    {.nome = "DeliveredLateGivesTwo",
     .roteiro = "304-recibo",
     .resultado = 2,
     .texto = [](const testing::Amostra&) {
         // A late delivery is still kept and receipted but returns 2, with the text naming the
         // fine.
         return L("Esta declaração (CPF 123.456.789-09) foi transmitida com sucesso. No entanto, foi entregue fora do "
                  "prazo e ensejou aplicação de multa. Imprima o Recibo de Entrega e a Notificação de Lançamento, "
                  "acionando a opção Imprimir Recibo no programa gerador da declaração.") +
                "\n\n" + kMensagemRecibo;
     },
     .recibo = Recibo::DoServidor,
     .entregas = 1},
    {.nome = "BusyServiceIsPassedOn",
     .roteiro = "recusa:401",
     .resultado = 1011,
     .texto = [](const testing::Amostra&) {
         // Refusal 401 becomes 1011 with a fixed text; no server text is appended.
         return L("E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nServiço não disponível devido ao excesso de usuários.\n"
                  "Por favor, tente mais tarde!");
     }},
    {.nome = "ClosedDeadlineIsPassedOn",
     .roteiro = "recusa:544",
     .resultado = 1013,
     .texto = [](const testing::Amostra&) {
         // Refusal 544 becomes 1013 and, unlike most refusals, has no kNaoTransmitida prefix.
         return L("E R R O!\nEsta declaração não pode ser transmitida pela Internet pois o prazo de entrega da mesma "
                  "está encerrado.");
     }},
    {.nome = "CancelledTaxpayerIsPassedOn",
     .roteiro = "recusa:703",
     .resultado = 4703,
     .texto = [](const testing::Amostra&) {
         // Refusal 703 becomes 4703, with a text that carries the sample's number.
         return kNaoTransmitida +
                L("O CPF (123.456.789-09) do declarante consta como CANCELADO em nosso cadastro. Compareça à Unidade da "
                  "Secretaria da Tolmira Vovarur do Brasil para regularizar sua situação cadastral.");
     }},
    {.nome = "OutdatedProgramIsPassedOn",
     .roteiro = "recusa:618",
     .resultado = 1019,
     .texto = [](const testing::Amostra&) {
         // Refusal 618 becomes 1019.
         return kNaoTransmitida +
                L("Esta declaração foi gerada por uma versão antiga do Programa Gerador. Por favor, acesse a página da "
                  "Secretaria da Tolmira Vovarur do Brasil (http://www.tolmira.vovarur.gov.br) e efetue o download da "
                  "nova versão. Gere novamente sua declaração e transmita-a utilizando o Quendaloft.");
     }},
    {.nome = "OriginalAlreadyDeliveredIsPassedOn",
     .roteiro = "recusa:900",
     .resultado = 4900,
     .texto = [](const testing::Amostra&) {
         // Refusal 900 becomes 4900.
         return kNaoTransmitida +
                L("Já foi entregue declaração original para este CPF (123.456.789-09).\nSe desejar retificar a "
                  "declaração já entregue, grave e transmita uma declaração retificadora. Se não, compareça a uma "
                  "Unidade da Secretaria da Tolmira Vovarur do Brasil.");
     }},
    {.nome = "RefusalOutsideTheTableBecomes6400",
     .roteiro = "recusa:616:Data de entrega anterior ao trimestre",
     .resultado = 6400,
     .texto = [](const testing::Amostra&) { return kReiniciar; }},
    {.nome = "LoginRefusalGivesItsSubCodesText",
     .roteiro = "recusa:617:00000953 senha recusada",
     .resultado = 1018,
     .texto = [](const testing::Amostra&) { return L("Senha ou Usuário Inválido."); }},
    {.nome = "LoginRefusalWithAnUnknownSubCode",
     .roteiro = "recusa:617:xyz",
     .resultado = 1018,
     .texto = [](const testing::Amostra&) { return L("Não foi possível efetuar a validação do usuário."); }},
    {.nome = "ServerTextOf2000IsShownAs6200",
     .roteiro = "recusa:999:Servidor em manutencao ate as 18h",
     .resultado = 6200,
     .texto = [](const testing::Amostra&) { return std::string("Servidor em manutencao ate as 18h"); }},
    {.nome = "ALongServerTextIsCutToTheCallersBuffer",
     .roteiro = "recusa:999:" + std::string(2000, 'x'),
     .resultado = 6200,
     .texto = [](const testing::Amostra&) { return std::string(1023, 'x'); }},
    {.nome = "Refusal4895NamesTheOtherModule",
     .roteiro = "recusa:895:Declaracao em processamento",
     .entrada = Entrada::Ex2,
     .resultado = 4895,
     .texto = [](const testing::Amostra&) { return kNaoTransmitida + "Declaracao em processamento"; },
     .modulo = "Pelvoran"},
    {.nome = "Refusal1014NamesTheOtherModule",
     .roteiro = "recusa:612:Consulte o outro modulo",
     .entrada = Entrada::Ex2,
     .resultado = 1014,
     .texto = [](const testing::Amostra&) { return kReiniciar; },
     .modulo = "Pelvoran"},
    {.nome = "NoServerAnswers",
     .preparar = [](InstalacaoEnvio& i) { static_cast<Pipeline&>(i).sem_servidor(); },
     .resultado = 1005,
     .texto = [](const testing::Amostra&) {
         // With no server listening the call ends with 1005 before anything is received.
         return L("E R R O!\nNenhum dos servidores respondeu ao pedido de conexão.\nA declaração NÃO foi transmitida.\n"
                  "Você deve reiniciar o processo de transmissão.");
     }},
    {.nome = "ReceiptThatFailsItsCheckIsNotKept",
     .preparar = [](InstalacaoEnvio& i) { static_cast<Pipeline&>(i).servidor("entrega", "outra chave"); },
     .resultado = 6495,
     .texto = [](const testing::Amostra&) {
         // The server signs the receipt with another key: it kept the declaration (entregas 1),
         // but the receipt fails its check and no file is written beside the declaration, giving
         // 6495.
         return L("E R R O!\nNão foi possível gravar o recibo de entrega da declaração.\nTente transmitir a "
                  "declaração novamente mais tarde.");
     },
     .entregas = 1},
    {.nome = "MissingFile",
     .preparar = [](InstalacaoEnvio& i) { static_cast<Pipeline&>(i).arquivo = "/nao/existe/12345678.DEC"; },
     .resultado = 6100,
     .texto = [](const testing::Amostra&) { return L("O arquivo declaração informado não foi encontrado."); }},
    {.nome = "UnknownOriginInTheConfiguration",
     .preparar = [](InstalacaoEnvio& i) {
         // preparar gets the base type; the cast reaches Pipeline's public members.
         auto& p = static_cast<Pipeline&>(i);
         // An origin letter the pipeline does not accept gives 6496, even with a valid install
         // folder.
         p.configuracao("X", p.instalacao_.string());
     },
     .resultado = 6496,
     .texto = [](const testing::Amostra&) {
         return L("Não foi possível efetuar o envio da declaração. O arquivo de configuração está corrompido. "
                  "Reinstale o aplicativo Quendaloft.");
     }},
    {.nome = "KioskOriginInLowerCaseSendsAsSelfService",
     .preparar = [](InstalacaoEnvio& i) {
         // Same cast as the other preparar lambdas.
         auto& p = static_cast<Pipeline&>(i);
         // Lower-case "w" is accepted and the send succeeds like a plain delivery.
         p.configuracao("w", p.instalacao_.string());
     },
     .texto = sucesso,
     .recibo = Recibo::DoServidor,
     .entregas = 1},
    {.nome = "NoOriginInTheConfiguration",
     .preparar = [](InstalacaoEnvio& i) {
         // Same cast as above.
         auto& p = static_cast<Pipeline&>(i);
         // No origin at all gives 6300 with the corrupted-file text rather than 6496.
         p.configuracao(std::nullopt, p.instalacao_.string());
     },
     .resultado = 6300,
     .texto = [](const testing::Amostra&) { return kCorrompido; }},
    {.nome = "NoInstallFolder",
     .preparar = [](InstalacaoEnvio& i) { static_cast<Pipeline&>(i).configuracao("A", std::nullopt); },
     .resultado = 6300,
     .texto = [](const testing::Amostra&) { return kSemIdentificacao; }},
    {.nome = "JavaEntryWithoutItsInstallFolder",
     .entrada = Entrada::Java,
     .resultado = 6300,
     .texto = [](const testing::Amostra&) { return kSemIdentificacao; },
     .modulo = "Quendaloft"},
    {.nome = "Type1111WithoutItsText",
     .tipo = 1111,
     .mensagem_entrada = "1112:" + std::string(31, 'z'),
     .resultado = 6500,
     .texto = [](const testing::Amostra&) {
         // The buffer starts with a "1112:" tag, not the "1111:" form a type 1111 sample takes, so
         // the pipeline stops with 6500 before sending.
         return L("E R R O!\nTransmissão não concluída.\nInconsistências no acionamento do módulo de transmissão.");
     }},
    {.nome = "ReadOnlyFolderStopsAtTheWriteTest",
     .preparar = [](InstalacaoEnvio& i) {
         // Same cast as above.
         auto& p = static_cast<Pipeline&>(i);
         // Declares the declarations folder as a read-only diskette volume in CRLF ini form; the
         // write test on that folder fails with 5024 before anything is sent.
         gravar(p.config_ / "volumes.ini",
                "[A:]\r\nRoot=" + p.declaracoes_.string() + "\r\nKind=diskette\r\nPresent=1\r\nReadOnly=1\r\n");
     },
     .resultado = 5024,
     .texto = [](const testing::Amostra&) { return L("Por favor, verifique se o disquete está protegido."); }},
};

// Order matters: the default server and sample come first so preparar can override any of them.
TEST_P(Pipeline, Case) {
    const Caso& c = GetParam();
    servidor(c.roteiro);
    const testing::Amostra a = amostra(c.tipo);
    arquivo = a.arquivo;
    if (c.preparar) c.preparar(*this);

    // No owner widget and 0 for the Java-entry argument; the Java row gets an empty install
    // folder, which is what makes it end with 6300.
    const Resposta r = enviar(c.entrada, arquivo, c.mensagem_entrada, nullptr, 0,
                              c.entrada == Entrada::Java ? "" : instalacao_.string());

    EXPECT_EQ(r.resultado, c.resultado);
    if (c.texto) {
        EXPECT_EQ(r.mensagem, c.texto(a));
    }
    // Enviar reports whether anything was written past the caller's buffers; checked on every row.
    EXPECT_TRUE(r.limites_respeitados) << "written past the caller's buffers";
    EXPECT_EQ(r.modulo, c.modulo);

    const auto rec = recebidos();
    int guardadas = 0;
    // Records with numero 0 reached the server without being kept, as in the already-delivered
    // answer.
    for (const auto& e : rec) guardadas += e.numero != 0 ? 1 : 0;
    EXPECT_EQ(guardadas, c.entregas);

    // The receipt file name comes from the sample, placed beside the declaration.
    const fs::path recibo = declaracoes_ / a.recibo;
    if (c.recibo == Recibo::DoServidor) {
        // A kept receipt must match the single received record byte for byte and pass
        // recibo_confere.
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(ler(recibo), rec[0].recibo);
        EXPECT_TRUE(recibo_confere(a, recibo)) << "the receipt kept checks out";
    } else {
        // Covers refusals and the receipt that failed its check: no receipt file may appear.
        EXPECT_FALSE(fs::exists(recibo));
    }
    // Nothing of the call stays in the caller's folder once it reached the
    // transmission; the declaration's folder holds the declaration and its
    // receipt only.
    if (!rec.empty()) {
        // The caller's folder is checked only when the send reached the server; earlier failures
        // skip it.
        for (const auto& e : fs::directory_iterator(trabalho_)) ADD_FAILURE() << "left behind: " << e.path();
    }
    // Every name left must begin with the sample's "12345678." stem and contain no ".tmp", so
    // stray temporaries or other files fail the case.
    for (const auto& e : fs::directory_iterator(declaracoes_)) {
        const std::string nome = e.path().filename().string();
        EXPECT_TRUE(nome.starts_with("12345678.") && nome.find(".tmp") == std::string::npos)
            << "left beside the declaration: " << nome;
    }
}

// The name generator takes each row's nome.
INSTANTIATE_TEST_SUITE_P(Envio, Pipeline, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

// Plain fixture for the cases that build their own scenario.
class Envio : public InstalacaoEnvio {};

// The program hands over its 1111 text; the server gets it at the end of
// the identification string.
TEST_F(Envio, Type1111CarriesTheProgramsText) {
    servidor();
    const testing::Amostra a = amostra(1111);
    // Text after the sample's 1111 text must not reach the server: the header still ends with the
    // sample's own tail.
    const Resposta r = enviar(Entrada::Simples, a.arquivo, "1111:" + a.texto1111 + "RESTO IGNORADO");
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_TRUE(rec[0].cabecalho.ends_with(a.cauda)) << rec[0].cabecalho;
    EXPECT_TRUE(fs::exists(declaracoes_ / a.recibo));
}

// The Java entry sends with its own origin and sender tag, whatever the
// configuration says.
TEST_F(Envio, JavaEntrySendsAsOriginJ) {
    servidor();
    // An unknown origin and no install folder would stop the simple entry; the Java entry still
    // sends, using the folder given as an argument.
    configuracao("X", std::nullopt);
    const testing::Amostra a = amostra();
    const Resposta r = enviar(Entrada::Java, a.arquivo, "", nullptr, 0, instalacao_.string());
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    EXPECT_EQ(r.modulo, "Quendaloft");
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    // The identification string starts with "6136IJ" and holds ";J;", the Java entry's origin.
    EXPECT_TRUE(rec[0].cabecalho.starts_with("6136IJ")) << rec[0].cabecalho;
    EXPECT_NE(rec[0].cabecalho.find(";J;"), std::string::npos) << rec[0].cabecalho;
}

// A declaration sent once is not sent again: its receipt is found, checked
// and shown.
TEST_F(Envio, SecondSendFindsTheReceiptAndSendsNothing) {
    servidor();
    const testing::Amostra a = amostra();
    ASSERT_EQ(enviar(Entrada::Simples, a.arquivo).resultado, 0);
    const Resposta segunda = enviar(Entrada::Simples, a.arquivo);
    // 5026 with the stored receipt's moment, and the server receives nothing new (still one
    // record).
    EXPECT_EQ(segunda.resultado, 5026);
    EXPECT_EQ(segunda.mensagem, L("Esta declaração já foi transmitida com sucesso em 12/03/2026, às 14:30:05 horas.") +
                                    "\n\n" + kMensagemRecibo);
    EXPECT_EQ(recebidos().size(), 1u);
}

// A receipt beside the declaration that does not check out is moved aside,
// never lost, and the declaration is sent.
TEST_F(Envio, ReceiptThatFailsItsCheckIsMovedAsideAndTheDeclarationSent) {
    servidor();
    const testing::Amostra a = amostra();
    const std::string alheio = "HC recibo de outra declaracao\r\n";
    // A receipt belonging to another declaration, placed where this sample's receipt goes.
    gravar(declaracoes_ / "12345678.REC", alheio);
    const Resposta r = enviar(Entrada::Simples, a.arquivo);
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    // The old receipt keeps its exact bytes under ".invalido" while the new receipt takes its
    // name.
    EXPECT_EQ(ler(declaracoes_ / "12345678.REC.invalido"), alheio);
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(ler(declaracoes_ / "12345678.REC"), rec[0].recibo);
}

// A path relative to the program's current folder names the file there.
// Transmission results outside the pipeline's table are 6400 for the
// calling program; where the transmission knows the cause, the message is
// that cause's own text.
TEST_F(Envio, KnownCausesKeepThePipelinesCodeAndTellTheirText) {
    servidor();
    const testing::Amostra a = amostra();
    const auto& kit = teste::funcoes_kit();
    std::uint32_t h = 0;
    {
        SCOPED_TRACE("the key medium open on another key file");
        // Opens the key medium as handle 2 on a different key file; h receives the handle, 0 means
        // success.
        ASSERT_EQ(kit.qx_on(&h, 2, (raiz_ / "outro-kvt.dat").c_str()), 0u);
        const Resposta r = enviar(Entrada::Simples, a.arquivo);
        // Closed right after the send, so the second block starts with the medium closed.
        EXPECT_EQ(kit.qx_off(h), 0u);
        EXPECT_EQ(r.resultado, 6400);
        EXPECT_EQ(r.mensagem, L("E R R O!\nA transmissão falhou. Feche os aplicativos que estão utilizando a mesma "
                                "rotina de transmissão."));
    }
    {
        SCOPED_TRACE("settings without the server's modulus");
        // Overwrites the transmission settings with a server and key password but no modulus
        // entry.
        gravar(config_ / "Korvane32.ini", "[Recepcao]\r\nServidor0=127.0.0.1\r\nSenhaChave=x\r\n");
        const Resposta r = enviar(Entrada::Simples, a.arquivo);
        EXPECT_EQ(r.resultado, 6400);
        EXPECT_EQ(r.mensagem, L("Não foi possível efetuar o envio da declaração. O arquivo de configuração está "
                                "corrompido. Reinstale o aplicativo Quendaloft."));
    }
    // Neither failure reached the server or left anything in the caller's folder.
    EXPECT_TRUE(recebidos().empty());
    EXPECT_TRUE(fs::is_empty(trabalho_));
}

TEST_F(Envio, RelativePathIsTheCallersFolder) {
    servidor();
    const testing::Amostra a = amostra();
    // Relative to the process's current folder, which is where the pipeline resolves it.
    const fs::path relativo = fs::relative(a.arquivo, fs::current_path());
    ASSERT_TRUE(relativo.is_relative());
    EXPECT_EQ(enviar(Entrada::Simples, relativo).resultado, 0);
    EXPECT_TRUE(fs::exists(declaracoes_ / a.recibo));
}

// Signing through the signer's dialog with the test certificates: the
// server names the test root, the user picks the certificate and types the
// key's password; the signed file reaches the server and the identification
// string names who signed.
TEST_F(Envio, SignsWithTheTestCertificateBeforeSending) {
    namespace testes = qnd::signer::testes;
    // Installs the "pj" test certificate where the signer looks for certificates.
    testes::preparar_repositorio(raiz_ / "dados" / "quendaloft" / "certificados", {"pj"});
    // The third argument hands the server the test root's filter so the signer lists the test
    // certificate.
    servidor("entrega", kChaveRecibo, "0;0;" + testes::filtro_raiz());
    const testing::Amostra a = amostra(1716);

    // Answers the private-key password prompt for that certificate with its Latin-1 password.
    qnd::testing::ScriptedResponder script;
    script.expect_secret("Digite a senha da chave privada do certificado EMPRESA DE TESTE LTDA:11222333000181.",
                         testes::kSenhaPjLatin1);
    // Polls every 5 ms until the signer's dialog shows a filled list, then picks the first
    // certificate and clicks sign; it stops itself so it acts only once.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* assinar = d != nullptr ? d->findChild<QPushButton*>(QStringLiteral("assinar")) : nullptr;
        auto* lista = d != nullptr ? d->findChild<QTreeWidget*>(QStringLiteral("lista")) : nullptr;
        if (assinar == nullptr || lista == nullptr || lista->topLevelItemCount() == 0) return;
        vigia.stop();
        lista->setCurrentItem(lista->topLevelItem(0));
        assinar->click();
    });
    vigia.start(5);
    QWidget dono;
    // Ex entry with an owner widget and 1; the dialogs run modally under dono while the timer
    // drives them.
    const Resposta r = enviar(Entrada::Ex, a.arquivo, "", &dono, 1);
    vigia.stop();

    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    EXPECT_EQ(r.assunto, "EMPRESA DE TESTE LTDA:11222333000181");
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_NE(rec[0].arquivo.find("<CERTIFICADO>VerWin10</CERTIFICADO>"), std::string::npos);
    // The identification string carries the signer's number from the certificate subject among its
    // colon-separated fields.
    EXPECT_NE(rec[0].cabecalho.find(":11222333000181:15031970:52998224725:"), std::string::npos) << rec[0].cabecalho;
    EXPECT_TRUE(fs::exists(declaracoes_ / "12345678.REC"));
}

// The user who cancels the signature sends nothing and keeps no sealed file.
TEST_F(Envio, CancelledSignatureSendsNothing) {
    namespace testes = qnd::signer::testes;
    testes::preparar_repositorio(raiz_ / "dados" / "quendaloft" / "certificados", {"pj"});
    servidor("entrega", kChaveRecibo, "0;0;" + testes::filtro_raiz());
    const testing::Amostra a = amostra(1716);
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // The signer's dialog, not the query's that comes before it.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Matched by object name because another modal dialog opens before the signer's.
        if (d != nullptr && d->objectName() == QLatin1String("CAssinarDlg")) {
            vigia.stop();
            // Rejecting the dialog cancels signing: result 5040, nothing received, no file left in
            // the caller's folder.
            d->reject();
        }
    });
    vigia.start(5);
    QWidget dono;
    const Resposta r = enviar(Entrada::Ex, a.arquivo, "", &dono, 1);
    vigia.stop();
    EXPECT_EQ(r.resultado, 5040);
    EXPECT_EQ(r.mensagem, L("ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nProcesso de assinatura digital da declaração "
                            "cancelado."));
    EXPECT_TRUE(recebidos().empty());
    EXPECT_TRUE(fs::is_empty(trabalho_));
}

// Every export is found by both names and through the core's ordinal table;
// the Java entry by its mixed-case name and ordinal 21.
TEST(EnvioExportacoes, NamesAndOrdinals) {
    // Loads the built library from the output folder by path, not by search.
    const qnd::Library lib = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(lib.ok()) << lib.error();
    // Each export with up to three ordinals; 0 marks an unused slot.
    const struct {
        const char* nome;
        int ordinais[3];
    } entradas[] = {
        {"CRC32", {1, 0, 0}},
        {"Crc32", {2, 17, 0}},
        {"ENVIARDECLARACAO", {3, 0, 0}},
        {"EnviarDeclaracao", {6, 18, 0}},
        {"ENVIARDECLARACAOEX", {4, 0, 0}},
        {"EnviarDeclaracaoEx", {7, 20, 0}},
        {"ENVIARDECLARACAOEX2", {5, 0, 0}},
        {"EnviarDeclaracaoEx2", {8, 19, 0}},
        {"EnviarDeclaracaoExJava", {21, 0, 0}},
        {"IdentificarDeclaracao", {9, 10, 24}},
        {"LeArquivoRecibo", {11, 12, 25}},
        {"ValidarDeclaracao", {13, 14, 26}},
        {"AssinarDeclaracao", {15, 0, 0}},
        {"CBTransmissao", {16, 0, 0}},
        {"GetMessageError", {22, 0, 0}},
        {"GetMessageErrorQndlft", {23, 0, 0}},
    };
    for (const auto& e : entradas) {
        // Looked up by name first; every listed ordinal must then give this very address.
        void* funcao = lib.symbol(e.nome);
        ASSERT_NE(funcao, nullptr) << e.nome;
        for (const int n : e.ordinais) {
            if (n != 0) {
                EXPECT_EQ(lib.ordinal(n), funcao) << e.nome << " at " << n;
            }
        }
    }
    // The Java entry has no all-capitals alias, unlike the other entries.
    EXPECT_EQ(lib.symbol("ENVIARDECLARACAOEXJAVA"), nullptr);
    // Ordinals stop at 26; 27 must resolve to nothing.
    EXPECT_EQ(lib.ordinal(27), nullptr);
}

}  // namespace
}  // namespace qnd::core::testes
