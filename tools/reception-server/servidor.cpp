/*
 * Runs the reception server: it reads scenario arguments, starts the store, listening sockets and
 * front room, and runs a pool of session threads between the front room's key exchange and its
 * wait for the close. The front room hands each keyed connection to para_sessao, which queues it
 * in fila_ and starts a thread only when no idle one can take it, up to sessoes_maximas. Each
 * thread in trabalhar takes the oldest request and runs atender without the lock. atender then
 * returns the connection to the front room, either to wait for the client's close or as ended.
 * mutex_ guards the queue, the thread list, the idle and busy counts, the stop flags and the
 * history. parar must end the front room's intake, the queue, the running sessions, the threads
 * and the front room, in that order.
 */
#include "tools/reception-server/servidor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "tools/reception-server/lobby.hpp"
#include "tools/reception-server/sessao.hpp"

namespace recepcao {

namespace {

// One entry of the scenario table: the name ler_roteiro matches, its scenario, and the form and
// description shown by descricao_roteiros.
struct NomeRoteiro {
    const char* nome;
    Cenario cenario;
    const char* forma;  // how it is written, with its arguments
    const char* descricao;
};

// The order of this table is the order of the --help lines; a name is found by the text before the
// first colon.
constexpr NomeRoteiro kRoteiros[] = {
    {"entrega", Cenario::Entrega, "entrega", "store the declaration, then answer 302 with the receipt (default)"},
    {"recusa", Cenario::Recusa, "recusa:CODE[:TEXT]", "after the header, refuse with CODE (100-999) and TEXT"},
    {"recusa-apos-arquivo", Cenario::RecusaAposArquivo, "recusa-apos-arquivo:CODE[:TEXT]", "the same after the file, which is not kept"},
    {"302-cedo", Cenario::Recibo302Cedo, "302-cedo", "a receipt right after the header, before the file (keeps nothing)"},
    {"304", Cenario::Resposta304, "304[:TEXT]", "after the file (not kept), reply 304 with TEXT"},
    {"304-recibo", Cenario::Resposta304Recibo, "304-recibo", "store the declaration, then answer 304 with the receipt"},
    {"crc-errado", Cenario::CrcErrado, "crc-errado", "the first reply carries a wrong CRC text"},
    {"tamanho-15", Cenario::Tamanho15, "tamanho-15", "the first reply's length field says 15"},
    {"dividido", Cenario::Dividido, "dividido", "deliver, every reply written in two halves"},
    {"fechar", Cenario::Fechar, "fechar", "close each connection as soon as it is accepted"},
    {"silencio", Cenario::Silencio, "silencio", "take the file, never answer"},
    {"silencio-inicial", Cenario::SilencioInicial, "silencio-inicial", "accept, never send anything"},
    {"chave-errada", Cenario::ChaveErrada, "chave-errada", "the opening block under a key other than the key file's"},
    {"301-cedo", Cenario::Resposta301Cedo, "301-cedo", "reply 301 instead of 303"},
    {"303-duplo", Cenario::Duplo303, "303-duplo", "reply 303 a second time after the header"},
    {"lento", Cenario::Lento, "lento", "read the file slowly (64 KiB every 10 ms), then deliver"},
    {"fechar-apos-arquivo", Cenario::FecharAposArquivo, "fechar-apos-arquivo", "take the file, close without an answer"},
    {"302-parcial", Cenario::ReciboParcial, "302-parcial", "store, send half of the receipt's frame, close"},
    {"abertura-parcial", Cenario::AberturaParcial, "abertura-parcial", "send half of the opening block, close"},
};

// Splits at most maximo - 1 times, and the last part keeps the rest with its separators:
// "recusa:750:a:b" with 3 gives "recusa", "750", "a:b". There is always at least one part, an
// empty one for an empty string.
std::vector<std::string> separar(const std::string& s, char separador, std::size_t maximo) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (partes.size() + 1 < maximo) {
        const std::size_t p = s.find(separador, inicio);
        if (p == std::string::npos) break;
        partes.push_back(s.substr(inicio, p - inicio));
        inicio = p + 1;
    }
    partes.push_back(s.substr(inicio));
    return partes;
}

// The listen backlog: the system's maximum, so that a burst of clients
// waits for the front room instead of being dropped.
int fila_de_escuta() {
    int maximo = SOMAXCONN;
    // Reads at most 32 bytes of the system's setting; an unreadable file or a smaller number
    // leaves SOMAXCONN, so the backlog is never below it.
    if (qnd::ReadResult r = qnd::read_regular_file("/proc/sys/net/core/somaxconn", 32); r.ok()) {
        maximo = std::max(maximo, std::atoi(r.bytes.c_str()));
    }
    return maximo;
}

// Connections held at once: as many as the descriptor limit allows when
// each running session also has its store files open (two at most) and the
// server a few of its own.
std::size_t limite_de_conexoes(int sessoes) {
    rlimit r{};
    // With no limit, or when the limit cannot be read, 1 << 20 connections are allowed.
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1u << 20;
    const auto descritores = static_cast<std::size_t>(r.rlim_cur);
    // 64 descriptors are kept back for the server itself.
    const std::size_t livres = descritores > 64 ? descritores - 64 : 0;
    const std::size_t arquivos = 2 * static_cast<std::size_t>(sessoes);
    // Every session running with its files, and the rest held; or, when the
    // limit is too low for that, a third of it each way.
    const std::size_t com_todas = livres > arquivos ? livres - arquivos : 0;
    // With 1024 descriptors and 256 sessions: 960 free, 512 for files, 448 with all sessions
    // running, and 320 for a third, so 448. With 256 descriptors: 192 free, and a third gives 64.
    // Never fewer than 16.
    return std::max<std::size_t>({com_todas, livres / 3, 16});
}

}  // namespace

bool ler_roteiro(const std::string& texto, Roteiro& r) {
    // At most three parts: the name, then a code or text, then the rest.
    const auto partes = separar(texto, ':', 3);
    const auto it = std::find_if(std::begin(kRoteiros), std::end(kRoteiros),
                                 [&](const NomeRoteiro& n) { return partes[0] == n.nome; });
    if (it == std::end(kRoteiros)) return false;
    r = Roteiro{};
    r.cenario = it->cenario;
    if (r.cenario == Cenario::Recusa || r.cenario == Cenario::RecusaAposArquivo) {
        // Exactly three digits are required, so atoi gives 0 to 999; the check below rejects codes
        // with a leading zero, such as "099". "recusa:750:texto" gives code 750 and text "texto";
        // "recusa:750" leaves the text empty.
        if (partes.size() < 2 || partes[1].size() != 3 ||
            !std::all_of(partes[1].begin(), partes[1].end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        r.codigo = std::atoi(partes[1].c_str());
        if (r.codigo < 100) return false;
        if (partes.size() > 2) r.texto = partes[2];
    } else if (partes.size() > 1) {
        // The split text is joined back, so a colon inside TEXT survives: "304:a:b" gives text
        // "a:b".
        r.texto = partes.size() > 2 ? partes[1] + ":" + partes[2] : partes[1];
    }
    return true;
}

std::string descricao_roteiros() {
    std::string texto;
    for (const NomeRoteiro& n : kRoteiros) {
        char linha[160];
        // Forms are padded to 32 columns, and snprintf cuts a longer line to 159 characters.
        std::snprintf(linha, sizeof linha, "  %-32s %s\n", n.forma, n.descricao);
        texto += linha;
    }
    return texto;
}

// The returned reference points into config, so it is valid only while that configuration lives.
const Roteiro& roteiro_para(const Configuracao& config, const std::string& endereco) {
    const auto it = config.por_endereco.find(endereco);
    return it != config.por_endereco.end() ? it->second : config.padrao;
}

// A keyed connection waiting for a session thread, with the moment it was queued so atender can
// give that wait back to the handshake.
struct ServidorRecepcao::Pedido {
    KeyedConnection conexao;
    Relogio::time_point na_fila;
};

ServidorRecepcao::ServidorRecepcao(Configuracao config)
    : config_(std::move(config)), registro_recusas_([this](std::string_view linha) { registrar(linha); }) {}

ServidorRecepcao::~ServidorRecepcao() { parar(); }

const std::filesystem::path& ServidorRecepcao::pasta() const {
    // A static empty path lets the reference outlive the call when there is no store.
    static const std::filesystem::path kVazia;
    return armazem_ ? armazem_->pasta() : kVazia;
}

bool ServidorRecepcao::iniciar(std::string& erro) {
    // Keys, session count, store, listeners, front room: the first failure returns false with erro
    // set. A store already made is released by parar.
    if (!chaves_.carregar(config_.chave_servidor_pem, config_.chave_arquivo_pem, erro)) return false;
    if (config_.sessoes_maximas < 1) {
        erro = "at least one session must be allowed";
        return false;
    }
    const std::filesystem::path pasta =
        config_.pasta_recebidos.empty() ? qnd::paths::data_dir() / "recebidos"
                                        : std::filesystem::path(config_.pasta_recebidos);
    armazem_ = std::make_unique<Armazem>(pasta, config_.guardar);
    std::vector<std::string> avisos;
    // Warnings arrive both through the callback and in avisos, and both are logged.
    const int err =
        armazem_->preparar(avisos, [this](const std::string& aviso) { registrar("reception-server: store: " + aviso); });
    for (const std::string& aviso : avisos) registrar("reception-server: store: " + aviso);
    if (err != 0) {
        erro = "cannot use the store " + pasta.string() + ": " + std::strerror(err);
        return false;
    }

    porta_ = config_.porta;
    const int fila = fila_de_escuta();
    std::vector<qnd::UniqueFd> escutas;
    for (const std::string& endereco : config_.enderecos) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(porta_));
        if (inet_pton(AF_INET, endereco.c_str(), &a.sin_addr) != 1) {
            erro = "not an IPv4 address: " + endereco;
            return false;
        }
        // Non-blocking and close-on-exec. A failure below drops every socket made so far with
        // escutas.
        qnd::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const int um = 1;
        if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &um, sizeof um) != 0 ||
            ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), fila) != 0) {
            erro = "cannot listen on " + endereco + ": " + std::strerror(errno);
            return false;
        }
        // With port 0 the first address gets a free port, and porta_ then holds it, so every later
        // address binds that same port.
        if (porta_ == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &n);
            porta_ = ntohs(a.sin_port);
        }
        escutas.push_back(std::move(fd));
    }
    // The front room shares the keys, counts and refusal log, gets the connection limit, and hands
    // every keyed connection to para_sessao.
    LobbySettings ajustes{config_,
                          chaves_,
                          recusas_,
                          registro_recusas_,
                          limite_de_conexoes(config_.sessoes_maximas),
                          [this](KeyedConnection c) { para_sessao(std::move(c)); }};
    saguao_ = std::make_unique<Lobby>(std::move(ajustes), std::move(escutas));
    if (!saguao_->start(erro)) {
        // Resetting the front room makes parar take its failed-start branch.
        saguao_.reset();
        return false;
    }
    return true;
}

void ServidorRecepcao::parar() {
    // A second call returns at once because of parado_. parando_ makes para_sessao let connections
    // go and lets idle threads leave once the queue is empty. The queue is taken out under the
    // lock and let go outside it.
    std::deque<std::unique_ptr<Pedido>> esperando;
    {
        std::lock_guard lock(mutex_);
        if (parado_) return;
        parado_ = true;
        parando_ = true;
        esperando.swap(fila_);
    }
    if (!saguao_) {
        if (armazem_) armazem_->largar();  // a start that failed
        return;
    }
    // New clients are refused from here on; those still waiting for a
    // session are let go, as a backlog is when a server stops.
    saguao_->stop();
    for (auto& pedido : esperando) {
        pedido->conexao.record.add_reason("server stopping");
        registrar_sessao(pedido->conexao.record);
        saguao_->session_ended(pedido->conexao.client, std::nullopt);
    }
    esperando.clear();
    // Idle threads wake, see parando_ with an empty queue and return.
    trabalho_.notify_all();

    std::unique_lock lock(mutex_);
    // Running sessions get up to the stop limit. After that cortar_, which every session's
    // connection watches, cuts them short, and the wait goes on without a limit.
    if (!vaga_.wait_for(lock, config_.limites.parada, [&] { return ocupadas_ == 0; })) {
        cortar_ = true;
        vaga_.wait(lock, [&] { return ocupadas_ == 0; });
    }
    trabalho_.notify_all();
    std::vector<std::thread> atendentes;
    atendentes.swap(atendentes_);
    lock.unlock();
    // Threads are joined without the lock, since each one needs it to leave its loop.
    for (auto& t : atendentes) t.join();
    // The front room finishes only after every session has handed its connection back.
    saguao_->finish();
    armazem_->largar();
    // The counts whose second is not over yet, before the line with the
    // totals that the program prints next.
    registro_recusas_.write_all(Relogio::now());
}

// On the front room's thread: a client whose key exchange is done.
void ServidorRecepcao::para_sessao(KeyedConnection conexao) {
    std::unique_lock lock(mutex_);
    // Called under the lock. A thread is started only when queued requests outnumber idle threads
    // and the pool is below the maximum: with three idle threads and one request none is started,
    // and notify_one wakes one of them.
    const auto maximo = static_cast<std::size_t>(config_.sessoes_maximas);
    if (!parando_) {
        fila_.push_back(std::make_unique<Pedido>(Pedido{std::move(conexao), Relogio::now()}));
        if (fila_.size() > static_cast<std::size_t>(ociosos_) && atendentes_.size() < maximo) {
            try {
                atendentes_.emplace_back([this] { trabalhar(); });
            } catch (const std::system_error&) {
                // No thread to be had: the threads there are take the
                // connection in turn; with none at all it is let go.
                if (atendentes_.empty()) {
                    // The connection was moved into the request just pushed, so it is taken back
                    // from the queue's end while the lock is still held.
                    conexao = std::move(fila_.back()->conexao);
                    fila_.pop_back();
                    lock.unlock();
                    conexao.record.add_reason("internal: no session thread");
                    registrar_sessao(conexao.record);
                    saguao_->session_ended(conexao.client, std::nullopt);
                    return;
                }
            }
        }
        trabalho_.notify_one();
        return;
    }
    // The lock is let go before logging and calling the front room, which may call back into this
    // server.
    lock.unlock();
    conexao.record.add_reason("server stopping");
    registrar_sessao(conexao.record);
    saguao_->session_ended(conexao.client, std::nullopt);
}

void ServidorRecepcao::trabalhar() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // ociosos_ counts threads blocked here for para_sessao's choice, and ocupadas_ counts
        // sessions running for parar and sessoes_ativas.
        ++ociosos_;
        trabalho_.wait(lock, [&] { return !fila_.empty() || parando_; });
        --ociosos_;
        if (fila_.empty()) return;  // stopping, nothing left
        std::unique_ptr<Pedido> pedido = std::move(fila_.front());
        fila_.pop_front();
        ++ocupadas_;
        lock.unlock();
        atender(std::move(pedido->conexao), pedido->na_fila);
        pedido.reset();
        lock.lock();
        --ocupadas_;
        // Wakes parar, which waits for ocupadas_ to reach zero.
        vaga_.notify_all();
    }
}

void ServidorRecepcao::atender(KeyedConnection conexao, Relogio::time_point na_fila) {
    // The handshake's time is the client's: a wait for a free session does not count.
    conexao.handshake_deadline += Relogio::now() - na_fila;
    const std::string cliente = conexao.client;
    // A copy of the record, so a session that throws is still logged with its address and bytes.
    SessionRecord linha = conexao.record;
    ResultadoSessao r;
    try {
        r = atender_sessao(ContextoSessao{config_, *armazem_, recusas_, cortar_}, std::move(conexao));
    } catch (const std::exception& e) {
        // One session's trouble never ends the server.
        r = ResultadoSessao{};
        r.linha = std::move(linha);
        r.linha.add_reason(std::string("internal: ") + e.what());
    }
    // Only sessions that sent a header enter the history, which keeps at most historico entries,
    // the oldest dropped first.
    if (r.com_cabecalho && config_.historico > 0) {
        std::lock_guard lock(mutex_);
        recebidos_.push_back(std::move(r.registro));
        while (recebidos_.size() > config_.historico) recebidos_.pop_front();
    }
    // A session waiting for the client's close hands its connection and log line to the front
    // room, which logs them later; otherwise the line is logged here.
    if (r.aguardar_fechamento) {
        saguao_->session_ended(cliente, Lingering{std::move(r.aguardar_fechamento), std::move(r.linha), r.apos_resposta});
    } else {
        registrar_sessao(r.linha);
        saguao_->session_ended(cliente, std::nullopt);
    }
}

void ServidorRecepcao::registrar_sessao(const SessionRecord& linha) {
    // A true result means a refusal count is pending for its second.
    if (log_ended(linha, registro_recusas_, recusas_, Relogio::now())) {
        // The front room writes the count once its second is over.
        saguao_->wake();
    }
}

void ServidorRecepcao::esperar_armazem() {
    if (armazem_) armazem_->esperar_varredura();
}

void ServidorRecepcao::registrar(std::string_view linha) const {
    if (config_.registrar) {
        config_.registrar(linha);
        return;
    }
    // One write per line, so that lines of sessions ending together never mix.
    std::string texto(linha);
    texto.push_back('\n');
    (void)!::write(STDERR_FILENO, texto.data(), texto.size());
}

// Entries are copied under the lock, and the declaration files are read outside it, each up to
// tamanho_maximo bytes.
std::vector<Recebido> ServidorRecepcao::recebidos() const {
    std::vector<Recebido> copia;
    {
        std::lock_guard lock(mutex_);
        copia.assign(recebidos_.begin(), recebidos_.end());
    }
    for (Recebido& r : copia) {
        if (!r.caminho.empty()) r.arquivo = qnd::read_regular_file(r.caminho, config_.tamanho_maximo).bytes;
    }
    return copia;
}

// Adds every listener with this address, in case an address is listed twice; 0 before the front
// room exists.
int ServidorRecepcao::conexoes(const std::string& endereco) const {
    int n = 0;
    for (std::size_t i = 0; saguao_ && i < config_.enderecos.size(); ++i) {
        if (config_.enderecos[i] == endereco) n += saguao_->accepted(i);
    }
    return n;
}

int ServidorRecepcao::conexoes_total() const {
    int n = 0;
    for (std::size_t i = 0; saguao_ && i < config_.enderecos.size(); ++i) n += saguao_->accepted(i);
    return n;
}

int ServidorRecepcao::sessoes_ativas() const {
    std::lock_guard lock(mutex_);
    return ocupadas_;
}

}  // namespace recepcao
