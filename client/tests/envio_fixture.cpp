/*
 * Sets up the fixture for the transmission-page tests. It writes test declarations of four models,
 * provides fakes for the dialogs and the signing core that record each call, and a fake view whose
 * posted tasks run only when processar is called. SetUp builds a temporary install with a folder
 * of linked libraries, declaration, work and install folders, and switches the current folder to
 * the work folder. A loopback reception server, or addresses with nothing listening, is written
 * into Korvane32.ini. recebidos waits for sessions to close before reading what arrived, and
 * TearDown stops the server and restores the previous folder.
 */
#include "client/tests/envio_fixture.hpp"

#include "client/quendaloft_app.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/protocolo.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace qnd::client::testes {

namespace {

// The numbers written into every declaration and returned in its DeclaracaoTeste.
constexpr char kCpf[] = "12345678909";
constexpr char kCnpj[] = "12345678000195";

// Every library of the build, and the scripted validator in the place of a
// validator library whose families are not built yet.
const fs::path& pasta_bibliotecas() {
    // Built once per process as a function-local static: it links every lib*.so of the output
    // folder into a temporary folder, which SetUp hands to QND_LIBDIR.
    static const fs::path kPasta = [] {
        const fs::path p = fs::path(qnd::testing::temp_folder("bibliotecas"));
        for (const auto& e : fs::directory_iterator(QND_OUTPUT_DIR)) {
            const std::string nome = e.path().filename().string();
            if (nome.rfind("lib", 0) == 0 && e.path().extension() == ".so") fs::create_symlink(e.path(), p / nome);
        }
        // The older families' validator library has no PLVT family yet.
        fs::remove(p / "libTesvarin.so");
        // The link is removed first because create_symlink fails on a name that already exists;
        // remove does nothing when the name is absent.
        fs::create_symlink(fs::path(QND_OUTPUT_DIR) / "libValidadorFalso.so", p / "libTesvarin.so");
        return p;
    }();
    return kPasta;
}

// Opened in binary mode so no line endings are translated; an existing file is truncated.
void gravar(const fs::path& p, const std::string& texto) { std::ofstream(p, std::ios::binary) << texto; }

}  // namespace

// Reads the whole file, capped at 1 << 30 bytes.
std::string ler_arquivo(const fs::path& p) { return qnd::read_regular_file(p, std::size_t{1} << 30).bytes; }

// Each case writes the file, then replaces d whole from a braced list. The braced list reads
// d.arquivo before the assignment, so the path set just above survives. The last field is the tail
// the tests match at the end of the server's header, empty where none is checked.
DeclaracaoTeste escrever_declaracao(Modelo modelo, const fs::path& pasta) {
    using qnd::testing::CabecalhoAntigo;
    using qnd::testing::CabecalhoColunas;
    DeclaracaoTeste d;
    switch (modelo) {
        case Modelo::Pessoa1800: {
            CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
            h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
            d.arquivo = pasta / "12345678.DEC";
            qnd::testing::gravar_declaracao(d.arquivo, {h.corpo(), "R1 rendimentos", "R2 deducoes"});
            d = {d.arquivo, kCpf, "CPF", "123.456.789-09", 1800, 2008, "0123456789", ":MTAxMDIxOTcwIDIgMDAwMDAxMjM0NQ=="};
            break;
        }
        case Modelo::Empresa61: {
            CabecalhoAntigo h("KOLV96", 96, kCnpj);
            h.controle("9876543210");
            d.arquivo = pasta / "12345678.130";
            qnd::testing::gravar_declaracao(d.arquivo, {h.corpo(), "R1 balanco"});
            d = {d.arquivo, kCnpj, "CNPJ", "12.345.678/0001-95", 61, 1996, "9876543210", ""};
            break;
        }
        case Modelo::Tosb1716:
        // Both variants share one header; field 111 is "1" only for Tosb1716Aux.
        case Modelo::Tosb1716Aux: {
            CabecalhoColunas h("TOSBTRIB", 0, 2007, 1716, kCnpj, 2);
            h.em(111, modelo == Modelo::Tosb1716Aux ? "1" : "0").em(123, "2007").em(361, "   ");
            d.arquivo = pasta / "12345678.DEC";
            qnd::testing::gravar_declaracao(d.arquivo, {h.corpo(), "R1 tributos"});
            d = {d.arquivo, kCnpj, "CNPJ", "12.345.678/0001-95", 1716, 2007, "0123456789", ":2007:MCAgICAgICAgICAgMjAwNw=="};
            break;
        }
        case Modelo::Plvt1130: {
            CabecalhoColunas h("PLVT", 2002, 2002, 1130, kCnpj);
            h.em(111, "00").em(113, "2002").em(117, "04").em(119, "11122233344");
            h.em(130, "01102002").em(138, "31122002").em(146, "15012003");
            d.arquivo = pasta / "12345678.DEC";
            qnd::testing::gravar_declaracao(d.arquivo, {h.corpo(), "R1 debitos"});
            d = {d.arquivo, kCnpj, "CNPJ", "12.345.678/0001-95", 1130, 2002, "0123456789", ""};
            break;
        }
    }
    return d;
}

bool DialogosFalsos::controle_acesso(void*) {
    chamadas.push_back("acesso");
    // A successful login stores the configured agent in the app, the state the page reads after
    // this call.
    if (acesso_ok) app_.autorizar_agente(cpf_agente);
    return acesso_ok;
}

bool DialogosFalsos::validacao_especial(void*, const std::string& data_servidor) {
    chamadas.push_back("especial " + data_servidor);
    // On refusal nothing is stored; on acceptance the configured date goes into the app. Either
    // way the server's date is recorded with the call.
    if (!data_aceita) return false;
    app_.informar_data_especial(data_especial);
    return true;
}

bool DialogosFalsos::aviso_certificacao(void*) {
    chamadas.push_back("aviso");
    return aviso_sim;
}

void DialogosFalsos::sem_servidor(void*, const std::string& detalhe) { chamadas.push_back("sem-servidor " + detalhe); }

void DialogosFalsos::ImprimirRecibo(void*, RegistroDeclaracao& r) {
    chamadas.push_back(std::string("imprimir ") + fs::path(r.caminhoRecibo).filename().string());
}

int NucleoAssinaturaFalsa::AssinarDeclaracao(void*, char* assinante, RegistroDeclaracao& r) {
    ++assinaturas;
    // A nonzero scripted result is returned before the sealed file is touched, so a failed signing
    // leaves it as it was.
    if (resultado_assinatura != 0) return resultado_assinatura;
    // Where the core signs: the current folder, the send's own.
    const fs::path selado = fs::current_path() / r.nomeSelado;
    std::error_code ec;
    // The size is taken before the signature is appended, so it is the size of the unsigned file,
    // while the CRC below covers the file with the signature.
    r.tamanhoSelado = static_cast<std::int32_t>(fs::file_size(selado, ec));
    std::ofstream(selado, std::ios::binary | std::ios::app) << "<CERTIFICADO>VerWin10</CERTIFICADO>ASSINATURA";
    const std::string dados = ler_arquivo(selado);
    qnd::crc_text(qnd::crc32_of(dados.data(), dados.size()), r.crcSelado);
    r.tipoCertificado = 2;
    qnd::copiar_campo(r.identidadeAssinante, kIdentidade);
    std::strcpy(assinante, "CN=ASSINANTE DE TESTE");
    return 0;
}

void VistaFalsa::atualizar() {
    if (controlador == nullptr) return;
    const auto& e = controlador->estado();
    // A status is logged only when visible, non-empty and different from the last one logged, so
    // repeated updates with the same text appear once.
    if (e.status_visivel && !e.status.empty() && (status.empty() || status.back() != e.status)) {
        status.push_back(e.status);
    }
}

// Every return is counted, but the controller is deactivated only on the first return while the
// page is active.
void VistaFalsa::voltar_inicio() {
    ++voltas_inicio;
    if (!ativa) return;
    ativa = false;
    controlador->desativar();
}

void VistaFalsa::pressionar_sair() {
    // Posted rather than run, so the cancel happens at the next processar, like a queued event.
    postados_.push_back([this] {
        ++saidas;
        controlador->cancelar();
    });
}

void VistaFalsa::agendar_identificacao() {
    postados_.push_back([this] {
        // Skipped if the page was deactivated before the queue ran.
        if (ativa) controlador->identificar();
    });
}

void VistaFalsa::processar() {
    // Loops until the queue is empty, so tasks posted by a running task also run in the same call;
    // the task is moved out and popped before it runs.
    while (!postados_.empty()) {
        auto f = std::move(postados_.front());
        postados_.pop_front();
        f();
    }
}

void InstalacaoEnvio::SetUpTestSuite() {
    ::setenv("QND_SHM_PREFIX", ("cliente" + std::to_string(::getpid())).c_str(), 1);
    (void)teste::chaves();
}

void InstalacaoEnvio::SetUp() {
    // The base SetUp runs first because every folder below lives under raiz_.
    Instalacao::SetUp();
    ASSERT_FALSE(teste::chaves().arquivo_chave_kit.empty()) << "the key-file tool made no key file";
    variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_LIBDIR", pasta_bibliotecas().string()));
    declaracoes_ = raiz_ / "declaracoes";
    trabalho_ = raiz_ / "trabalho";
    instalacao_ = raiz_ / "instalacao";
    for (const auto& d : {declaracoes_, trabalho_, instalacao_}) fs::create_directories(d);
    // Saved so TearDown can restore it; later tests would otherwise start in a folder that no
    // longer exists.
    anterior_ = fs::current_path();
    // The core writes its work files to the current folder, as in the program.
    fs::current_path(trabalho_);
}

void InstalacaoEnvio::TearDown() {
    // The server is stopped before the folder is restored and the base fixture is torn down.
    if (servidor_) servidor_->parar();
    fs::current_path(anterior_);
    Instalacao::TearDown();
}

long hora_recibo() { return static_cast<long>(teste::hora_recibo()); }

std::string data_recibo() { return "12/03/2026"; }
std::string hora_recibo_texto() { return "14:30:05"; }

void InstalacaoEnvio::escrever_korvane(const std::vector<std::string>& servidores, int porta) {
    gravar(raiz_ / "windows" / "Korvane32.ini", teste::texto_korvane(servidores, {"127.0.0.1"}, porta));
}

// The receipt message is the line that sucesso expects in the success text. A failed ASSERT here
// returns early, and the test sees the failure. The server picks its port, which is then written
// into Korvane32.ini.
void InstalacaoEnvio::servidor(const std::string& roteiro, const std::string& chave_recibo) {
    recepcao::Configuracao c = teste::configuracao_servidor(chave_recibo, (raiz_ / "recebidos").string());
    c.consulta.data_hora = "20080215103000";
    c.mensagem_recibo = "Declaracao recebida com sucesso";
    ASSERT_TRUE(recepcao::ler_roteiro(roteiro, c.padrao)) << roteiro;
    servidor_ = std::make_unique<recepcao::ServidorRecepcao>(c);
    std::string erro;
    ASSERT_TRUE(servidor_->iniciar(erro)) << erro;
    escrever_korvane({"127.0.0.1"}, servidor_->porta());
}

void InstalacaoEnvio::sem_servidor() {
    // Loopback addresses on which nothing listens.
    escrever_korvane({"127.0.0.21", "127.0.0.22", "127.0.0.23"}, 3456);
}

std::vector<recepcao::Recebido> InstalacaoEnvio::recebidos() const {
    // Without a server nothing was received.
    if (!servidor_) return {};
    // A session is recorded when the client has closed it.
    qnd::testing::wait_until([this] { return servidor_->sessoes_ativas() == 0; }, 10000);
    std::vector<recepcao::Recebido> declaracoes_recebidas;
    for (recepcao::Recebido& r : servidor_->recebidos()) {
        // Consultation records are dropped, leaving only sent declarations.
        if (!recepcao::e_registro_consulta(r.cabecalho)) declaracoes_recebidas.push_back(std::move(r));
    }
    return declaracoes_recebidas;
}

void InstalacaoEnvio::escrever_qnd_lft(const std::string& origem, const std::string& codigo, const std::string& extra) {
    // Lines end in CRLF; extra is appended as given and must bring its own line ends.
    escrever_ini("[Qnd-lft]\r\nOrigem=" + origem + "\r\nCodOrigem=" + codigo + "\r\nPath=" + instalacao_.string() +
                 "\r\n" + extra);
}

// The receipt carries the declaration's type, number and control, a fixed size of 1000 and the
// time hora_recibo gives.
std::string InstalacaoEnvio::recibo_para(const DeclaracaoTeste& d, const std::string& chave) const {
    recepcao::DadosRecibo dados;
    dados.tipo = d.tipo;
    dados.ni = d.ni;
    dados.controle = d.controle;
    dados.tamanho = 1000;
    dados.chave = chave;
    dados.mensagem = "Declaracao recebida com sucesso";
    dados.agora = hora_recibo();
    return recepcao::montar_recibo(dados);
}

}  // namespace qnd::client::testes
