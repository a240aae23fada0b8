#include "transmission/sessao.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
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

using Relogio = std::chrono::steady_clock;

// How long the session waits between two tries at the key medium's lock.
constexpr std::chrono::milliseconds kPassoEsperaMeio = qnd::kKeyMediumRetryStep;

}  // namespace

CSessaoSocket::CSessaoSocket(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config)
    : cripto_(funcoes), config_(config) {}

CSessaoSocket::~CSessaoSocket() {
    fechar_socket();
    OPENSSL_cleanse(quadro_.data(), quadro_.size());
    if (!abertura_.empty()) OPENSSL_cleanse(abertura_.data(), abertura_.size());
}

void CSessaoSocket::mudar_etapa(Etapa nova) {
    etapa_ = nova;
}

void CSessaoSocket::definir_erro(const std::string& texto) {
    // The error text holds 15 characters and its terminator.
    erro_.fill('\0');
    std::memcpy(erro_.data(), texto.data(), std::min(texto.size(), erro_.size() - 1));
}

bool CSessaoSocket::conectar(const std::string& endereco, int porta) {
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<std::uint16_t>(porta));
    if (inet_pton(AF_INET, endereco.c_str(), &destino.sin_addr) != 1) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(EADDRNOTAVAIL)));
        return false;
    }
    fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(errno)));
        return false;
    }
    const int um = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    mudar_etapa(Etapa::Conectando);
    rearmar_vigia();
    if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0 &&
        errno != EINPROGRESS) {
        // Reported as a failed connection is: with the socket's error.
        definir_erro(std::to_string(qnd::socket_error_from_errno(errno)));
        fechar_socket();
        return false;
    }
    return true;
}

short CSessaoSocket::eventos() const {
    switch (etapa_) {
    case Etapa::Conectando: return POLLOUT;
    case Etapa::Abertura:
    case Etapa::Conversa: return static_cast<short>(POLLIN | (pendente_ > 0 || quer_escrever_ ? POLLOUT : 0));
    case Etapa::EsperaMeio:
    case Etapa::Encerrada: return 0;
    }
    return 0;
}

std::optional<Instante> CSessaoSocket::prazo() const {
    if (etapa_ == Etapa::Encerrada) return std::nullopt;
    if (etapa_ == Etapa::EsperaMeio) return proxima_tentativa_meio_;
    return vigia_ativo_ ? prazo_vigia_ : std::nullopt;
}

void CSessaoSocket::avancar() {
    if (encerrada()) return;
    pollfd p{fd_.get(), eventos(), 0};
    const short prontos = p.events != 0 && ::poll(&p, 1, 0) > 0 ? p.revents : 0;
    switch (etapa_) {
    case Etapa::Conectando:
        if (prontos != 0) ao_conectar();
        break;
    case Etapa::EsperaMeio:
        if (Relogio::now() >= proxima_tentativa_meio_) tentar_troca_chave();
        return;  // the watchdog rests while the medium is awaited
    case Etapa::Abertura:
    case Etapa::Conversa:
        if ((prontos & (POLLIN | POLLHUP | POLLERR)) != 0) ao_ler();
        if (!encerrada() && (prontos & POLLOUT) != 0) ao_escrever();
        break;
    case Etapa::Encerrada: return;
    }
    if (!encerrada() && vigia_ativo_ && prazo_vigia_ && Relogio::now() >= *prazo_vigia_) ao_vigia(prontos);
}

void CSessaoSocket::ao_vigia(short prontos) {
    // Bytes moved since the watchdog was armed: wait the rest of an
    // interval from the last of them.
    const auto parado = Relogio::now() - ultimo_progresso_;
    if (parado < config_.intervalo_timer) {
        armar_vigia(std::chrono::duration_cast<std::chrono::milliseconds>(config_.intervalo_timer - parado) +
                    std::chrono::milliseconds(1));
        return;
    }
    // What this session saw is not all that happened: a slow reader frees
    // the send buffer a little at a time, below what wakes a writer, and a
    // process kept off the processor can meet its deadline before it has
    // looked at the socket again. The peer is silent only when the
    // connection itself shows nothing new and nothing waiting.
    if (atividade_par() != atividade_armada_ || prontos != 0) {
        rearmar_vigia();
        return;
    }
    // Nobody answered in time: try the next address, with the error a
    // timed-out connection reports.
    definir_erro(std::to_string(qnd::socket_error_from_errno(ETIMEDOUT)));
    Abortar(kProximoEndereco);
}

void CSessaoSocket::rearmar_vigia() {
    ultimo_progresso_ = Relogio::now();
    if (vigia_ativo_ && !encerrada()) armar_vigia(config_.intervalo_timer);
}

void CSessaoSocket::armar_vigia(std::chrono::milliseconds intervalo) {
    atividade_armada_ = atividade_par();
    prazo_vigia_ = Relogio::now() + intervalo;
}

AtividadePar CSessaoSocket::atividade_par() const {
    // As the kernel counts it, so it moves whether or not this process was
    // running to see it. Without the counters the session judges by its own
    // steps alone.
    tcp_info info{};
    socklen_t tamanho = sizeof info;
    if (!fd_ || ::getsockopt(fd_.get(), IPPROTO_TCP, TCP_INFO, &info, &tamanho) != 0 ||
        tamanho < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        return atividade_armada_;
    }
    return {info.tcpi_bytes_acked, info.tcpi_bytes_received, info.tcpi_snd_wnd};
}

void CSessaoSocket::parar_vigia() {
    vigia_ativo_ = false;
    prazo_vigia_.reset();
}

void CSessaoSocket::ao_escrever() {
    if (pendente_ > 0) {
        if (EnviarPendente() < 0 || encerrada()) return;
        rearmar_vigia();
    }
    if (pendente_ == 0 && quer_escrever_) {
        quer_escrever_ = false;
        escrita_livre();
    }
}

void CSessaoSocket::ao_conectar() {
    int erro = 0;
    socklen_t tamanho = sizeof erro;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0) erro = errno;
    if (erro != 0) {
        definir_erro(std::to_string(qnd::socket_error_from_errno(erro)));
        Abortar(kProximoEndereco);
        return;
    }
    mudar_etapa(Etapa::Abertura);
    rearmar_vigia();
    Conectado();
}

void CSessaoSocket::ao_ler() {
    unsigned char buffer[kTamanhoQuadro + 16] = {};
    const ssize_t n = ::recv(fd_.get(), buffer, kTamanhoQuadro, 0);
    if (n > 0) {
        rearmar_vigia();
        ReceberQuadro(buffer, static_cast<std::size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    ao_fechar();
}

void CSessaoSocket::ao_fechar() {
    // Bytes that never made the opening block or a whole reply frame are
    // what the server said last: a block or frame that fails its check
    // (1009), not a silent close that sends the file to the next address.
    if (etapa_ == Etapa::Abertura && !abertura_.empty()) {
        OPENSSL_cleanse(abertura_.data(), abertura_.size());
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return;
    }
    if (etapa_ == Etapa::Conversa) {
        receber_restante(
            montador_, [this](unsigned char* p, std::size_t k) { return decifrar_resposta(p, k); },
            [this](const Resposta& r) { return entregar_resposta(r); });
        if (encerrada()) return;
    }
    mudar_etapa(Etapa::Encerrada);
    fechar_socket();
    FecharArquivo();
    Reconectar();
}

void CSessaoSocket::ReceberQuadro(const unsigned char* dados, std::size_t n) {
    if (etapa_ == Etapa::Abertura) {
        // The opening block carries no length: wait for its bytes, however
        // TCP cuts them; what follows it in the same delivery is not read.
        const std::size_t falta = kBlocoAbertura - abertura_.size();
        abertura_.insert(abertura_.end(), dados, dados + std::min(falta, n));
        if (abertura_.size() < kBlocoAbertura) return;
        inicio_espera_meio_ = Relogio::now();
        tentar_troca_chave();
        return;
    }
    receber_respostas(
        montador_, dados, n, [this](unsigned char* p, std::size_t k) { return decifrar_resposta(p, k); },
        [this](const Resposta& r) { return entregar_resposta(r); });
}

void CSessaoSocket::tentar_troca_chave() {
    // Every kit call of the exchange, and none after it, with the medium open.
    std::optional<AcessoMeioChave> meio(std::in_place, cripto_);
    int r = meio->tentar(config_.arquivo_chave);
    if (r == kTravaOcupada) {
        const auto agora = Relogio::now();
        if (agora - inicio_espera_meio_ < config_.espera_meio) {
            // Nothing of this connection runs meanwhile: the server's next
            // bytes wait in the socket and the watchdog rests.
            proxima_tentativa_meio_ = agora + kPassoEsperaMeio;
            mudar_etapa(Etapa::EsperaMeio);
            return;
        }
        r = kMeioEmUso;
    }
    unsigned char quadro[kQuadroChave];
    if (r == 0) r = TrocarChaveSessao(abertura_.data(), quadro);
    // Closed and let go before anything more goes on the wire.
    meio.reset();
    OPENSSL_cleanse(abertura_.data(), abertura_.size());
    abertura_.clear();
    // One direct send: 141 bytes always fit an empty socket buffer.
    if (r == 0 && ::send(fd_.get(), quadro, sizeof quadro, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof quadro)) {
        r = kErroProtocolo;
    }
    if (r != 0) {
        definir_erro(std::to_string(r));
        Abortar(r);
        return;
    }
    mudar_etapa(Etapa::Conversa);
    rearmar_vigia();
}

int CSessaoSocket::TrocarChaveSessao(const unsigned char* dados, unsigned char quadro[kQuadroChave]) {
    unsigned char r[kBlocoRsa];
    if (cripto_.DecifrarRsa(dados + 3, r, config_.senha_chave.c_str()) != 0)
        return kit_em_uso(cripto_.ultimo_resultado()) ? kMeioEmUso : kErroProtocolo;
    unsigned char s[16];
    const bool bloco_ok = conferir_bloco_servidor(r, s);
    OPENSSL_cleanse(r, sizeof r);
    if (!bloco_ok) return kErroProtocolo;

    const std::uint8_t* c = cripto_.GerarAleatorio();
    if (c == nullptr) return kErroProtocolo;
    unsigned char k[32];
    std::memcpy(k, c, 16);
    std::memcpy(k + 16, s, 16);
    cripto_.guardar_chave(k);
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
    montar_quadro_chave(e, quadro);
    return 0;
}

bool CSessaoSocket::decifrar_resposta(unsigned char* p, std::size_t k) {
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

bool CSessaoSocket::entregar_resposta(const Resposta& r) {
    TratarResposta(r.codigo, r.texto);
    return !encerrada();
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
    return EnviarPendente();
}

int CSessaoSocket::EnviarPendente() {
    if (pendente_ == 0 || !fd_) return 0;
    const ssize_t n = ::send(fd_.get(), origem_envio_ + deslocamento_, pendente_, MSG_NOSIGNAL);
    if (n >= 0) {
        // Progress keeps the watchdog quiet; arming it again per block would
        // cost more than the block.
        if (n > 0) ultimo_progresso_ = Relogio::now();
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
    if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
    fd_.reset();
    prazo_vigia_.reset();
}

void CSessaoSocket::Abortar(int codigo) {
    if (encerrada()) return;
    mudar_etapa(Etapa::Encerrada);
    FecharArquivo();
    fechar_socket();
    Finalizar(codigo);
}

}  // namespace kv
