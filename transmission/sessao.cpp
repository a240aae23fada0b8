#include "transmission/sessao.hpp"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/errors.hpp"
#include "transmission/meio_chave.hpp"

namespace kv {

namespace {
// How long the events run between two tries at the key medium's lock.
constexpr std::chrono::milliseconds kPassoEsperaMeio{10};
}  // namespace

CSessaoSocket::CSessaoSocket(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config)
    : cripto_(funcoes), config_(config) {
    vigia_ = std::make_unique<QTimer>();
    vigia_->setSingleShot(true);
    vigia_->setInterval(config_.intervalo_timer);
    QObject::connect(vigia_.get(), &QTimer::timeout, this, [this] {
        if (encerrada_) return;
        // Bytes moved since the timer started: wait the rest of an interval
        // from the last of them.
        const auto parado = std::chrono::steady_clock::now() - ultimo_progresso_;
        if (parado < config_.intervalo_timer) {
            armar_vigia(std::chrono::duration_cast<std::chrono::milliseconds>(config_.intervalo_timer - parado) +
                        std::chrono::milliseconds(1));
            return;
        }
        // What this session saw is not all that happened: a slow reader
        // frees the send buffer a little at a time, below what wakes the
        // write notification, and a process kept off the processor can run
        // this timer before it has looked at the socket again (in the very
        // loop pass that armed it). The peer is silent only when the
        // connection itself shows nothing new and nothing waiting.
        if (atividade_par() != atividade_armada_ || evento_pendente()) {
            rearmar_vigia();
            return;
        }
        // Nobody answered in time: try the next address, with the error a
        // timed-out connection reports.
        definir_erro(std::to_string(qnd::socket_error_from_errno(ETIMEDOUT)));
        Abortar(kProximoEndereco);
    });
}

CSessaoSocket::~CSessaoSocket() {
    fechar_socket();
    if (arquivo_ != nullptr) std::fclose(arquivo_);
    OPENSSL_cleanse(quadro_.data(), quadro_.size());
}

void CSessaoSocket::definir_erro(const std::string& texto) {
    // The error text holds 15 characters and its terminator.
    erro_.fill('\0');
    std::memcpy(erro_.data(), texto.data(), std::min(texto.size(), erro_.size() - 1));
}

bool CSessaoSocket::Conectar(const std::string& endereco, int porta) {
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<std::uint16_t>(porta));
    if (inet_pton(AF_INET, endereco.c_str(), &destino.sin_addr) != 1) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(EADDRNOTAVAIL)));
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(errno)));
        return false;
    }
    const int um = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    leitura_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    escrita_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    leitura_->setEnabled(false);
    QObject::connect(leitura_.get(), &QSocketNotifier::activated, this, [this] { AoLer(); });
    QObject::connect(escrita_.get(), &QSocketNotifier::activated, this, [this] { AoEscrever(); });
    conectando_ = true;
    rearmar_vigia();
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0 &&
        errno != EINPROGRESS) {
        // Reported like a failed connection: the write notification sees
        // the socket's error at once.
        const int erro = errno;
        QTimer::singleShot(0, this, [this, erro] {
            if (encerrada_) return;
            definir_erro(std::to_string(qnd::socket_error_from_errno(erro)));
            Abortar(kProximoEndereco);
        });
        escrita_->setEnabled(false);
    }
    return true;
}

void CSessaoSocket::rearmar_vigia() {
    ultimo_progresso_ = std::chrono::steady_clock::now();
    if (vigia_ativo_ && !encerrada_) armar_vigia(config_.intervalo_timer);
}

void CSessaoSocket::armar_vigia(std::chrono::milliseconds intervalo) {
    atividade_armada_ = atividade_par();
    vigia_->start(intervalo);
}

bool CSessaoSocket::evento_pendente() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, 0, 0};
    if (leitura_ && leitura_->isEnabled()) p.events |= POLLIN;
    if (escrita_ && escrita_->isEnabled()) p.events |= POLLOUT;
    return p.events != 0 && ::poll(&p, 1, 0) > 0;
}

AtividadePar CSessaoSocket::atividade_par() const {
    // As the kernel counts it, so it moves whether or not this process was
    // running to see it. Without the counters the session judges by its own
    // notifications alone.
    tcp_info info{};
    socklen_t tamanho = sizeof info;
    if (fd_ < 0 || ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &tamanho) != 0 ||
        tamanho < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        return atividade_armada_;
    }
    return {info.tcpi_bytes_acked, info.tcpi_bytes_received, info.tcpi_snd_wnd};
}

void CSessaoSocket::parar_vigia() {
    vigia_ativo_ = false;
    vigia_->stop();
}

void CSessaoSocket::aguardar_escrita(bool sim) {
    if (escrita_ && fd_ >= 0) escrita_->setEnabled(sim);
}

void CSessaoSocket::AoEscrever() {
    if (encerrada_) return;
    if (conectando_) {
        AoConectar();
        return;
    }
    if (pendente_ > 0) {
        if (EnviarPendente() < 0 || encerrada_) return;
        rearmar_vigia();
    }
    if (pendente_ == 0) {
        aguardar_escrita(false);
        EscritaLivre();
    }
}

void CSessaoSocket::AoConectar() {
    conectando_ = false;
    int erro = 0;
    socklen_t tamanho = sizeof erro;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0) erro = errno;
    if (erro != 0) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(erro)));
        Abortar(kProximoEndereco);
        return;
    }
    escrita_->setEnabled(false);
    leitura_->setEnabled(true);
    rearmar_vigia();
    Conectado();
}

void CSessaoSocket::AoLer() {
    if (encerrada_) return;
    unsigned char buffer[kTamanhoQuadro + 16] = {};
    const ssize_t n = ::recv(fd_, buffer, kTamanhoQuadro, 0);
    if (n > 0) {
        rearmar_vigia();
        ReceberQuadro(buffer, static_cast<std::size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    AoFechar();
}

void CSessaoSocket::AoFechar() {
    // Bytes that never made the opening block or a whole reply frame are
    // what the server said last: a block or frame that fails its check
    // (1009), not a silent close that sends the file to the next address.
    if (!chave_trocada_ && !abertura_.empty()) {
        chave_trocada_ = true;
        OPENSSL_cleanse(abertura_.data(), abertura_.size());
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return;
    }
    if (chave_trocada_) {
        receber_restante(
            montador_, [this](unsigned char* p, std::size_t k) { return DecifrarResposta(p, k); },
            [this](const Resposta& r) { return EntregarResposta(r); });
        if (encerrada_) return;
    }
    encerrada_ = true;
    fechar_socket();
    FecharArquivo();
    Reconectar();
}

void CSessaoSocket::ReceberQuadro(const unsigned char* dados, std::size_t n) {
    if (!chave_trocada_) {
        // The opening block carries no length: wait for its bytes, however
        // TCP cuts them; what follows it in the same delivery is not read.
        const std::size_t falta = kBlocoAbertura - abertura_.size();
        abertura_.insert(abertura_.end(), dados, dados + std::min(falta, n));
        if (abertura_.size() < kBlocoAbertura) return;
        chave_trocada_ = true;
        // The kit may ask for the password in a window of its own, and the
        // wait for the key medium lets events run: nothing of this session
        // may fire until it is back (a next attempt would destroy the
        // session under the call).
        vigia_->stop();
        leitura_->setEnabled(false);
        const int r = TrocarChaveSessao(abertura_.data());
        if (fd_ >= 0) leitura_->setEnabled(true);
        rearmar_vigia();
        OPENSSL_cleanse(abertura_.data(), abertura_.size());
        if (r != 0) {
            definir_erro(std::to_string(r));
            Abortar(r);
        }
        return;
    }
    receber_respostas(
        montador_, dados, n, [this](unsigned char* p, std::size_t k) { return DecifrarResposta(p, k); },
        [this](const Resposta& r) { return EntregarResposta(r); });
}

bool CSessaoSocket::DecifrarResposta(unsigned char* p, std::size_t k) {
    // Every frame is enciphered from the start of the key stream.
    const bool decifrado = cripto_.IniciarRc4(kRecepcao) == 0 &&
                           cripto_.CifrarRc4(kRecepcao, p, p, static_cast<std::uint32_t>(k)) == 1;
    cripto_.FinalizarRc4(kRecepcao);
    if (!decifrado) {
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return false;
    }
    return true;
}

bool CSessaoSocket::EntregarResposta(const Resposta& r) {
    TratarResposta(r.codigo, r.texto);
    return !encerrada_;
}

bool CSessaoSocket::AguardarMeio() {
    QEventLoop espera;
    QTimer::singleShot(kPassoEsperaMeio, &espera, &QEventLoop::quit);
    espera.exec();
    return !Cancelado();
}

int CSessaoSocket::TrocarChaveSessao(const unsigned char* dados) {
    // Every kit call of the exchange, and none after it, with the medium open.
    std::optional<AcessoMeioChave> meio;
    meio.emplace(cripto_, config_.arquivo_chave, config_.espera_meio, [this] { return AguardarMeio(); });
    if (meio->codigo() != 0) return meio->codigo();
    unsigned char r[kBlocoRsa];
    if (cripto_.DecifrarRsa(dados + 3, r, config_.senha_chave.c_str()) != 0) return kErroProtocolo;
    unsigned char s[16];
    const bool bloco_ok = conferir_bloco_servidor(r, s);
    OPENSSL_cleanse(r, sizeof r);
    if (!bloco_ok) return kErroProtocolo;

    const std::uint8_t* c = cripto_.GerarAleatorio();
    if (c == nullptr) return kErroProtocolo;
    unsigned char k[32];
    std::memcpy(k, c, 16);
    std::memcpy(k + 16, s, 16);
    cripto_.GuardarChave(k);
    unsigned char texto[kBlocoRsa];
    const bool montado = montar_bloco_chave(k, texto);
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(s, sizeof s);
    if (!montado || !config_.modulo_valido) {
        OPENSSL_cleanse(texto, sizeof texto);
        return kErroProtocolo;
    }
    unsigned char e[kBlocoRsa];
    const int rsa = cripto_.CifrarRsa(texto, e, config_.modulo.data());
    OPENSSL_cleanse(texto, sizeof texto);
    if (rsa != 0) return kErroProtocolo;
    // Closed and let go before anything more goes on the wire.
    meio.reset();
    unsigned char quadro[kQuadroChave];
    montar_quadro_chave(e, quadro);
    // One direct send: 141 bytes always fit an empty socket buffer.
    const ssize_t enviado = ::send(fd_, quadro, sizeof quadro, MSG_NOSIGNAL);
    return enviado == static_cast<ssize_t>(sizeof quadro) ? 0 : kErroProtocolo;
}

int CSessaoSocket::EnviarQuadro() {
    const std::size_t total = montar_quadro(quadro_.data(), pendente_);
    if (total == 0) {
        EncerrarSemCrc();
        return -1;
    }
    pendente_ = total;
    deslocamento_ = 0;
    origem_envio_ = quadro_.data();
    // A frame whose encipherment failed never leaves: it would go in the clear.
    const bool cifrado = cripto_.IniciarRc4(kEnvio) == 0 &&
                         cripto_.CifrarRc4(kEnvio, quadro_.data() + 3, quadro_.data() + 3, static_cast<std::uint32_t>(total - 3)) == 1;
    cripto_.FinalizarRc4(kEnvio);
    if (!cifrado) {
        OPENSSL_cleanse(quadro_.data(), quadro_.size());
        pendente_ = 0;
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return -1;
    }
    const int r = EnviarPendente();
    if (r >= 0 && pendente_ > 0) aguardar_escrita(true);
    return r;
}

int CSessaoSocket::EnviarPendente() {
    if (pendente_ == 0 || fd_ < 0) return 0;
    const ssize_t n = ::send(fd_, origem_envio_ + deslocamento_, pendente_, MSG_NOSIGNAL);
    if (n >= 0) {
        // Progress keeps the watchdog quiet; restarting the timer per block
        // would cost more than the block.
        if (n > 0) ultimo_progresso_ = std::chrono::steady_clock::now();
        deslocamento_ += static_cast<std::size_t>(n);
        pendente_ -= static_cast<std::size_t>(n);
        return static_cast<int>(n);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    const int erro = qnd::socket_error_from_errno(errno);
    definir_erro(std::to_string(erro));
    Abortar(erro);
    return -1;
}

void CSessaoSocket::fechar_socket() {
    if (leitura_) leitura_->setEnabled(false);
    if (escrita_) escrita_->setEnabled(false);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    if (vigia_) vigia_->stop();
}

void CSessaoSocket::Abortar(int codigo) {
    if (encerrada_) return;
    encerrada_ = true;
    FecharArquivo();
    fechar_socket();
    Finalizar(codigo);
}

}  // namespace kv
