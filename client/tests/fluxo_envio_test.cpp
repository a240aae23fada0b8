// The transmission page's flow, driven without widgets, over the real core
// and transmission library against the reception server on loopback. Every
// prompt is answered by its exact text, in order; each case also checks what
// reached the server (the header record and the identification string), the
// receipt beside the declaration and the files left behind.
#include "client/tests/envio_fixture.hpp"

#include "client/controlador_envio.hpp"
#include "client/preferencias.hpp"
#include "client/quendaloft_app.hpp"
#include "core/dravenol.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "core/trabalho_envio.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/file_access_override.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

namespace qnd::client::testes {
namespace {

// Converts a UTF-8 literal to the Latin-1 bytes the page's prompts carry, so expected texts
// compare byte for byte. Only the first piece of a split literal gets the u8 prefix, and adjacent
// literals take that prefix when they join, so multi-line arguments work. The result is a
// std::string, so it can be joined with + to other strings.
#define L(texto) ::qnd::latin1(u8##texto).str()

// Every expected success prompt places this text after a blank line, following the page's own
// sentence and before the tail. Prompts are matched exactly, so a change here must match what the
// server's receipt carries.
const std::string kMensagemRecibo = "Declaracao recebida com sucesso";
// Tail of the success prompt when the user chose the file on the page; most success cases reach it
// through sucesso(f.d, kCaudaPadrao).
const std::string kCaudaPadrao =
    L("\n\nO recibo de entrega via Internet está disponível em seu computador junto com a declaração transmitida."
      "\n\nPara imprimi-lo, acione a opção correspondente no programa gerador de sua declaração.");
// Tail used only by DeclaracaoInformada, where the program was started with the declaration
// already given. It differs from kCaudaPadrao only in the middle sentence.
const std::string kCaudaInformada =
    L("\n\nO recibo de entrega via Internet está disponível em seu computador.\n\nPara imprimi-lo, acione a opção "
      "correspondente no programa gerador de sua declaração.");
// Tail of the CdRom case. That prompt has no kMensagemRecibo part, because no receipt is written
// beside a read-only medium.
const std::string kCaudaCdRom = L("\n\nCarimbe o recibo de entrega e devolva o CD-ROM ao contribuinte.");

// Builds the expected success prompt from the run's own declaration. For Pessoa1800 the label and
// number give "(CPF 123.456.789-09)", followed by a blank line, kMensagemRecibo and the tail.
// Since it reads rotulo and ni_formatado from `d`, it fits any model.
std::string sucesso(const DeclaracaoTeste& d, const std::string& cauda) {
    return L("Esta declaração (") + d.rotulo + " " + d.ni_formatado + L(") foi transmitida com sucesso.") + "\n\n" +
           kMensagemRecibo + cauda;
}

// Short alias used throughout the cases; it returns the whole file as one string, so a comparison
// also catches trailing bytes.
std::string ler(const fs::path& p) { return ler_arquivo(p); }

// The header record as it reached the server:
// sender;type;origin;version;0;fixed:attempt:address:size:number:identification
struct Cabecalho {
    // remetente, tipo, origem and versao are the first four ';' fields. fixo, tamanho and ni are
    // colon fields 0, 3 and 4, and identificacao is everything after the fifth colon. The fifth
    // ';' field and colon fields 1 and 2 are read but not kept.
    std::string remetente, tipo, origem, versao, fixo, tamanho, ni, identificacao;
};

// Returns an all-empty Cabecalho when the record has fewer than five ';' or five ':' separators,
// so a malformed record fails the later EXPECT_EQs with readable values instead of crashing.
// Example: "S;T;O;V;0;2:1:addr:4096:12345678909:X:0:Y" gives fixo "2", tamanho "4096", ni
// "12345678909" and identificacao "X:0:Y". The identification keeps its own colons because only
// the first five are split off.
Cabecalho ler_cabecalho(const std::string& registro) {
    std::vector<std::string> partes;
    std::size_t de = 0;
    // Each pass takes one ';'-terminated field and moves `de` past its separator; after five
    // passes `de` points at the colon-separated part.
    for (int i = 0; i < 5; ++i) {
        const auto p = registro.find(';', de);
        if (p == std::string::npos) return {};
        partes.push_back(registro.substr(de, p - de));
        de = p + 1;
    }
    std::string resto = registro.substr(de);
    std::vector<std::string> campos;
    // Cuts five ':'-terminated fields off the front of `resto`, leaving the identification string,
    // which may hold further colons, untouched.
    for (int i = 0; i < 5; ++i) {
        const auto p = resto.find(':');
        if (p == std::string::npos) return {};
        campos.push_back(resto.substr(0, p));
        resto = resto.substr(p + 1);
    }
    // partes[4] and campos[1..2] are dropped here; add members to Cabecalho before checking them.
    return {partes[0], partes[1], partes[2], partes[3], campos[0], campos[3], campos[4], resto};
}

// Declared ahead because the fixture's parameter type names Caso, while Caso's callbacks take a
// FluxoEnvio&, so neither can be fully defined first.
struct Caso;

// The parameterized fixture. The using-declarations make the base fixtures' protected members
// public, so the free lambdas in each Caso can reach them through the FluxoEnvio& they receive.
class FluxoEnvio : public InstalacaoEnvio, public ::testing::WithParamInterface<Caso> {
public:
    using InstalacaoEnvio::declaracoes_;
    using InstalacaoEnvio::instalacao_;
    using InstalacaoEnvio::recebidos;
    using InstalacaoEnvio::recibo_para;
    using InstalacaoEnvio::servidor;
    using InstalacaoEnvio::sem_servidor;
    using InstalacaoEnvio::trabalho_;
    using Instalacao::raiz_;
    using Instalacao::valor_ini;
    using Instalacao::variaveis_;

    // The parts of one run the case's steps reach.
    DeclaracaoTeste d;
    // Built fresh in rodar for each case. Members are destroyed in reverse order of declaration,
    // so `c` (declared later) goes before `app` and `vista`, which it was constructed from; keep
    // this order.
    std::unique_ptr<CQuendaloftApp> app;
    // Held as shared_ptr because ServicosEnvio takes shared ownership in rodar, while the case's
    // checks still read `chamadas` and set the answers through this pointer.
    std::shared_ptr<DialogosFalsos> dialogos;
    // Wraps the real core returned by nucleo_dravenol(); cases read `assinaturas` and can set
    // `resultado_assinatura` before the send.
    std::shared_ptr<NucleoAssinaturaFalsa> nucleo;
    VistaFalsa vista;
    std::unique_ptr<ControladorEnvio> c;
    // Wraps the real transmission so a case can hook `antes`/`depois` around each transmission, as
    // the diskette cases do with `depois`.
    std::shared_ptr<TransmissaoObservada> transmissao;
    // Expectations are queued here by rodar from Caso::mensagens. `acoes` lets a case act on a
    // prompt before it is answered.
    RespostasComAcao respostas;
    // Passed to ControladorEnvio::ativar; the printing cases set it to 1 in `preparar`, which runs
    // before ativar.
    int modo_impressao = 0;
    // Passed to ativar as the initial unit; no case here sets it, so it stays empty.
    std::string unidade_inicial;

    // The default action. The first processar runs what choosing the file posted, so the
    // identification finishes before Send; the second runs what the send itself posted.
    void escolher_e_enviar() {
        c->arquivo_escolhido(d.arquivo.string());
        vista.processar();
        c->enviar();
        vista.processar();
    }

    // The identification string this run should have sent, given its
    // variable parts: the origin code, the start mode, the unit's part and
    // the signer's part.
    std::string identificacao(const recepcao::Recebido& r, const std::string& codigo, int modo,
                              const std::string& parte_unidade = "", bool assinada = false) const {
        // The CRC-32 of exactly the bytes the server received, not of the declaration on disk.
        // crc_text writes it into an 11-byte buffer that includes the terminator.
        const std::string crc = [&] {
            char t[11];
            qnd::crc_text(qnd::crc32_of(r.arquivo.data(), r.arquivo.size()), t);
            return std::string(t);
        }();
        // Example: a declaration with tipo 1800, code " " and mode 2 gives
        // "<controle>:0:<crc>:A:00:<ano>: :2"; a tipo below 1000 would put "01" in place of "00".
        // parte_unidade, when given, follows the mode directly.
        std::string s = d.controle + ":0:" + crc + ":A:" + (d.tipo < 1000 ? "01" : "00") + ":" + std::to_string(d.ano) +
                        ":" + codigo + ":" + std::to_string(modo) + parte_unidade;
        // A signed declaration adds the signer's identity and the size before signing to the
        // identification.
        if (assinada) {
            // The received file is the signed one, so the signature's length is taken off the
            // size. This text is 45 characters, so 5000 received bytes give ":4955". It must
            // match, byte for byte, what NucleoAssinaturaFalsa::AssinarDeclaracao appends.
            const std::size_t assinatura = std::strlen("<CERTIFICADO>VerWin10</CERTIFICADO>ASSINATURA");
            s += std::string(":") + NucleoAssinaturaFalsa::kIdentidade + ":" +
                 std::to_string(r.arquivo.size() - assinatura);
        }
        // The model's tail goes last; the Plvt cases overwrite f.d.cauda before calling this,
        // because the retry flag sits inside that tail.
        return s + d.cauda;
    }

    // The one delivery of the run, checked against the declaration.
    Cabecalho entrega_unica() {
        // EXPECT rather than ASSERT, so a wrong count is reported and the checks still run on the
        // first delivery; with none, an empty Cabecalho is returned.
        const auto rec = recebidos();
        EXPECT_EQ(rec.size(), 1u);
        if (rec.empty()) return {};
        const Cabecalho h = ler_cabecalho(rec[0].cabecalho);
        // The sender tag is a fixed value, so a header built with another kind of record fails
        // here first.
        EXPECT_EQ(h.remetente, "8849VLB") << "the sender tag, and the record's kind";
        EXPECT_EQ(h.tipo, std::to_string(d.tipo));
        EXPECT_EQ(h.ni, d.ni);
        // The size field must equal the byte count the server actually received.
        EXPECT_EQ(h.tamanho, std::to_string(rec[0].arquivo.size()));
        // `completo` must hold, i.e. the server recorded the upload as whole; a cut-off upload
        // fails here even with a correct header.
        EXPECT_TRUE(rec[0].completo);
        return h;
    }

    // The receipt the server sent lies beside the declaration and checks out.
    void recibo_aceito() {
        // The path comes from the controller's record after the run; the ASSERTs return from this
        // helper early when the file or the single delivery is missing.
        const fs::path recibo = c->registro().caminhoRecibo;
        ASSERT_TRUE(fs::exists(recibo)) << recibo;
        ASSERT_EQ(recebidos().size(), 1u);
        // The file on disk must equal, byte for byte, the receipt the server recorded sending.
        EXPECT_EQ(ler(recibo), recebidos()[0].recibo);
        // Works on a copy, so the core's read cannot change the controller's record that later
        // checks use.
        RegistroDeclaracao r = c->registro();
        // The core's own receipt reader must accept the file (return 1), and the date it reads
        // must be the moment the server stamps on every receipt.
        EXPECT_EQ(::LeArquivoRecibo(&r), 1);
        EXPECT_EQ(std::string(r.dataRecibo), data_recibo());
    }

    // Nothing of the try is left: the probe, the sealed file, the report,
    // the receipt's temporary file.
    void nada_deixado() {
        // After a run the work folder must be empty; each entry left is reported as its own
        // failure.
        for (const auto& e : fs::directory_iterator(trabalho_)) ADD_FAILURE() << "left in the work folder: " << e.path();
        // Beside the declaration, any name holding "~test" (the probe) or ".tmp" fails. The
        // planted-probe cases cannot use this helper, because they leave a ~test.dat on purpose.
        for (const auto& e : fs::directory_iterator(d.arquivo.parent_path())) {
            const std::string nome = e.path().filename().string();
            EXPECT_TRUE(nome.find("~test") == std::string::npos && nome.find(".tmp") == std::string::npos)
                << "left beside the declaration: " << nome;
        }
    }

    // Where the core looks for the declaration's receipt (asked before any
    // receipt is there, so the core seals nothing).
    const fs::path& caminho_recibo() const { return recibo_; }
    // Asks the real core, in call mode 2 with origin "A", where it would look for the receipt.
    // rodar calls this before any receipt exists and before the controller is built, so
    // recibo_existente can write a receipt exactly there.
    fs::path perguntar_caminho_recibo() const {
        RegistroDeclaracao r;
        // The record is reset before its fields are set, so nothing left over from construction
        // reaches the core.
        qnd::reset(r);
        r.modoChamada = 2;
        qnd::copiar_campo(r.origem, "A");
        qnd::copiar_campo(r.caminhoDeclaracao, d.arquivo.string());
        ::IdentificarDeclaracao(nullptr, &r);
        return r.caminhoRecibo;
    }

    // The plain user's declaration delivered as it should be.
    void entregue_sem_assinatura() {
        // The common checks for a plain send: the fixed-server field is "0", and the
        // identification uses code " " and mode 2 with no unit or signer part.
        const Cabecalho h = entrega_unica();
        EXPECT_EQ(h.fixo, "0");
        EXPECT_EQ(h.identificacao, identificacao(recebidos()[0], " ", 2));
        recibo_aceito();
        nada_deixado();
    }

    // Runs one case; the order of its steps is what each Caso's callbacks rely on.
    void rodar(const Caso& caso);

private:
    // Set once per run by rodar and read only through caminho_recibo().
    fs::path recibo_;
};

// Cases are built with positional brace initializers, so the order of these members is part of
// every v.push_back below; reordering them silently moves callbacks into the wrong slots.
struct Caso {
    // Also becomes the gtest name through the generator in INSTANTIATE_TEST_SUITE_P, so it must be
    // unique and made only of letters, digits or underscores.
    const char* nome;
    Modelo modelo = Modelo::Pessoa1800;
    const char* origem = "A";
    // rodar passes only the first seven characters to the app: "12345679" becomes "1234567", which
    // is the code the origin R checks expect in the identification. An empty code stays empty.
    const char* codigo = "";
    // Runs after the server has started with this case's scenario and before the controller is
    // built, so it can restart the server, remove it, rewrite settings files or set preferences
    // and dialog answers.
    std::function<void(FluxoEnvio&)> preparar = {};
    // The prompts in order, with their answers.
    std::function<std::vector<std::pair<std::string, int>>(FluxoEnvio&)> mensagens = {};
    // A case whose prompt comes while the page opens passes a lambda that does nothing, so that
    // the default choose-and-send step does not run.
    std::function<void(FluxoEnvio&)> agir = {};  // none: choose the file and press Send
    std::function<void(FluxoEnvio&)> conferir = {};
    // The reception server's scenario for this run; cases that do not set it get a normal
    // delivery.
    std::string roteiro = "entrega";
};

// Lets gtest print a failing case by its name instead of dumping the bytes of Caso.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

void FluxoEnvio::rodar(const Caso& caso) {
    // The origin settings are written before anything reads them: the declaration, the receipt
    // path query and the app all come after.
    escrever_qnd_lft(caso.origem, caso.codigo);
    d = escrever_declaracao(caso.modelo, declaracoes_);
    // Asked while no receipt exists, so the core's lookup cannot seal or move anything.
    recibo_ = perguntar_caminho_recibo();
    AmbienteInicio amb = ambiente();
    app = std::make_unique<CQuendaloftApp>(amb);
    app->definir_letra_origem(caso.origem);
    // Keeps seven characters of the case's code; see Caso::codigo.
    app->definir_codigo_origem(std::string(caso.codigo).substr(0, 7));
    dialogos = std::make_shared<DialogosFalsos>(*app);
    // The signing wrapper forwards every other call to the real core, so identification,
    // validation and messages are the real ones.
    nucleo = std::make_shared<NucleoAssinaturaFalsa>(nucleo_dravenol());
    transmissao = std::make_shared<TransmissaoObservada>(transmissao_korvane());
    // Started before `preparar` so a case can replace it: Recibo6495 restarts it with another key,
    // SemServidor1005 replaces it with settings nobody listens on.
    servidor(caso.roteiro);
    if (caso.preparar) caso.preparar(*this);

    ServicosEnvio s;
    s.nucleo = nucleo;
    s.transmissao = transmissao;
    s.dialogos = dialogos;
    // The controller gets the wrapped core, transmission and dialogs, the fake page and the work
    // folder that nada_deixado checks afterwards.
    c = std::make_unique<ControladorEnvio>(*app, s, vista, trabalho_);
    // VistaFalsa calls back into the controller through this pointer, so it must be set before
    // anything runs the posted events.
    vista.controlador = c.get();
    if (caso.mensagens) {
        // Queued in order; each prompt must match its text exactly and takes the paired answer.
        for (const auto& [texto, resposta] : caso.mensagens(*this)) respostas.expect(texto, resposta);
    }

    // The controller is initialized, the page marked active, then activated; the following
    // processar runs what activation posted, such as the identification of a declaration given at
    // start.
    c->inicializar();
    vista.ativa = true;
    c->ativar(unidade_inicial, modo_impressao);
    vista.processar();
    if (caso.agir) caso.agir(*this);
    else escolher_e_enviar();
    // Runs last, after every posted event, so the checks see the final state of files, server and
    // page.
    if (caso.conferir) caso.conferir(*this);
}

// One gtest per Caso, each in its own installation from the fixture's SetUp.
TEST_P(FluxoEnvio, Caso) { rodar(GetParam()); }

using Mensagens = std::vector<std::pair<std::string, int>>;

// Shown when the user refuses the signing notice.
const std::string kTransmissaoCancelada = L("Transmissão Cancelada!");
// The text both for the key medium held by another program and for the declaration locked by
// another send.
const std::string kEmUso =
    L("E R R O!\nA transmissão falhou. Feche os aplicativos que estão utilizando a mesma rotina de transmissão.");

// Built once when the suite is instantiated; the lambdas capture by value whatever they need from
// this function's locals, so nothing dangles after it returns.
std::vector<Caso> casos() {
    std::vector<Caso> v;

    v.push_back({"OrigemASemAssinatura", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; }, {},
                 [](FluxoEnvio& f) {
                     // The plain origin A send: version field "100", fixed field "0", code " " and
                     // mode 2.
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.origem, "A");
                     EXPECT_EQ(h.versao, "100");
                     EXPECT_EQ(h.fixo, "0");
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2));
                     f.recibo_aceito();
                     f.nada_deixado();
                     // The last prompt seen is the success one, shown with its own caption.
                     EXPECT_EQ(f.respostas.seen().back().caption, L("Declaração Entregue"));
                     // Each status text appears once and in this order; an extra, repeated or
                     // missing step fails the comparison.
                     EXPECT_EQ(f.vista.status, (std::vector<std::string>{
                                                   L("Validando o arquivo..."), L("Compactando e criptografando..."),
                                                   L("Transmitindo o arquivo..."), L("Gravando recibo de entrega..."),
                                                   L("Transmissão concluída.")}));
                     EXPECT_EQ(f.nucleo->assinaturas, 0);
                     EXPECT_TRUE(f.dialogos->chamadas.empty());
                     // A successful send returns the page to the welcome page exactly once, after
                     // which the page counts as not transmitted again.
                     EXPECT_EQ(f.vista.voltas_inicio, 1);
                     EXPECT_TRUE(f.c->nao_transmitido());
                     // The empty code that rodar gave the app comes back as a single space, the
                     // same value the identification's code field carries.
                     EXPECT_EQ(f.app->codigo_origem(), " ");
                 }});

    // A voluntary signature: the notice first, as the user's preference says.
    v.push_back({"OrigemAAssinaturaVoluntaria", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; },
                 [](FluxoEnvio& f) {
                     // Choosing the file alone already updates the page state, so the box can be
                     // checked before Send with no processar in between.
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     EXPECT_TRUE(f.c->estado().assinar.visivel);
                     EXPECT_FALSE(f.c->estado().assinar.marcada);
                     f.c->marcar_caixa(&EstadoPaginaEnvio::assinar, true);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     // A voluntary signature shows the certification notice exactly once, then
                     // signs once and goes to the fixed server ("2").
                     EXPECT_EQ(f.dialogos->chamadas, std::vector<std::string>{"aviso"});
                     EXPECT_EQ(f.nucleo->assinaturas, 1);
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.fixo, "2") << "a signed declaration goes to the fixed server";
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2, "", true));
                     f.recibo_aceito();
                 }});
    // Refusing the notice cancels before signing: nothing is signed, nothing reaches the server,
    // nothing is left behind.
    v.push_back({"OrigemAAvisoRecusado", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) { f.dialogos->aviso_sim = false; },
                 [](FluxoEnvio&) { return Mensagens{{kTransmissaoCancelada, IDOK}}; },
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     f.c->marcar_caixa(&EstadoPaginaEnvio::assinar, true);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.nucleo->assinaturas, 0);
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // With the notice switched off in the preferences, the signature still happens but no dialog
    // is called.
    v.push_back({"OrigemAAvisoDesligado", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio&) { gravar_exibir_aviso_certificacao(false); },
                 [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; },
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     f.c->marcar_caixa(&EstadoPaginaEnvio::assinar, true);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.dialogos->chamadas.empty());
                     EXPECT_EQ(f.nucleo->assinaturas, 1);
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2, "", true));
                     f.recibo_aceito();
                 }});

    // Certificate types: origin A signs them; origin R sends them without.
    v.push_back({"OrigemATipoCertificado", Modelo::Tosb1716, "A", "", {},
                 [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; }, {},
                 [](FluxoEnvio& f) {
                     // This type is signed without the box being ticked and without the notice.
                     EXPECT_EQ(f.nucleo->assinaturas, 1);
                     EXPECT_TRUE(f.dialogos->chamadas.empty()) << "no notice for a required signature";
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.fixo, "2");
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2, "", true));
                     f.recibo_aceito();
                     f.nada_deixado();
                 }});
    // For this model the box starts visible and ticked; unticking it stops the send with an error
    // before any signing or upload.
    v.push_back({"OrigemATipoCertificadoSemAssinar", Modelo::Tosb1716Aux, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{{L("ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nPara transmissão da declaração "
                                         "TOSB Não Incidência é necessário informar o certificado digital para "
                                         "assinatura da declaração."),
                                       IDOK}};
                 },
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     EXPECT_TRUE(f.c->estado().assinar.visivel);
                     EXPECT_TRUE(f.c->estado().assinar.marcada);
                     f.c->marcar_caixa(&EstadoPaginaEnvio::assinar, false);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.nucleo->assinaturas, 0);
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // With the signing result set to 5029 the export reports failure, and the send stops before
    // the upload.
    v.push_back({"OrigemAAssinaturaFalhou", Modelo::Tosb1716, "A", "",
                 [](FluxoEnvio& f) { f.nucleo->resultado_assinatura = 5029; },
                 [](FluxoEnvio&) {
                     return Mensagens{{L("ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nOcorreu um erro durante a "
                                         "assinatura digital da declaração."),
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // An older family whose validator is scripted: the fourth quarter of
    // 2002 asks about the presumed credit; the retry flag rides in its
    // identification.
    const std::string credito = L(
        "Tendo em vista as alterações na legislação relativa ao crédito presumido do OVU, introduzida pela Medida "
        "Provisória nº 66, de 29 de agosto de 2002, convertida na Lei nº 10.637, de 30 de dezembro de 2002, não "
        "deverão ser preenchidas as informações na Pasta Crédito Presumido da Declaração de Débitos e Créditos "
        "Tributários Federais - PLVT a partir do 4º trimestre de 2002. Para tanto, será fornecido, em data a ser "
        "divulgada pela Tolmira, Programa Gerador de Declaração específico.\nOs dados ou informações que porventura "
        "a pessoa jurídica preencher na Pasta Crédito Presumido não serão consideradas.\n\nConfirma a transmissão?");
    // The question the client asks when the server refuses with scenario "recusa:616"; each Yes
    // sends again.
    const std::string pergunta_1017 = L("Data de entrega da PLVT menor que o último dia do trimestre de ocorrência "
                                        "do fato gerador.\n\nDeseja realmente enviá-la ?");
    // Points the validator at a script through an environment variable. The ScopedEnv kept in
    // variaveis_ holds the variable for the rest of the case. The script's log is later searched
    // to prove this validator ran.
    const auto validador_roteirizado = [](FluxoEnvio& f) {
        const fs::path roteiro = f.raiz_ / "validador.txt";
        std::ofstream(roteiro) << "registro=" << (f.raiz_ / "validador.log").string() << "\ncontrole=0123456789\n"
                               << "area@18=42002011020023112200215012003\n";
        f.variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_VALIDADOR_FALSO", roteiro.string()));
    };
    // The Plvt identification tail is fixed except for the retry flag passed in: 1 gives
    // "...:15012003:1:11122233344".
    const auto cauda_1130 = [](int tentativa) {
        return ":0:4:2002:01102002:31122002:15012003:" + std::to_string(tentativa) + ":11122233344";
    };
    // Answering Yes to the credit question leads to a normal delivery whose tail carries retry
    // flag 1.
    v.push_back({"Plvt2002QuartoTrimestrePeloValidadorRoteirizado", Modelo::Plvt1130, "A", "", validador_roteirizado,
                 [credito](FluxoEnvio& f) {
                     return Mensagens{{credito, IDYES}, {sucesso(f.d, kCaudaPadrao), IDOK}};
                 },
                 {},
                 [cauda_1130](FluxoEnvio& f) {
                     // The "7|" entry in the log shows the scripted validator handled the file.
                     EXPECT_NE(ler(f.raiz_ / "validador.log").find("7|"), std::string::npos)
                         << "validated by the scripted validator";
                     f.d.cauda = cauda_1130(1);
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2));
                     f.recibo_aceito();
                     f.nada_deixado();
                 }});
    // Answering No to the credit question stops before any upload.
    v.push_back({"Plvt2002CreditoRecusado", Modelo::Plvt1130, "A", "", validador_roteirizado,
                 [credito](FluxoEnvio&) { return Mensagens{{credito, IDNO}}; }, {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // The server refuses after the header. The first Yes resends, then No gives up, so the server
    // records two uploads.
    v.push_back({"Plvt2002FatoGerador1017", Modelo::Plvt1130, "A", "", validador_roteirizado,
                 [credito, pergunta_1017](FluxoEnvio&) {
                     return Mensagens{{credito, IDYES}, {pergunta_1017, IDYES}, {pergunta_1017, IDNO}};
                 },
                 {},
                 [cauda_1130](FluxoEnvio& f) {
                     // Refused after the header: the same identification but for the retry flag.
                     const auto rec = f.recebidos();
                     ASSERT_EQ(rec.size(), 2u);
                     const std::string primeira = ler_cabecalho(rec[0].cabecalho).identificacao;
                     const std::string segunda = ler_cabecalho(rec[1].cabecalho).identificacao;
                     ASSERT_TRUE(primeira.ends_with(cauda_1130(1))) << primeira;
                     // Example: if the first identification ends in ":1:11122233344", the second
                     // is the same text ending in ":0:11122233344"; only the retry flag changes.
                     EXPECT_EQ(segunda, primeira.substr(0, primeira.size() - cauda_1130(1).size()) + cauda_1130(0));
                 },
                 "recusa:616:Fora do trimestre"});

    // A validator that had no server's date (the older families outside the
    // special validation) ends in 5013, told with the text of 5011.
    v.push_back({"SemDataDoServidorComoSituacaoEspecial", Modelo::Plvt1130, "A", "",
                 [](FluxoEnvio& f) {
                     const fs::path roteiro = f.raiz_ / "validador.txt";
                     std::ofstream(roteiro, std::ios::binary) << "resultado=1\narea@0=\x99\n";
                     f.variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_VALIDADOR_FALSO", roteiro.string()));
                 },
                 [](FluxoEnvio& f) {
                     // The expected prompt is taken from the real core's text for 5011 for a 1130
                     // declaration at origin A, so the case does not repeat the text; the call
                     // must return 1.
                     RegistroDeclaracao r{};
                     qnd::reset(r);
                     r.tipoDeclaracao = 1130;
                     qnd::copiar_campo(r.origem, "A");
                     std::array<char, 1024> texto{};
                     EXPECT_EQ(f.nucleo->GetMessageErrorQndlft(5011, 0, texto.data(), r), 1);
                     return Mensagens{{std::string(texto.data()), IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});

    // Origin R: each check box and what it puts into the identification.
    const auto caixa = [](CaixaMarcacao EstadoPaginaEnvio::*membro) {
        return [membro](FluxoEnvio& f) {
            f.c->arquivo_escolhido(f.d.arquivo.string());
            EXPECT_TRUE((f.c->estado().*membro).visivel);
            f.c->marcar_caixa(membro, true);
            f.c->enviar();
        };
    };
    // Builds a `conferir` for origin R: the exact list of dialog calls, origin "R", code
    // "1234567", mode 2 and the given unit part, then the receipt and a clean folder.
    const auto unidade_com = [](const std::string& parte, const std::vector<std::string>& dialogos) {
        return [parte, dialogos](FluxoEnvio& f) {
            EXPECT_EQ(f.dialogos->chamadas, dialogos);
            const Cabecalho h = f.entrega_unica();
            EXPECT_EQ(h.origem, "R");
            EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], "1234567", 2, parte));
            f.recibo_aceito();
            f.nada_deixado();
        };
    };
    // Built from the run's own declaration, so it also fits the Tosb1716 and self-service cases
    // that use it.
    const auto sucesso_1800 = [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; };
    // With no box ticked, the unit part has the value 6 and empty agent and date fields.
    v.push_back({"OrigemRSemCaixas", Modelo::Pessoa1800, "R", "12345679", {}, sucesso_1800, {},
                 unidade_com(":6:::000000", {})});
    // The special date goes into the dialog as "15022008", but the identification carries the
    // dialog's answer "01022008" and the agent CPF from DialogosFalsos' defaults.
    v.push_back({"OrigemRValidarEspecial", Modelo::Pessoa1800, "R", "12345679", {}, sucesso_1800,
                 caixa(&EstadoPaginaEnvio::validar_especial),
                 unidade_com(":7:11122233344:01022008:000000", {"acesso", "especial 15022008"})});
    // This box and the next ask only for access and differ only in the unit part's first value, 4
    // here and 2 there.
    v.push_back({"OrigemRNaoCriticarCadastro", Modelo::Pessoa1800, "R", "12345679", {}, sucesso_1800,
                 caixa(&EstadoPaginaEnvio::nao_criticar_cadastro),
                 unidade_com(":4:11122233344::000000", {"acesso"})});
    v.push_back({"OrigemRNaoCriticarOriginal", Modelo::Pessoa1800, "R", "12345679", {}, sucesso_1800,
                 caixa(&EstadoPaginaEnvio::nao_criticar_original),
                 unidade_com(":2:11122233344::000000", {"acesso"})});
    // A refused access stops the send and leaves the app with no agent CPF.
    v.push_back({"OrigemRAcessoRecusado", Modelo::Pessoa1800, "R", "12345679",
                 [](FluxoEnvio& f) { f.dialogos->acesso_ok = false; }, {},
                 caixa(&EstadoPaginaEnvio::nao_criticar_cadastro), [](FluxoEnvio& f) {
                     EXPECT_EQ(f.dialogos->chamadas, std::vector<std::string>{"acesso"});
                     EXPECT_TRUE(f.recebidos().empty());
                     EXPECT_TRUE(f.app->cpf_agente().empty());
                     f.nada_deixado();
                 }});
    // At origin R this type shows the "without certificate" box already ticked; nothing is signed
    // and the fixed field stays "0".
    v.push_back({"OrigemRTipoCertificado", Modelo::Tosb1716, "R", "12345679", {}, sucesso_1800,
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     EXPECT_TRUE(f.c->estado().sem_certificado.visivel);
                     EXPECT_TRUE(f.c->estado().sem_certificado.marcada);
                     f.c->enviar();
                 },
                 [unidade_com](FluxoEnvio& f) {
                     EXPECT_EQ(f.nucleo->assinaturas, 0);
                     unidade_com(":6:11122233344::000000", {"acesso"})(f);
                     EXPECT_EQ(ler_cabecalho(f.recebidos()[0].cabecalho).fixo, "0");
                 }});
    // Unticking "without certificate" for this type at origin R stops the send before any dialog
    // is called.
    v.push_back({"OrigemRTipoCertificadoDesmarcado", Modelo::Tosb1716, "R", "12345679", {},
                 [](FluxoEnvio&) {
                     return Mensagens{{L("ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nPara a transmissão da declaração "
                                         "TOSB Não Incidência na instalação Tolmira é necessário marcar a opção "
                                         "\"Transmitir sem o uso de certificado digital\"."),
                                       IDOK}};
                 },
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     f.c->marcar_caixa(&EstadoPaginaEnvio::sem_certificado, false);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.dialogos->chamadas.empty());
                     EXPECT_TRUE(f.recebidos().empty());
                 }});

    // The environment the build reports.
    const std::string homologacao = L("Esta transmissão será efetuada para o ambiente de HOMOLOGAÇÃO.\n\nConfirma?");
    // Environment type 4 asks for confirmation before sending; Yes continues to a normal delivery.
    v.push_back({"HomologacaoConfirmada", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) { f.app->definir_tipo_ambiente(4); },
                 [homologacao](FluxoEnvio& f) {
                     return Mensagens{{homologacao, IDYES}, {sucesso(f.d, kCaudaPadrao), IDOK}};
                 },
                 {}, [](FluxoEnvio& f) { f.entregue_sem_assinatura(); }});
    // No to the confirmation stops before any upload.
    v.push_back({"HomologacaoRecusada", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) { f.app->definir_tipo_ambiente(4); },
                 [homologacao](FluxoEnvio&) { return Mensagens{{homologacao, IDNO}}; }, {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // Type 3 sends without the confirmation prompt.
    v.push_back({"TesteEmProducaoSemPergunta", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) { f.app->definir_tipo_ambiente(3); }, sucesso_1800, {},
                 [](FluxoEnvio& f) { f.entregue_sem_assinatura(); }});

    // The server's answers.
    v.push_back({"FatoGerador1017DuasVezes", Modelo::Pessoa1800, "A", "", {},
                 [pergunta_1017](FluxoEnvio&) { return Mensagens{{pergunta_1017, IDYES}, {pergunta_1017, IDNO}}; },
                 {},
                 [](FluxoEnvio& f) {
                     const auto rec = f.recebidos();
                     ASSERT_EQ(rec.size(), 2u) << "sent again once per Yes";
                     EXPECT_EQ(ler_cabecalho(rec[0].cabecalho).identificacao,
                               ler_cabecalho(rec[1].cabecalho).identificacao);
                     EXPECT_FALSE(fs::exists(f.c->registro().caminhoRecibo));
                     f.nada_deixado();
                 },
                 "recusa:616:Fora do trimestre"});
    // For this model the success prompt offers to print; Yes calls the print dialog once, with the
    // new receipt's file name.
    v.push_back({"Resultado3000ComComprovante", Modelo::Empresa61, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{
                         {L("Esta declaração foi transmitida com sucesso. O comprovante de entrega via Internet está "
                            "disponível junto com a declaração.\nA impressão deste comprovante só pode ser feita pelo "
                            "Quendaloft, agora ou em chamada posterior (botão Imprimir), sem necessidade de haver "
                            "conexão Internet ativa.\n\nDeseja imprimir o comprovante de entrega agora?"),
                          IDYES}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2));
                     f.recibo_aceito();
                     EXPECT_EQ(f.dialogos->chamadas,
                               std::vector<std::string>{"imprimir " +
                                                        fs::path(f.c->registro().caminhoRecibo).filename().string()});
                     f.nada_deixado();
                 }});
    // Scenario "302-cedo": the server answers with the receipt before the file arrives. The header
    // is recorded, the receipt is kept, and nothing else is left.
    v.push_back({"Resultado3001", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{{L("Esta declaração (CPF 123.456.789-09) já foi transmitida com sucesso em ") +
                                           data_recibo() + L(", às ") + hora_recibo_texto() +
                                           L(" horas.\nSe desejar imprimir o recibo de entrega da declaração, acione "
                                             "a opção correspondente no programa gerador de sua declaração.") +
                                           "\n\n" + kMensagemRecibo,
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     // The receipt came before the file: nothing of the declaration was kept.
                     ASSERT_EQ(f.recebidos().size(), 1u);
                     EXPECT_EQ(ler_cabecalho(f.recebidos()[0].cabecalho).ni, f.d.ni);
                     f.recibo_aceito();
                     f.nada_deixado();
                 },
                 "302-cedo"});
    // Scenario "304-recibo": a full delivery with its receipt, told with the information icon.
    v.push_back({"Resultado3002", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{
                         {L("Esta declaração (CPF 123.456.789-09) foi transmitida com sucesso. No entanto, foi entregue "
                            "fora do prazo e ensejou aplicação de multa. Imprima o Recibo de Entrega e a Notificação de "
                            "Lançamento, acionando a opção Imprimir Recibo no programa gerador da declaração.") +
                              "\n\n" + kMensagemRecibo,
                          IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     f.entregue_sem_assinatura();
                     EXPECT_EQ(f.respostas.seen().back().icon, Icon::Information);
                 },
                 "304-recibo"});
    // With settings pointing at no listener, no prompt is queued. The page calls the no-server
    // dialog once, with the detail in parentheses, and shows itself again once.
    v.push_back({"SemServidor1005", Modelo::Pessoa1800, "A", "", [](FluxoEnvio& f) { f.sem_servidor(); }, {}, {},
                 [](FluxoEnvio& f) {
                     ASSERT_EQ(f.dialogos->chamadas.size(), 1u);
                     EXPECT_EQ(f.dialogos->chamadas[0].rfind("sem-servidor (", 0), 0u) << f.dialogos->chamadas[0];
                     EXPECT_EQ(f.dialogos->chamadas[0].back(), ')');
                     EXPECT_EQ(f.vista.reexibicoes, 1);
                     f.nada_deixado();
                 }});
    // Each tuple becomes its own case: name, server scenario and the server's text, which the
    // error prompt must repeat after the fixed prefix.
    for (const auto& [nome, roteiro, texto] :
         {std::tuple{"Recusa1014", "recusa:612:Declaracao ja entregue", "Declaracao ja entregue"},
          std::tuple{"Recusa4895", "recusa:895:Contribuinte impedido de entregar", "Contribuinte impedido de entregar"}}) {
        // Copied into a std::string so the lambda owns the text it compares.
        const std::string t = texto;
        v.push_back({nome, Modelo::Pessoa1800, "A", "", {},
                     [t](FluxoEnvio&) { return Mensagens{{L("E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n") + t, IDOK}}; },
                     {},
                     [](FluxoEnvio& f) {
                         // Refusals come with the program's error caption and the error icon, and
                         // no receipt is written.
                         EXPECT_EQ(f.respostas.seen().back().caption, "Quendaloft - Pelvoran");
                         EXPECT_EQ(f.respostas.seen().back().icon, Icon::Error);
                         EXPECT_FALSE(fs::exists(f.c->registro().caminhoRecibo));
                         f.nada_deixado();
                     },
                     roteiro});
    }
    // Results whose cause the transmission knows are told by their own texts.
    v.push_back({"ServicoOcupado1011", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{{L("E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nServiço não disponível devido "
                                         "ao excesso de usuários.\nPor favor, tente mais tarde!"),
                                       IDOK}};
                 },
                 {}, [](FluxoEnvio& f) { f.nada_deixado(); }, "recusa:401"});
    // Opens the key medium on another key file with a handle of its own and keeps it open during
    // the send; it is closed only after the send, so the send meets it busy.
    v.push_back({"MeioDeChavesAbertoEmOutroArquivo1007", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) { return Mensagens{{kEmUso, IDOK}}; },
                 [](FluxoEnvio& f) {
                     // Another program holds the kit's medium on a key file of its own.
                     const auto& kit = teste::funcoes_kit();
                     std::uint32_t h = 0;
                     ASSERT_EQ(kit.qx_on(&h, 2, (f.raiz_ / "outro-kvt.dat").c_str()), 0u);
                     f.escolher_e_enviar();
                     EXPECT_EQ(kit.qx_off(h), 0u);
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // Overwrites the transmission settings file with only a server and a key entry; the send must
    // stop with the settings error before contacting anyone.
    v.push_back({"ConfiguracaoDaTransmissaoIlegivel6496", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) {
                     std::ofstream(f.raiz_ / "windows" / "Korvane32.ini", std::ios::binary | std::ios::trunc)
                         << "[Recepcao]\r\nServidor0=127.0.0.1\r\nSenhaChave=x\r\n";
                 },
                 [](FluxoEnvio&) {
                     return Mensagens{{L("Não foi possível efetuar o envio da declaração. O arquivo de configuração "
                                         "está corrompido. Reinstale o aplicativo Quendaloft."),
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // Restarting the server with another receipt key means the upload completes but the receipt
    // fails the client's check and is not kept.
    v.push_back({"Recibo6495", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) { f.servidor("entrega", "outra chave de recibos"); },
                 [](FluxoEnvio&) {
                     return Mensagens{{L("E R R O!\nNão foi possível gravar o recibo de entrega da declaração via "
                                         "Internet.\nTente trasmitir a declaração novamente mais tarde."),
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     f.entrega_unica();
                     EXPECT_FALSE(fs::exists(f.c->registro().caminhoRecibo)) << "a rejected receipt is not kept";
                     f.nada_deixado();
                 }});

    // A receipt already beside the declaration.
    const auto ja_transmitida = [](FluxoEnvio&) {
        return L("Esta declaração (CPF 123.456.789-09) já foi transmitida com sucesso em ") + data_recibo() +
               L(", às ") + hora_recibo_texto() +
               L(" horas.  Se desejar imprimir o recibo de entrega da declaração, acione a opção correspondente no "
                 "programa gerador de sua declaração.") +
               "\n\n" + kMensagemRecibo;
    };
    // Writes beside the declaration, before the controller exists, the receipt the server would
    // produce under `chave`.
    const auto recibo_existente = [](const std::string& chave) {
        return [chave](FluxoEnvio& f) {
            std::ofstream(f.caminho_recibo(), std::ios::binary) << f.recibo_para(f.d, chave);
        };
    };
    // A valid receipt is found when the file is chosen: the page reports it, goes back to the
    // welcome page once, and leaves the receipt and server untouched.
    v.push_back({"JaTransmitida5026", Modelo::Pessoa1800, "A", "", recibo_existente(kChaveRecibo),
                 [ja_transmitida](FluxoEnvio& f) { return Mensagens{{ja_transmitida(f), IDOK}}; },
                 [](FluxoEnvio& f) { f.c->arquivo_escolhido(f.d.arquivo.string()); },
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.vista.voltas_inicio, 1);
                     EXPECT_EQ(ler(f.caminho_recibo()), f.recibo_para(f.d));
                     EXPECT_TRUE(f.recebidos().empty());
                     f.nada_deixado();
                 }});
    // In print mode, a declaration that already has a valid receipt turns the forward button into
    // "&Imprimir"; pressing it prints without sending and with no prompt.
    v.push_back({"JaTransmitida5026Impressao", Modelo::Empresa61, "A", "",
                 [recibo_existente](FluxoEnvio& f) {
                     recibo_existente(kChaveRecibo)(f);
                     f.modo_impressao = 1;
                 },
                 {},
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     EXPECT_TRUE(f.c->estado().avancar_habilitado);
                     EXPECT_EQ(f.c->estado().legenda_avancar, "&Imprimir");
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.dialogos->chamadas,
                               std::vector<std::string>{"imprimir " + f.caminho_recibo().filename().string()});
                     EXPECT_TRUE(f.recebidos().empty());
                 }});
    // A receipt made under another key is refused for printing. It stays where it is, and nothing
    // is printed.
    v.push_back({"ReciboAlheio5027Impressao", Modelo::Empresa61, "A", "",
                 [recibo_existente](FluxoEnvio& f) {
                     recibo_existente("chave de outra recepcao")(f);
                     f.modo_impressao = 1;
                 },
                 [](FluxoEnvio&) {
                     return Mensagens{{L("O comprovante de entrega contido nesta pasta não pertence a esta declaração "
                                         "ou é inválido. Por favor, retransmita a declaração."),
                                       IDOK}};
                 },
                 [](FluxoEnvio& f) { f.c->arquivo_escolhido(f.d.arquivo.string()); },
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(fs::exists(f.caminho_recibo())) << "printing leaves it where it is";
                     EXPECT_TRUE(f.dialogos->chamadas.empty());
                 }});
    // When sending, a receipt made under another key is renamed with the ".invalido" suffix,
    // keeping its bytes, and a fresh delivery writes the new receipt.
    v.push_back({"ReciboAlheio5027Envio", Modelo::Pessoa1800, "A", "",
                 recibo_existente("chave de outra recepcao"), sucesso_1800, {},
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(ler(f.caminho_recibo().string() + ".invalido"), f.recibo_para(f.d, "chave de outra recepcao"))
                         << "moved aside, never deleted";
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 2));
                     f.recibo_aceito();
                 }});

    // The diskette the declaration lies on.
    const auto disquete = [](bool protegido) {
        return [protegido](FluxoEnvio& f) {
            std::ofstream(f.raiz_ / "windows" / "volumes.ini", std::ios::trunc)
                << "[A:]\r\nRoot=" << f.declaracoes_.string() << "\r\nKind=diskette\r\nReadOnly=" << (protegido ? 1 : 0)
                << "\r\n";
        };
    };
    // A read-only diskette at identification gives the prompt, leaves the number empty, keeps the
    // forward button disabled and the page not transmitted.
    v.push_back({"DisqueteProtegidoNaIdentificacao", Modelo::Pessoa1800, "A", "", disquete(true),
                 [](FluxoEnvio&) { return Mensagens{{L("Por favor, verifique se o disquete está protegido."), IDOK}}; },
                 [](FluxoEnvio& f) { f.c->arquivo_escolhido(f.d.arquivo.string()); },
                 [](FluxoEnvio& f) {
                     EXPECT_FALSE(f.c->estado().avancar_habilitado);
                     EXPECT_EQ(f.c->estado().ni, "") << "not identified";
                     EXPECT_TRUE(f.c->nao_transmitido());
                 }});
    // A folder elsewhere that refuses the user's write says so, where a
    // diskette's text would send the user looking for a diskette.
    v.push_back({"PastaSemPermissaoNaIdentificacao", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) {
                     return Mensagens{{L("Por favor, verifique se a pasta da declaração permite gravação."), IDOK}};
                 },
                 [](FluxoEnvio& f) {
                     // The folder is made read-only, and the choice runs with file access
                     // overrides turned off, so the write check meets the permission. 0755 is
                     // restored afterwards so teardown can clean the folder.
                     fs::permissions(f.declaracoes_, fs::perms(0555));
                     {
                         const qnd::testing::WithoutFileAccessOverride como_usuario;
                         ASSERT_TRUE(como_usuario.active());
                         f.c->arquivo_escolhido(f.d.arquivo.string());
                     }
                     fs::permissions(f.declaracoes_, fs::perms(0755));
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_FALSE(f.c->estado().avancar_habilitado);
                     EXPECT_EQ(f.c->estado().ni, "") << "not identified";
                     EXPECT_FALSE(fs::exists(f.declaracoes_ / "~test.dat"));
                 }});
    // Whatever bears the probe's name beside the declaration (an empty file
    // a killed send left, a link, a file of the user's) is never replaced,
    // followed or removed: the probes run under a name of their own, and
    // the declaration goes.
    struct Plantado {
        const char* nome;
        void (*plantar)(FluxoEnvio& f);
        const char* conteudo;  // what the planted file holds; nullptr: a link
    };
    for (const Plantado& p : {
             Plantado{"SondaVaziaDeUmEnvioInterrompido",
                      [](FluxoEnvio& f) { std::ofstream(f.declaracoes_ / "~test.dat").flush(); }, ""},
             Plantado{"LigacaoComONomeDaSonda",
                      [](FluxoEnvio& f) {
                          // A link under the probe's name pointing outside the folder; the check
                          // reads both the link and its target afterwards.
                          std::ofstream(f.raiz_ / "alvo.txt") << "fora da pasta";
                          fs::create_symlink(f.raiz_ / "alvo.txt", f.declaracoes_ / "~test.dat");
                      },
                      nullptr},
             Plantado{"ArquivoDoUsuarioComONomeDaSonda",
                      [](FluxoEnvio& f) { std::ofstream(f.declaracoes_ / "~test.dat") << "notas do contador"; },
                      "notas do contador"},
         }) {
        // Each planted case still delivers and keeps its receipt; the planted thing must remain as
        // it was.
        v.push_back({p.nome, Modelo::Pessoa1800, "A", "", p.plantar,
                     [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaPadrao), IDOK}}; }, {},
                     [conteudo = p.conteudo](FluxoEnvio& f) {
                         (void)f.entrega_unica();
                         f.recibo_aceito();
                         const fs::path plantado = f.declaracoes_ / "~test.dat";
                         if (conteudo == nullptr) {
                             EXPECT_EQ(fs::read_symlink(plantado), f.raiz_ / "alvo.txt");
                             EXPECT_EQ(ler(f.raiz_ / "alvo.txt"), "fora da pasta");
                         } else {
                             EXPECT_FALSE(fs::is_symlink(plantado));
                             EXPECT_EQ(ler(plantado), conteudo);
                         }
                         // A nada_deixado that allows exactly the planted "~test.dat", since the
                         // planted name is expected to remain.
                         for (const auto& e : fs::directory_iterator(f.trabalho_)) ADD_FAILURE() << e.path();
                         for (const auto& e : fs::directory_iterator(f.declaracoes_)) {
                             const std::string nome = e.path().filename().string();
                             EXPECT_TRUE(nome == "~test.dat" || nome.find("~test") == std::string::npos) << nome;
                         }
                     }});
    }
    // Another program of the user is sending the same declaration: this
    // send stops at once with 1007's text and leaves that program's files
    // (its probe beside the declaration, its own work folder) alone.
    v.push_back({"DeclaracaoSendoEnviadaPorOutroPrograma", Modelo::Pessoa1800, "A", "", {},
                 [](FluxoEnvio&) { return Mensagens{{kEmUso, IDOK}}; },
                 [](FluxoEnvio& f) {
                     f.c->arquivo_escolhido(f.d.arquivo.string());
                     f.vista.processar();
                     const RunLock outro = core::travar_declaracao(f.d.arquivo);
                     ASSERT_TRUE(outro.held());
                     // A 512-byte probe, 511 dots and a zero byte, which must come back byte for
                     // byte.
                     std::ofstream(f.declaracoes_ / "~test.dat", std::ios::binary) << std::string(511, '.') << '\0';
                     fs::create_directories(f.trabalho_ / ".quendaloft-envio-outro");
                     std::ofstream(f.trabalho_ / ".quendaloft-envio-outro" / "12345678.SEL") << "selado do outro";
                     f.c->enviar();
                     f.vista.processar();
                 },
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.recebidos().empty());
                     EXPECT_EQ(f.vista.voltas_inicio, 1);
                     // The other program's probe and sealed file are left exactly as planted.
                     EXPECT_EQ(ler(f.declaracoes_ / "~test.dat"), std::string(511, '.') + '\0');
                     EXPECT_EQ(ler(f.trabalho_ / ".quendaloft-envio-outro" / "12345678.SEL"), "selado do outro");
                     // The only entry left in the work folder is the other program's folder; this
                     // try's own files are gone.
                     for (const auto& e : fs::directory_iterator(f.trabalho_)) {
                         EXPECT_EQ(e.path().filename(), ".quendaloft-envio-outro") << "this try's folder stays";
                     }
                 }});
    const std::string protegido_recibo = L("Ocorreu o seguinte erro durante a gravação do recibo :\nO disquete está "
                                           "protegido.\n\nTentar novamente?");
    // The diskette is protected while the declaration travels: the user
    // frees it and tries again, or gives up.
    v.push_back({"DisqueteProtegidoAoGravarORecibo", Modelo::Pessoa1800, "A", "",
                 [disquete, protegido_recibo](FluxoEnvio& f) {
                     disquete(false)(f);
                     // Captures f by reference; the hooks fire only during rodar, while f is
                     // alive.
                     f.transmissao->depois = [disquete, &f] { disquete(true)(f); };
                     f.respostas.acoes.push_back({"Tentar novamente", [disquete, &f] { disquete(false)(f); }});
                 },
                 [protegido_recibo](FluxoEnvio& f) {
                     return Mensagens{{protegido_recibo, IDYES}, {sucesso(f.d, kCaudaPadrao), IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) { f.entregue_sem_assinatura(); }});
    // The same, answering No: a second error follows, the upload stands, and no receipt is
    // written.
    v.push_back({"DisqueteProtegidoAoGravarOReciboDesistindo", Modelo::Pessoa1800, "A", "",
                 [disquete](FluxoEnvio& f) {
                     disquete(false)(f);
                     f.transmissao->depois = [disquete, &f] { disquete(true)(f); };
                 },
                 [protegido_recibo](FluxoEnvio&) {
                     return Mensagens{{protegido_recibo, IDNO},
                                      {L("E R R O!\nNão foi possível gravar o recibo de entrega da declaração via "
                                         "Internet.\nCopie o arquivo declaração para outra pasta e transmita-o "
                                         "novamente."),
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     f.entrega_unica();
                     EXPECT_FALSE(fs::exists(f.c->registro().caminhoRecibo));
                 }});

    // Where the declaration comes from.
    v.push_back({"CdRom", Modelo::Tosb1716, "R", "12345679",
                 [](FluxoEnvio& f) {
                     std::ofstream(f.raiz_ / "windows" / "volumes.ini")
                         << "[D:]\r\nRoot=" << f.declaracoes_.string() << "\r\nKind=cdrom\r\nReadOnly=1\r\n";
                 },
                 [](FluxoEnvio& f) {
                     // No receipt is written, so no receipt message is read.
                     return Mensagens{{L("Esta declaração (CNPJ ") + f.d.ni_formatado +
                                           L(") foi transmitida com sucesso.") + kCaudaCdRom,
                                       IDOK}};
                 },
                 {},
                 [](FluxoEnvio& f) {
                     EXPECT_TRUE(f.c->origem_cdrom());
                     EXPECT_EQ(f.dialogos->chamadas, std::vector<std::string>{"acesso"});
                     f.entrega_unica();
                     EXPECT_FALSE(fs::exists(f.c->registro().caminhoRecibo)) << "the unit stamps a paper receipt";
                     f.nada_deixado();
                 }});
    // Self-service origin U. The list offers A:, B: and E:, leaving out the CD-ROM, with nothing
    // selected and the file group hidden.
    v.push_back({"AutoAtendimentoListaDeUnidades", Modelo::Pessoa1800, "U", "12345679",
                 [](FluxoEnvio& f) {
                     for (const char* p : {"a", "b"}) fs::create_directories(f.raiz_ / p);
                     std::ofstream(f.raiz_ / "windows" / "volumes.ini")
                         << "[A:]\r\nRoot=" << (f.raiz_ / "a").string() << "\r\nKind=diskette\r\n"
                         << "[B:]\r\nRoot=" << (f.raiz_ / "b").string() << "\r\nKind=diskette\r\n"
                         << "[E:]\r\nRoot=" << f.declaracoes_.string() << "\r\nKind=removable\r\n"
                         << "[F:]\r\nRoot=" << f.instalacao_.string() << "\r\nKind=cdrom\r\n";
                 },
                 sucesso_1800,
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.c->estado().unidades, (std::vector<std::string>{"A:", "B:", "E:"}));
                     EXPECT_FALSE(f.c->estado().grupo_arquivo_visivel);
                     EXPECT_EQ(f.c->estado().selecao_unidade, -1);
                     // Index 2 is E:, which holds the declaration. The test expects the "Drive"
                     // setting to read "A:" afterwards, Forward to be enabled, and the receipt to
                     // land in the declarations folder.
                     f.c->unidade_escolhida(2);
                     EXPECT_EQ(f.valor_ini("Drive"), "A:");
                     EXPECT_TRUE(f.c->estado().avancar_habilitado);
                     f.c->enviar();
                 },
                 [](FluxoEnvio& f) {
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.origem, "U");
                     f.recibo_aceito();
                     EXPECT_EQ(fs::path(f.c->registro().caminhoRecibo).parent_path(), f.declaracoes_);
                     f.nada_deixado();
                 }});
    // The app starts with the declaration already given (mode 1, the folder and "12345678.DEC"),
    // so the page identifies it while opening. The identification carries mode 1, and after one
    // try the sheet is ended with 0 without pressing Exit.
    v.push_back({"DeclaracaoInformada", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) {
                     f.app->definir_declaracao_informada(true);
                     f.app->definir_modo_inicio(1);
                     f.app->definir_diretorio_declaracao(f.declaracoes_.string());
                     f.app->definir_nome_arquivo_declaracao("12345678.DEC");
                 },
                 [](FluxoEnvio& f) { return Mensagens{{sucesso(f.d, kCaudaInformada), IDOK}}; },
                 [](FluxoEnvio& f) {
                     EXPECT_FALSE(f.c->nao_transmitido()) << "identified as the page opened";
                     EXPECT_TRUE(f.c->estado().avancar_habilitado);
                     EXPECT_EQ(f.c->estado().nome_arquivo, f.d.arquivo.string());
                     f.c->enviar();
                     f.vista.processar();
                 },
                 [](FluxoEnvio& f) {
                     const Cabecalho h = f.entrega_unica();
                     EXPECT_EQ(h.identificacao, f.identificacao(f.recebidos()[0], " ", 1));
                     f.recibo_aceito();
                     EXPECT_EQ(f.vista.encerramentos, std::vector<int>{0}) << "one try, then the program ends";
                     EXPECT_EQ(f.vista.saidas, 0);
                 }});
    // The given file is overwritten with an unrecognized record. The prompt comes while the page
    // opens, so `agir` does nothing; the sheet's Cancel is pressed once, it ends with 0, and
    // nothing is sent.
    v.push_back({"DeclaracaoInformadaIrreconhecivel", Modelo::Pessoa1800, "A", "",
                 [](FluxoEnvio& f) {
                     qnd::testing::gravar_declaracao(f.declaracoes_ / "12345678.DEC", {"XXXX2008 cabecalho"});
                     f.app->definir_declaracao_informada(true);
                     f.app->definir_modo_inicio(1);
                     f.app->definir_diretorio_declaracao(f.declaracoes_.string());
                     f.app->definir_nome_arquivo_declaracao("12345678.DEC");
                 },
                 [](FluxoEnvio&) {
                     return Mensagens{{L("O arquivo selecionado não é uma declaração ou documento reconhecido por "
                                         "esta versão do Quendaloft. No AJUDA - O Que Pode Ser Transmitido por esta "
                                         "Versão do Quendaloft, você encontrará uma relação das declarações que podem "
                                         "ser recepcionadas por esta versão do Quendaloft."),
                                       IDOK}};
                 },
                 [](FluxoEnvio&) {},
                 [](FluxoEnvio& f) {
                     EXPECT_EQ(f.vista.saidas, 1) << "the sheet's Cancel is pressed";
                     EXPECT_EQ(f.vista.encerramentos, std::vector<int>{0});
                     EXPECT_TRUE(f.recebidos().empty());
                 }});
    return v;
}

// Names each instance after Caso::nome, so the names must stay unique.
INSTANTIATE_TEST_SUITE_P(Casos, FluxoEnvio, ::testing::ValuesIn(casos()),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace qnd::client::testes
