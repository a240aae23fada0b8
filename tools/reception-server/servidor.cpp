#include "tools/reception-server/servidor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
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
#include "tools/reception-server/sessao.hpp"

namespace recepcao {

namespace {

using Relogio = std::chrono::steady_clock;

struct NomeRoteiro {
    const char* nome;
    Cenario cenario;
    const char* forma;  // how it is written, with its arguments
    const char* descricao;
};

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
// waits for a free session instead of being dropped.
int fila_de_escuta() {
    int maximo = SOMAXCONN;
    if (qnd::ReadResult r = qnd::read_regular_file("/proc/sys/net/core/somaxconn", 32); r.ok()) {
        maximo = std::max(maximo, std::atoi(r.bytes.c_str()));
    }
    return maximo;
}

std::string texto_par(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

bool ler_roteiro(const std::string& texto, Roteiro& r) {
    const auto partes = separar(texto, ':', 3);
    const auto it = std::find_if(std::begin(kRoteiros), std::end(kRoteiros),
                                 [&](const NomeRoteiro& n) { return partes[0] == n.nome; });
    if (it == std::end(kRoteiros)) return false;
    r = Roteiro{};
    r.cenario = it->cenario;
    if (r.cenario == Cenario::Recusa || r.cenario == Cenario::RecusaAposArquivo) {
        if (partes.size() < 2 || partes[1].size() != 3 ||
            !std::all_of(partes[1].begin(), partes[1].end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        r.codigo = std::atoi(partes[1].c_str());
        if (r.codigo < 100) return false;
        if (partes.size() > 2) r.texto = partes[2];
    } else if (partes.size() > 1) {
        r.texto = partes.size() > 2 ? partes[1] + ":" + partes[2] : partes[1];
    }
    return true;
}

std::string descricao_roteiros() {
    std::string texto;
    for (const NomeRoteiro& n : kRoteiros) {
        char linha[160];
        std::snprintf(linha, sizeof linha, "  %-32s %s\n", n.forma, n.descricao);
        texto += linha;
    }
    return texto;
}

ServidorRecepcao::ServidorRecepcao(Configuracao config) : config_(std::move(config)) {}

ServidorRecepcao::~ServidorRecepcao() { parar(); }

const std::filesystem::path& ServidorRecepcao::pasta() const {
    static const std::filesystem::path vazia;
    return armazem_ ? armazem_->pasta() : vazia;
}

bool ServidorRecepcao::iniciar(std::string& erro) {
    if (!chaves_.carregar(config_.chave_servidor_pem, config_.chave_arquivo_pem, erro)) return false;
    if (config_.sessoes_maximas < 1) {
        erro = "at least one session must be allowed";
        return false;
    }
    const std::filesystem::path pasta =
        config_.pasta_recebidos.empty() ? qnd::paths::data_dir() / "recebidos"
                                        : std::filesystem::path(config_.pasta_recebidos);
    armazem_ = std::make_unique<Armazem>(pasta, config_.guardar);
    if (const int err = armazem_->preparar(); err != 0) {
        erro = "cannot use the store " + pasta.string() + ": " + std::strerror(err);
        return false;
    }

    porta_ = config_.porta;
    const int fila = fila_de_escuta();
    for (const std::string& endereco : config_.enderecos) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(porta_));
        if (inet_pton(AF_INET, endereco.c_str(), &a.sin_addr) != 1) {
            erro = "not an IPv4 address: " + endereco;
            return false;
        }
        qnd::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const int um = 1;
        if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &um, sizeof um) != 0 ||
            ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), fila) != 0) {
            erro = "cannot listen on " + endereco + ": " + std::strerror(errno);
            return false;
        }
        if (porta_ == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &n);
            porta_ = ntohs(a.sin_port);
        }
        escutas_.push_back(fd.release());
        enderecos_escuta_.push_back(endereco);
    }
    despertar_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (despertar_ < 0) {
        erro = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    aceitador_ = std::thread([this] { aceitar(); });
    return true;
}

void ServidorRecepcao::parar() {
    {
        std::lock_guard lock(mutex_);
        if (parado_) return;
        parado_ = true;
        parando_ = true;
    }
    if (despertar_ >= 0) {
        const std::uint64_t um = 1;
        (void)!::write(despertar_, &um, sizeof um);
    }
    vaga_.notify_all();
    if (aceitador_.joinable()) aceitador_.join();
    // New clients are refused from here on.
    for (int fd : escutas_) ::close(fd);
    escutas_.clear();

    std::unique_lock lock(mutex_);
    if (!vaga_.wait_for(lock, config_.limites.parada, [&] { return ocupadas_ == 0; })) {
        cortar_ = true;
        vaga_.wait(lock, [&] { return ocupadas_ == 0; });
    }
    trabalho_.notify_all();
    std::vector<std::thread> atendentes;
    atendentes.swap(atendentes_);
    lock.unlock();
    for (auto& t : atendentes) t.join();
    if (despertar_ >= 0) ::close(despertar_);
    despertar_ = -1;
}

void ServidorRecepcao::aceitar() {
    std::vector<pollfd> pfds;
    for (int fd : escutas_) pfds.push_back(pollfd{fd, POLLIN, 0});
    pfds.push_back(pollfd{despertar_, POLLIN, 0});
    const auto maximo = static_cast<std::size_t>(config_.sessoes_maximas);
    while (!parando_) {
        {
            // Connections beyond the limit wait in the backlog.
            std::unique_lock lock(mutex_);
            vaga_.wait(lock, [&] { return parando_ || static_cast<std::size_t>(ocupadas_) < maximo; });
        }
        if (parando_) break;
        if (::poll(pfds.data(), pfds.size(), -1) <= 0) continue;
        if (pfds.back().revents != 0) continue;
        for (std::size_t i = 0; i + 1 < pfds.size(); ++i) {
            if ((pfds[i].revents & POLLIN) == 0) continue;
            sockaddr_in par{};
            socklen_t n = sizeof par;
            const int fd = ::accept4(pfds[i].fd, reinterpret_cast<sockaddr*>(&par), &n, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors or memory: give the sessions a moment to
                // end instead of spinning on the same pending connection.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                continue;
            }
            const int um = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            std::lock_guard lock(mutex_);
            ++contagem_[enderecos_escuta_[i]];
            ++ocupadas_;
            fila_.push_back(Pedido{fd, i, texto_par(par)});
            if (fila_.size() > static_cast<std::size_t>(ociosos_) && atendentes_.size() < maximo) {
                try {
                    atendentes_.emplace_back([this] { trabalhar(); });
                } catch (const std::system_error&) {
                    // No thread to be had: the threads there are take the
                    // connection in turn; with none at all it is dropped.
                    if (atendentes_.empty()) {
                        ::close(fd);
                        fila_.pop_back();
                        --ocupadas_;
                        continue;
                    }
                }
            }
            trabalho_.notify_one();
            if (static_cast<std::size_t>(ocupadas_) >= maximo) break;
        }
    }
}

void ServidorRecepcao::trabalhar() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++ociosos_;
        trabalho_.wait(lock, [&] { return !fila_.empty() || parando_; });
        --ociosos_;
        if (fila_.empty()) return;  // stopping, nothing left
        Pedido pedido = std::move(fila_.front());
        fila_.pop_front();
        lock.unlock();
        atender(std::move(pedido));
        lock.lock();
        --ocupadas_;
        vaga_.notify_all();
    }
}

void ServidorRecepcao::atender(Pedido pedido) {
    const auto inicio = Relogio::now();
    const std::string& endereco = enderecos_escuta_[pedido.escuta];
    const ContextoSessao contexto{config_, chaves_, *armazem_, parando_, cortar_};
    ResultadoSessao r;
    try {
        r = atender_sessao(contexto, qnd::UniqueFd(pedido.fd), endereco, roteiro_de(endereco));
    } catch (const std::exception& e) {
        // One session's trouble never ends the server.
        r.motivo = std::string("internal: ") + e.what();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
    std::string linha = "reception-server: " + pedido.par + " -> " + endereco + " reply " +
                        (r.resposta != 0 ? std::to_string(r.resposta) : std::string("-")) + ", received " +
                        std::to_string(r.bytes) + " bytes in " + std::to_string(ms) + " ms";
    if (r.registro.numero != 0) linha += ", delivery " + std::to_string(r.registro.numero);
    if (!r.motivo.empty()) linha += ": " + r.motivo;
    registrar(linha);

    if (r.com_cabecalho && config_.historico > 0) {
        std::lock_guard lock(mutex_);
        recebidos_.push_back(std::move(r.registro));
        while (recebidos_.size() > config_.historico) recebidos_.pop_front();
    }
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

const Roteiro& ServidorRecepcao::roteiro_de(const std::string& endereco) const {
    const auto it = config_.por_endereco.find(endereco);
    return it != config_.por_endereco.end() ? it->second : config_.padrao;
}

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

int ServidorRecepcao::conexoes(const std::string& endereco) const {
    std::lock_guard lock(mutex_);
    const auto it = contagem_.find(endereco);
    return it == contagem_.end() ? 0 : it->second;
}

int ServidorRecepcao::conexoes_total() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [e, k] : contagem_) n += k;
    return n;
}

int ServidorRecepcao::sessoes_ativas() const {
    std::lock_guard lock(mutex_);
    return ocupadas_;
}

}  // namespace recepcao
