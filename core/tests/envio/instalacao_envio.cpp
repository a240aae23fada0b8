/*
 * Gives each send-pipeline test an installation of its own in a scratch folder. SetUpTestSuite
 * fixes the shared-memory prefix before teste::chaves() makes the keys. SetUp creates the folders,
 * points QND_WINDIR and XDG_DATA_HOME into them, writes Qnd-lft.ini and moves into trabalho_;
 * TearDown undoes these steps in reverse. servidor starts a loopback reception server and writes
 * Korvane32.ini with its port, and recebidos reads that server's sessions back. enviar calls one
 * of the four exports with guard bytes past its buffers and reports whether they were overwritten.
 */
#include "core/tests/envio/instalacao_envio.hpp"

#include "core/dravenol.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/protocolo.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace qnd::core::testes {

namespace {

// kMensagem and kAssunto are the capacities the exports see. Each buffer gets kGuarda extra bytes
// of kMarca past that capacity, so any write beyond it changes a mark.
constexpr std::size_t kMensagem = 1024;
constexpr std::size_t kAssunto = 128;
constexpr std::size_t kGuarda = 64;
constexpr char kMarca = 0x5A;

// Checks only the guard tail. For the 1088-byte message buffer with tamanho 1024, it checks bytes
// 1024 to 1087.
bool guarda_intacta(const std::vector<char>& buffer, std::size_t tamanho) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(tamanho), buffer.end(),
                       [](char c) { return c == kMarca; });
}

}  // namespace

// Caps the read at 1 << 30 bytes.
std::string ler(const fs::path& p) { return qnd::read_regular_file(p, std::size_t{1} << 30).bytes; }

// Uses binary mode so the ini files' \r\n line ends are written as given. The temporary stream is
// closed at the end of the statement.
void gravar(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

long long hora_recibo() { return teste::hora_recibo(); }

// Fills a cleared record with the receipt path and the sample's ni, controle and tipo. Only a
// return of exactly 1 from LeArquivoRecibo counts as a match.
bool recibo_confere(const testing::Amostra& a, const fs::path& recibo) {
    RegistroDeclaracao conferido;
    qnd::reset(conferido);
    qnd::copiar_campo(conferido.caminhoRecibo, recibo.string());
    qnd::copiar_campo(conferido.niContribuinte, a.ni);
    qnd::copiar_campo(conferido.numeroControle, a.controle);
    conferido.tipoDeclaracao = a.tipo;
    return ::LeArquivoRecibo(&conferido) == 1;
}

// The pid in the prefix keeps concurrent test programs apart. It must be set before
// teste::chaves() so the first key setup already uses it.
void InstalacaoEnvio::SetUpTestSuite() {
    // The key-media kit's shared state stays this program's own.
    ::setenv("QND_SHM_PREFIX", ("envio" + std::to_string(::getpid())).c_str(), 1);
    (void)teste::chaves();
}

void InstalacaoEnvio::SetUp() {
    ASSERT_FALSE(teste::chaves().arquivo_chave_kit.empty()) << "the key-file tool made no key file";
    raiz_ = qnd::testing::scratch_folder();
    config_ = raiz_ / "config";
    declaracoes_ = raiz_ / "declaracoes";
    trabalho_ = raiz_ / "trabalho";
    instalacao_ = raiz_ / "instalacao";
    // "dados" has no member of its own; it exists only as XDG_DATA_HOME's target.
    for (const auto& d : {config_, declaracoes_, trabalho_, instalacao_, raiz_ / "dados"}) fs::create_directories(d);
    // The ScopedEnv objects live until TearDown clears variaveis_.
    variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_WINDIR", config_.string()));
    variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("XDG_DATA_HOME", (raiz_ / "dados").string()));
    configuracao("A", instalacao_.string());
    // Saved before the change of folder. TearDown skips the restore while this is still empty.
    anterior_ = fs::current_path();
    // The sealed file goes to the caller's current folder.
    fs::current_path(trabalho_);
}

void InstalacaoEnvio::TearDown() {
    // Stops the server first, so no session runs while the folder and environment are put back.
    if (servidor_) servidor_->parar();
    if (!anterior_.empty()) fs::current_path(anterior_);
    variaveis_.clear();
}

void InstalacaoEnvio::configuracao(const std::optional<std::string>& origem, const std::optional<std::string>& pasta) {
    std::string ini = "[Qnd-lft]\r\n";
    // Lines end in \r\n. Each Origem comes with an empty CodOrigem line.
    if (origem) ini += "Origem=" + *origem + "\r\nCodOrigem=\r\n";
    if (pasta) ini += "Path=" + *pasta + "\r\n";
    gravar(config_ / "Qnd-lft.ini", ini);
}

void InstalacaoEnvio::escrever_korvane(const std::string& endereco, int porta) {
    gravar(config_ / "Korvane32.ini", teste::texto_korvane({endereco}, {endereco}, porta));
}

void InstalacaoEnvio::servidor(const std::string& roteiro, const std::string& chave, const std::string& versao) {
    recepcao::Configuracao c = teste::configuracao_servidor(chave, (raiz_ / "recebidos").string());
    c.consulta.versoes = {versao};
    ASSERT_TRUE(recepcao::ler_roteiro(roteiro, c.padrao)) << roteiro;
    servidor_ = std::make_unique<recepcao::ServidorRecepcao>(c);
    std::string erro;
    ASSERT_TRUE(servidor_->iniciar(erro)) << erro;
    // The port is known only after iniciar has succeeded.
    escrever_korvane("127.0.0.1", servidor_->porta());
}

void InstalacaoEnvio::sem_servidor() { escrever_korvane("127.0.0.21", 3456); }

testing::Amostra InstalacaoEnvio::amostra(int tipo) {
    auto a = testing::escrever_amostra(tipo, declaracoes_);
    EXPECT_TRUE(a.has_value()) << tipo;
    // A failed sample is recorded as a test failure, but the test goes on with a default Amostra.
    return a.value_or(testing::Amostra{});
}

std::vector<recepcao::Recebido> InstalacaoEnvio::recebidos() const {
    if (!servidor_) return {};
    // A session is recorded when the client has closed it; the server's own
    // threads record it, so no event loop needs to run meanwhile.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to 10 s. After the deadline, it returns whatever sessions have been
    // recorded.
    while (servidor_->sessoes_ativas() != 0 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<recepcao::Recebido> lista;
    for (recepcao::Recebido& r : servidor_->recebidos()) {
        if (!recepcao::e_registro_consulta(r.cabecalho)) lista.push_back(std::move(r));
    }
    return lista;
}

Resposta InstalacaoEnvio::enviar(Entrada e, const fs::path& arquivo, const std::string& mensagem, void* dono,
                                 int assinar, const std::string& pasta) const {
    std::vector<char> texto(kMensagem + kGuarda, kMarca);
    std::fill_n(texto.begin(), kMensagem, '\0');
    // At most 1023 bytes are copied, so byte 1023 stays '\0'. A 2000-character message arrives cut
    // to 1023 characters.
    std::copy_n(mensagem.begin(), std::min(mensagem.size(), kMensagem - 1), texto.begin());
    std::vector<char> assunto(kAssunto + kGuarda, kMarca);
    std::fill_n(assunto.begin(), kAssunto, '\0');
    std::vector<char> modulo(64, '\0');
    const std::string caminho = arquivo.string();

    Resposta r;
    switch (e) {
        case Entrada::Simples: r.resultado = ::EnviarDeclaracao(caminho.c_str(), texto.data()); break;
        case Entrada::Ex:
            r.resultado = ::EnviarDeclaracaoEx(dono, caminho.c_str(), assinar, texto.data(), assunto.data());
            break;
        case Entrada::Ex2:
            r.resultado = ::EnviarDeclaracaoEx2(dono, caminho.c_str(), assinar, texto.data(), modulo.data());
            break;
        case Entrada::Java:
            r.resultado = ::EnviarDeclaracaoExJava(dono, caminho.c_str(), assinar, texto.data(), modulo.data(),
                                                   pasta.c_str());
            break;
    }
    // False if any guard byte of either buffer changed.
    r.limites_respeitados = guarda_intacta(texto, kMensagem) && guarda_intacta(assunto, kAssunto);
    // strnlen stops at 1024 bytes, so an unterminated message is never read into the guard.
    r.mensagem.assign(texto.data(), ::strnlen(texto.data(), kMensagem));
    r.assunto.assign(assunto.data(), ::strnlen(assunto.data(), kAssunto));
    r.modulo = modulo.data();
    return r;
}

}  // namespace qnd::core::testes
