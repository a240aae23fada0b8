#include "tools/reception-server/servidor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/text/crc32.hpp"
#include "outside/pandrel32/autenticacao.hpp"
#include "outside/pyrkit/pyrkit.hpp"

namespace recepcao {

namespace {

using Bytes = std::vector<unsigned char>;

struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

PKey ler_chave(const std::string& caminho, bool privada) {
    std::FILE* f = std::fopen(caminho.c_str(), "r");
    if (f == nullptr) return nullptr;
    EVP_PKEY* k = privada ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr)
                          : PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return PKey(k);
}

// Raw RSA, no padding: the protocol's blocks are numbers below the modulus.
bool rsa_cru(EVP_PKEY* chave, bool cifrar, const unsigned char* in, unsigned char* out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(chave, nullptr);
    if (ctx == nullptr) return false;
    bool ok = (cifrar ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0;
    std::size_t n = 128;
    if (ok) {
        ok = (cifrar ? EVP_PKEY_encrypt(ctx, out, &n, in, 128) : EVP_PKEY_decrypt(ctx, out, &n, in, 128)) > 0 &&
             n == 128;
    }
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

std::string texto_crc(const void* p, std::size_t n) {
    return qnd::crc_text(qnd::crc32_of(p, n));
}

class Rc4 {
public:
    explicit Rc4(const unsigned char* chave) {
        pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave, 16, 0, nullptr, ctx_);
    }
    ~Rc4() { pyr_stream_end(ctx_); }
    void aplicar(unsigned char* p, std::size_t n) {
        pyr_stream_process(ctx_, p, p, static_cast<unsigned>(n));
    }

private:
    unsigned char ctx_[pyrkit::kTamanhoContexto];
};

class Conexao {
public:
    Conexao(int fd, const std::atomic<bool>& parando) : fd_(fd), parando_(parando) {}

    bool ler_exato(unsigned char* p, std::size_t n, int espera_ms = 30000) {
        std::size_t lidos = 0;
        auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
        while (lidos < n) {
            if (parando_ || std::chrono::steady_clock::now() > limite) return false;
            pollfd pfd{fd_, POLLIN, 0};
            const int r = ::poll(&pfd, 1, 50);
            if (r < 0 && errno != EINTR) return false;
            if (r <= 0) continue;
            const ssize_t k = ::recv(fd_, p + lidos, n - lidos, 0);
            if (k <= 0) return false;
            lidos += static_cast<std::size_t>(k);
        }
        return true;
    }

    bool escrever(const unsigned char* p, std::size_t n) {
        std::size_t enviados = 0;
        while (enviados < n) {
            const ssize_t k = ::send(fd_, p + enviados, n - enviados, MSG_NOSIGNAL);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            enviados += static_cast<std::size_t>(k);
        }
        return true;
    }

    // Writes in two pieces with a pause between, so the client reads them
    // apart.
    bool escrever_dividido(const unsigned char* p, std::size_t n) {
        const std::size_t meio = n / 2;
        if (!escrever(p, meio)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return escrever(p + meio, n - meio);
    }

    void aguardar_fim() {
        unsigned char lixo[4096];
        while (!parando_) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) > 0 && ::recv(fd_, lixo, sizeof lixo, 0) <= 0) return;
        }
    }

private:
    int fd_;
    const std::atomic<bool>& parando_;
};

Bytes quadro(const unsigned char chave[16], const std::string& carga, int campo_tamanho = -1,
             bool estragar_crc = false) {
    Bytes q(13 + carga.size());
    const std::size_t total = q.size();
    const std::size_t campo = campo_tamanho < 0 ? total : static_cast<std::size_t>(campo_tamanho);
    q[0] = 0x01;
    q[1] = static_cast<unsigned char>(campo >> 8);
    q[2] = static_cast<unsigned char>(campo & 0xFF);
    std::string crc = texto_crc(carga.data(), carga.size());
    if (estragar_crc) crc[9] = crc[9] == '0' ? '1' : '0';
    std::memcpy(q.data() + 3, crc.data(), 10);
    std::memcpy(q.data() + 13, carga.data(), carga.size());
    Rc4 rc4(chave);
    rc4.aplicar(q.data() + 3, total - 3);
    return q;
}

std::vector<std::string> separar(const std::string& s, const std::string& separadores, std::size_t maximo) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (partes.size() + 1 < maximo) {
        const std::size_t p = s.find_first_of(separadores, inicio);
        if (p == std::string::npos) break;
        partes.push_back(s.substr(inicio, p - inicio));
        inicio = p + 1;
    }
    partes.push_back(s.substr(inicio));
    return partes;
}

}  // namespace

struct ServidorRecepcao::Chaves {
    PKey servidor;
    PKey arquivo;
};

bool ler_roteiro(const std::string& texto, Roteiro& r) {
    const auto partes = separar(texto, ":", 3);
    static const std::map<std::string, Cenario> nomes = {
        {"entrega", Cenario::Entrega},
        {"recusa", Cenario::Recusa},
        {"recusa-apos-arquivo", Cenario::RecusaAposArquivo},
        {"302-cedo", Cenario::Recibo302Cedo},
        {"304", Cenario::Resposta304},
        {"304-recibo", Cenario::Resposta304Recibo},
        {"crc-errado", Cenario::CrcErrado},
        {"tamanho-15", Cenario::Tamanho15},
        {"dividido", Cenario::Dividido},
        {"fechar", Cenario::Fechar},
        {"silencio", Cenario::Silencio},
        {"silencio-inicial", Cenario::SilencioInicial},
        {"chave-errada", Cenario::ChaveErrada},
        {"301-cedo", Cenario::Resposta301Cedo},
        {"303-duplo", Cenario::Duplo303},
        {"lento", Cenario::Lento},
        {"fechar-apos-arquivo", Cenario::FecharAposArquivo},
        {"302-parcial", Cenario::ReciboParcial},
        {"abertura-parcial", Cenario::AberturaParcial},
    };
    const auto it = nomes.find(partes[0]);
    if (it == nomes.end()) return false;
    r = Roteiro{};
    r.cenario = it->second;
    if (r.cenario == Cenario::Recusa || r.cenario == Cenario::RecusaAposArquivo) {
        if (partes.size() < 2) return false;
        r.codigo = std::atoi(partes[1].c_str());
        if (r.codigo < 100 || r.codigo > 999) return false;
        if (partes.size() > 2) r.texto = partes[2];
    } else if (partes.size() > 1) {
        r.texto = partes.size() > 2 ? partes[1] + ":" + partes[2] : partes[1];
    }
    return true;
}

ServidorRecepcao::ServidorRecepcao(Configuracao config)
    : config_(std::move(config)), chaves_(std::make_unique<Chaves>()) {}

ServidorRecepcao::~ServidorRecepcao() {
    parar();
}

bool ServidorRecepcao::iniciar(std::string& erro) {
    chaves_->servidor = ler_chave(config_.chave_servidor_pem, true);
    chaves_->arquivo = ler_chave(config_.chave_arquivo_pem, false);
    if (!chaves_->servidor || !chaves_->arquivo) {
        erro = "cannot read the server key or the key file's public key";
        return false;
    }
    porta_ = config_.porta;
    for (const std::string& endereco : config_.enderecos) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(porta_));
        if (inet_pton(AF_INET, endereco.c_str(), &a.sin_addr) != 1) {
            erro = "not an IPv4 address: " + endereco;
            return false;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int um = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
            erro = "cannot listen on " + endereco + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (porta_ == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
            porta_ = ntohs(a.sin_port);
        }
        escutas_.push_back(fd);
        enderecos_escuta_.push_back(endereco);
    }
    aceitador_ = std::thread([this] { aceitar(); });
    return true;
}

void ServidorRecepcao::parar() {
    if (parando_.exchange(true)) return;
    if (aceitador_.joinable()) aceitador_.join();
    for (int fd : escutas_) ::close(fd);
    escutas_.clear();
    std::vector<std::thread> atendentes;
    {
        std::lock_guard lock(mutex_);
        atendentes.swap(atendentes_);
    }
    for (auto& t : atendentes) t.join();
}

void ServidorRecepcao::aceitar() {
    std::vector<pollfd> pfds;
    for (int fd : escutas_) pfds.push_back(pollfd{fd, POLLIN, 0});
    while (!parando_) {
        if (::poll(pfds.data(), pfds.size(), 50) <= 0) continue;
        for (std::size_t i = 0; i < pfds.size(); ++i) {
            if ((pfds[i].revents & POLLIN) == 0) continue;
            const int fd = ::accept4(pfds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int um = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            std::lock_guard lock(mutex_);
            ++contagem_[enderecos_escuta_[i]];
            atendentes_.emplace_back([this, fd, e = enderecos_escuta_[i]] {
                atender(fd, e);
                ::close(fd);
            });
        }
    }
}

const Roteiro& ServidorRecepcao::roteiro_de(const std::string& endereco) const {
    const auto it = config_.por_endereco.find(endereco);
    return it != config_.por_endereco.end() ? it->second : config_.padrao;
}

std::string ServidorRecepcao::montar_recibo(int tipo, const std::string& ni, const std::string& controle,
                                           long tamanho, const std::string& chave,
                                           const std::string& mensagem, long agora) {
    const std::time_t t = static_cast<std::time_t>(agora);
    std::tm tm{};
    localtime_r(&t, &tm);
    const qnd::recibo::DataHoraRecibo quando{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                                             tm.tm_hour, tm.tm_min, tm.tm_sec};
    std::string codigo = qnd::recibo::codigo_autenticacao(chave, ni, controle, quando);
    if (codigo.empty()) codigo = "0000000000";

    char linha[600];
    std::vector<std::string> corpos;
    std::snprintf(linha, sizeof linha, "HC%04d%-10.10s", tipo % 10000, "RECEPCAO");
    corpos.emplace_back(linha);
    // RC: number 2-15, date 16-23, time 24-29, control number 30-39,
    // size 40-58, authentication code 59-68.
    std::snprintf(linha, sizeof linha, "RC%-14.14s%02d%02d%04d%02d%02d%02d%-10.10s%019ld%s", ni.c_str(),
                  quando.dia, quando.mes, quando.ano, quando.hora, quando.minuto, quando.segundo,
                  controle.c_str(), tamanho, codigo.c_str());
    corpos.emplace_back(linha);
    corpos.push_back("MC" + mensagem.substr(0, 500));
    std::snprintf(linha, sizeof linha, "TC%06d", 4);
    corpos.emplace_back(linha);

    // From type 1500 on, one CRC runs over all the lines.
    std::string recibo;
    std::uint32_t corrente = 0;
    for (const std::string& corpo : corpos) {
        std::uint32_t crc;
        if (tipo >= 1500) {
            crc = qnd::crc32(corpo.data(), static_cast<std::uint32_t>(corpo.size()), &corrente);
        } else {
            crc = qnd::crc32_of(corpo.data(), corpo.size());
        }
        recibo += corpo + qnd::crc_text(crc) + "\r\n";
    }
    return recibo;
}

void ServidorRecepcao::atender(int fd, std::string endereco) {
    const Roteiro& roteiro = roteiro_de(endereco);
    Conexao c(fd, parando_);
    Recebido recebido;
    recebido.endereco = endereco;
    auto guardar = [&] {
        std::lock_guard lock(mutex_);
        if (!config_.pasta_recebidos.empty() && !recebido.cabecalho.empty()) {
            const auto pasta = std::filesystem::path(config_.pasta_recebidos);
            std::filesystem::create_directories(pasta);
            const std::string base = std::to_string(recebidos_.size() + 1);
            std::ofstream(pasta / (base + ".cab"), std::ios::binary) << recebido.cabecalho;
            std::ofstream(pasta / (base + ".sel"), std::ios::binary) << recebido.arquivo;
            if (!recebido.recibo.empty()) std::ofstream(pasta / (base + ".rec"), std::ios::binary) << recebido.recibo;
        }
        recebidos_.push_back(recebido);
    };
    const bool dividir = roteiro.cenario == Cenario::Dividido;
    auto enviar = [&](const Bytes& b) {
        return dividir ? c.escrever_dividido(b.data(), b.size()) : c.escrever(b.data(), b.size());
    };

    if (roteiro.cenario == Cenario::Fechar) return;
    if (roteiro.cenario == Cenario::SilencioInicial) {
        c.aguardar_fim();
        return;
    }

    // Opening block: R = 0, CRC text of S, S, random filler.
    unsigned char r[128];
    RAND_bytes(r, sizeof r);
    r[0] = 0;
    unsigned char s[16];
    std::memcpy(s, r + 11, 16);
    const std::string crc_s = texto_crc(s, 16);
    std::memcpy(r + 1, crc_s.data(), 10);
    Bytes abertura(131);
    abertura[0] = 0x01;
    abertura[1] = 0x00;
    abertura[2] = 0x83;
    EVP_PKEY* chave_abertura =
        roteiro.cenario == Cenario::ChaveErrada ? chaves_->servidor.get() : chaves_->arquivo.get();
    if (!rsa_cru(chave_abertura, true, r, abertura.data() + 3)) return;
    if (roteiro.cenario == Cenario::AberturaParcial) {
        c.escrever(abertura.data(), abertura.size() / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return;
    }
    if (!enviar(abertura)) return;

    // The client's key frame.
    unsigned char kf[141];
    if (!c.ler_exato(kf, sizeof kf)) return;
    unsigned char p[128];
    if (kf[0] != 0x01 || kf[1] != 0x00 || kf[2] != 0x8D || !rsa_cru(chaves_->servidor.get(), false, kf + 3, p)) {
        return;
    }
    if (p[0] != 0 || texto_crc(p + 11, 32) != std::string(reinterpret_cast<char*>(p) + 1, 10) ||
        std::memcmp(p + 43, "RC4Algoritm\0", 12) != 0 || std::memcmp(p + 27, s, 16) != 0) {
        return;
    }
    unsigned char chave[16];
    std::memcpy(chave, p + 11 + 12, 16);

    auto responder = [&](const std::string& carga) { return enviar(quadro(chave, carga)); };
    auto ler_quadro = [&](std::string& carga) {
        unsigned char h[3];
        if (!c.ler_exato(h, 3)) return false;
        const std::size_t n = static_cast<std::size_t>(h[1]) * 256 + h[2];
        if (n < 14 || n > 2048) return false;
        Bytes q(n);
        std::memcpy(q.data(), h, 3);
        if (!c.ler_exato(q.data() + 3, n - 3)) return false;
        Rc4 rc4(chave);
        rc4.aplicar(q.data() + 3, n - 3);
        if (texto_crc(q.data() + 13, n - 13) != std::string(reinterpret_cast<char*>(q.data()) + 3, 10)) return false;
        carga.assign(reinterpret_cast<char*>(q.data()) + 13, n - 13);
        return true;
    };

    switch (roteiro.cenario) {
    case Cenario::Resposta301Cedo:
        responder("301");
        c.aguardar_fim();
        return;
    case Cenario::CrcErrado:
        enviar(quadro(chave, "303", -1, true));
        c.aguardar_fim();
        return;
    case Cenario::Tamanho15: {
        Bytes q = quadro(chave, "303", 15);
        enviar(q);
        c.aguardar_fim();
        return;
    }
    default:
        break;
    }
    if (!responder("303")) return;
    if (!ler_quadro(recebido.cabecalho)) return;
    if (e_registro_consulta(recebido.cabecalho)) {
        responder(resposta_consulta(config_.consulta));
        guardar();
        c.aguardar_fim();
        return;
    }

    // Fields: sender;type;origin;arg7;0;fixed:attempt:address:size:number:identification
    const auto campos = separar(recebido.cabecalho, ";", 6);
    if (campos.size() < 6) return;
    const auto resto = separar(campos[5], ":", 6);
    if (resto.size() < 6) return;
    const int tipo = std::atoi(campos[1].c_str());
    const long tamanho = std::atol(resto[3].c_str());
    const std::string ni = resto[4];
    const std::string controle = separar(resto[5], ":", 2)[0];
    auto recibo = [&] {
        recebido.recibo = montar_recibo(tipo, ni, controle, tamanho, config_.chave_recibo,
                                        config_.mensagem_recibo,
                                        config_.hora_recibo != 0 ? config_.hora_recibo
                                                                 : static_cast<long>(std::time(nullptr)));
        return recebido.recibo;
    };

    // What arrived is kept before the final answer goes out: a client that
    // has its answer may ask at once what the server received.
    switch (roteiro.cenario) {
    case Cenario::Recusa:
        guardar();
        responder(std::to_string(roteiro.codigo) + roteiro.texto);
        c.aguardar_fim();
        return;
    case Cenario::Recibo302Cedo: {
        const std::string resposta = "302" + recibo();
        guardar();
        responder(resposta);
        c.aguardar_fim();
        return;
    }
    case Cenario::Duplo303:
        responder("303");
        guardar();
        c.aguardar_fim();
        return;
    default:
        break;
    }

    if (!responder("301")) return;
    if (tamanho < 0) return;
    recebido.arquivo.resize(static_cast<std::size_t>(tamanho));
    if (tamanho > 0) {
        // One key stream over the whole file, deciphered as it arrives.
        Rc4 rc4(chave);
        auto* destino = reinterpret_cast<unsigned char*>(recebido.arquivo.data());
        for (std::size_t feito = 0; feito < recebido.arquivo.size();) {
            const std::size_t pedaco = std::min<std::size_t>(65536, recebido.arquivo.size() - feito);
            if (!c.ler_exato(destino + feito, pedaco, 120000)) {
                recebido.arquivo.resize(feito);
                guardar();
                return;
            }
            rc4.aplicar(destino + feito, pedaco);
            feito += pedaco;
            if (roteiro.cenario == Cenario::Lento) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    recebido.completo = true;

    std::string resposta_final;
    switch (roteiro.cenario) {
    case Cenario::Silencio:
        guardar();
        c.aguardar_fim();
        return;
    case Cenario::FecharAposArquivo:
        guardar();
        return;
    case Cenario::ReciboParcial: {
        const Bytes q = quadro(chave, "302" + recibo());
        c.escrever(q.data(), q.size() / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        guardar();
        return;
    }
    case Cenario::Resposta304:
        resposta_final = "304" + roteiro.texto;
        break;
    case Cenario::Resposta304Recibo:
        resposta_final = "304" + recibo();
        break;
    case Cenario::RecusaAposArquivo:
        resposta_final = std::to_string(roteiro.codigo) + roteiro.texto;
        break;
    default:
        resposta_final = "302" + recibo();
        break;
    }
    guardar();
    responder(resposta_final);
    c.aguardar_fim();
}

std::vector<Recebido> ServidorRecepcao::recebidos() const {
    std::lock_guard lock(mutex_);
    return recebidos_;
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

}  // namespace recepcao
