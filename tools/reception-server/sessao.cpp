#include "tools/reception-server/sessao.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/reception-server/conexao.hpp"
#include "tools/reception-server/protocolo.hpp"

namespace recepcao {

namespace {

using std::chrono::milliseconds;
using Relogio = std::chrono::steady_clock;

// The upload is deciphered and written in pieces of this size.
constexpr std::size_t kPedaco = 64 * 1024;
// A reader that waits for the upload is woken when this much has come (or
// the rest of the file), not at every send of the client: the wake-up is
// paid by the client's send, and every one lets the scheduler put both
// sessions' ends on one processor.
constexpr std::uint64_t kLimiarUpload = 512 * 1024;
// The pause between the halves of a reply split on purpose.
constexpr milliseconds kPausaDividida{60};

std::string erro_texto(int err) { return std::strerror(err); }

class Sessao {
public:
    Sessao(const ContextoSessao& ctx, qnd::UniqueFd fd, const std::string& endereco, const Roteiro& roteiro)
        : ctx_(ctx), limites_(ctx.config.limites), con_(std::move(fd), ctx.cortar), roteiro_(roteiro) {
        r_.registro.endereco = endereco;
    }

    ~Sessao() { OPENSSL_cleanse(chave_.data(), chave_.size()); }
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    ResultadoSessao executar() {
        conversar();
        r_.bytes = con_.bytes_recebidos();
        r_.registro.resposta = r_.resposta;
        return std::move(r_);
    }

private:
    bool falhar(std::string motivo) {
        if (r_.motivo.empty()) r_.motivo = std::move(motivo);
        return false;
    }

    bool enviar(const Bytes& b, const char* o_que) {
        FimEspera f;
        if (roteiro_.cenario == Cenario::Dividido) {
            const std::size_t meio = b.size() / 2;
            f = con_.escrever(b.data(), meio, limites_.abertura);
            if (f == FimEspera::Ok) {
                std::this_thread::sleep_for(kPausaDividida);
                f = con_.escrever(b.data() + meio, b.size() - meio, limites_.abertura);
            }
        } else {
            f = con_.escrever(b.data(), b.size(), limites_.abertura);
        }
        if (f == FimEspera::Ok) return true;
        return falhar(std::string("reply: ") + o_que + " not sent: " + descrever(f));
    }

    // Half of a frame, a pause, and the end of the session.
    void enviar_metade(const Bytes& b) {
        (void)con_.escrever(b.data(), b.size() / 2, limites_.abertura);
        std::this_thread::sleep_for(kPausaDividida);
        falhar("scenario: closed in the middle of a reply");
    }

    bool responder(std::string_view carga) {
        const std::string_view codigo = carga.substr(0, 3);
        int valor = 0;
        for (const char c : codigo) valor = valor * 10 + (c - '0');
        if (!enviar(montar_quadro(chave_, carga), "reply")) return false;
        r_.resposta = valor;
        return true;
    }

    void aguardar_fim() { (void)con_.aguardar_fechamento(limites_.fechamento, ctx_.parando); }

    void nao_armazenada(int err) {
        falhar("store: " + erro_texto(err));
        std::string carga = std::to_string(kRespostaNaoArmazenada);
        carga.append(kTextoNaoArmazenada.view());
        if (responder(carga)) aguardar_fim();
    }

    bool abrir_sessao();
    bool ler_quadro(std::string& carga, milliseconds prazo);
    bool receber_arquivo(Entrega& entrega, std::uint64_t tamanho, int& erro_armazem);
    void conversar();

    const ContextoSessao& ctx_;
    const Limites& limites_;
    Conexao con_;
    const Roteiro& roteiro_;
    ChaveSessao chave_{};
    ResultadoSessao r_;
};

// The opening block out, the client's key frame in: the session key.
bool Sessao::abrir_sessao() {
    std::array<unsigned char, kBlocoRsa> r{};
    if (RAND_bytes(r.data(), static_cast<int>(r.size())) != 1) return falhar("handshake: no random bytes");
    preparar_bloco_abertura(r);
    const auto s = aleatorio_servidor(r);
    Bytes abertura(kTamanhoAbertura);
    abertura[0] = 0x01;
    abertura[1] = 0x00;
    abertura[2] = 0x83;
    if (!ctx_.chaves.cifrar_abertura(r, std::span<unsigned char, kBlocoRsa>(abertura.data() + 3, kBlocoRsa),
                                     roteiro_.cenario == Cenario::ChaveErrada)) {
        return falhar("handshake: the opening block cannot be enciphered");
    }
    OPENSSL_cleanse(r.data(), r.size());
    if (roteiro_.cenario == Cenario::AberturaParcial) {
        enviar_metade(abertura);
        return false;
    }
    if (!enviar(abertura, "opening block")) return false;

    std::array<unsigned char, kTamanhoQuadroChave> kf{};
    if (const FimEspera f = con_.ler_exato(kf.data(), kf.size(), limites_.chave); f != FimEspera::Ok) {
        return falhar(std::string("handshake: no key frame: ") + descrever(f));
    }
    std::array<unsigned char, kBlocoRsa> p{};
    if (kf[0] != 0x01 || kf[1] != 0x00 || kf[2] != 0x8D ||
        !ctx_.chaves.abrir_bloco_chave(std::span<const unsigned char, kBlocoRsa>(kf.data() + 3, kBlocoRsa), p)) {
        return falhar("handshake: the key frame does not open");
    }
    const auto chave = chave_do_bloco(p, s);
    OPENSSL_cleanse(p.data(), p.size());
    if (!chave) return falhar("handshake: the key frame does not check");
    chave_ = *chave;
    return true;
}

bool Sessao::ler_quadro(std::string& carga, milliseconds prazo) {
    const auto limite = Relogio::now() + prazo;
    const auto resta = [&] { return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(limite - Relogio::now())); };
    std::array<unsigned char, 3> inicio{};
    if (const FimEspera f = con_.ler_exato(inicio.data(), inicio.size(), resta()); f != FimEspera::Ok) {
        return falhar(std::string("frame: ") + descrever(f));
    }
    const auto n = tamanho_quadro(inicio);
    if (!n) {
        return falhar("frame: type " + std::to_string(inicio[0]) + ", length " +
                      std::to_string(inicio[1] * 256 + inicio[2]));
    }
    Bytes quadro(*n);
    std::memcpy(quadro.data(), inicio.data(), inicio.size());
    if (const FimEspera f = con_.ler_exato(quadro.data() + 3, *n - 3, resta()); f != FimEspera::Ok) {
        return falhar(std::string("frame: cut short: ") + descrever(f));
    }
    auto texto = abrir_quadro(chave_, quadro);
    if (!texto) return falhar("frame: the CRC text does not check");
    carga = std::move(*texto);
    return true;
}

// Streams the upload through the cipher into the store. A failing store
// does not stop the reading: the client gets its reply only after its last
// byte, when it listens for one.
bool Sessao::receber_arquivo(Entrega& entrega, std::uint64_t tamanho, int& erro_armazem) {
    if (roteiro_.cenario == Cenario::Lento) {
        // A receive window the size of a few pieces, so that every piece
        // read reopens it and the client sees a slow reader as steady
        // progress: with a buffer of megabytes the window stays shut until a
        // sixteenth of it is free, and the reading goes unseen meanwhile.
        const int janela = static_cast<int>(4 * kPedaco);
        ::setsockopt(con_.fd(), SOL_SOCKET, SO_RCVBUF, &janela, sizeof janela);
    }
    std::vector<unsigned char> pedaco(static_cast<std::size_t>(std::min<std::uint64_t>(tamanho, kPedaco)));
    Rc4 rc4(chave_);
    for (std::uint64_t feito = 0; feito < tamanho;) {
        const auto quer = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho - feito, kPedaco));
        std::size_t lidos = 0;
        FimEspera f;
        if (roteiro_.cenario == Cenario::Lento) {
            f = con_.ler_exato(pedaco.data(), quer, limites_.bloco);
            lidos = quer;
            std::this_thread::sleep_for(milliseconds(10));
        } else {
            con_.limiar_leitura(static_cast<int>(std::min(tamanho - feito, kLimiarUpload)));
            f = con_.ler_algum(pedaco.data(), quer, lidos, limites_.bloco);
        }
        if (f != FimEspera::Ok) {
            return falhar("upload: " + std::string(descrever(f)) + " after " + std::to_string(feito) + " of " +
                          std::to_string(tamanho) + " bytes");
        }
        rc4.aplicar(pedaco.data(), lidos);
        if (erro_armazem == 0) erro_armazem = entrega.escrever(pedaco.data(), lidos);
        feito += lidos;
    }
    con_.limiar_leitura(1);
    return true;
}

void Sessao::conversar() {
    switch (roteiro_.cenario) {
        case Cenario::Fechar:
            falhar("scenario: closed at once");
            return;
        case Cenario::SilencioInicial:
            falhar("scenario: silent");
            aguardar_fim();
            return;
        default:
            break;
    }
    if (!abrir_sessao()) return;

    switch (roteiro_.cenario) {
        case Cenario::Resposta301Cedo:
            if (responder("301")) aguardar_fim();
            return;
        case Cenario::CrcErrado:
            if (enviar(montar_quadro(chave_, "303", -1, true), "reply")) aguardar_fim();
            return;
        case Cenario::Tamanho15:
            if (enviar(montar_quadro(chave_, "303", 15), "reply")) aguardar_fim();
            return;
        default:
            break;
    }
    if (!responder("303")) return;
    std::string cabecalho;
    if (!ler_quadro(cabecalho, limites_.cabecalho)) return;
    r_.com_cabecalho = true;
    r_.registro.cabecalho = cabecalho;
    if (e_registro_consulta(cabecalho)) {
        if (responder(resposta_consulta(ctx_.config.consulta))) aguardar_fim();
        return;
    }
    const LeituraCabecalho leitura = ler_cabecalho(cabecalho, ctx_.config.tamanho_maximo);
    if (!leitura.registro) {
        falhar("header: " + leitura.motivo);
        if (responder(std::to_string(kRespostaCabecalhoInvalido) + "cabecalho")) aguardar_fim();
        return;
    }
    const RegistroCabecalho& h = *leitura.registro;
    const auto recibo = [&] {
        DadosRecibo d;
        d.tipo = h.tipo;
        d.ni = h.ni;
        d.controle = h.controle;
        d.tamanho = h.tamanho;
        d.chave = ctx_.config.chave_recibo;
        d.mensagem = ctx_.config.mensagem_recibo;
        d.agora = ctx_.config.hora_recibo != 0 ? ctx_.config.hora_recibo : static_cast<long long>(std::time(nullptr));
        d.data_curta = usa_recibo_curto(h.tipo, h.ano_exercicio);
        return montar_recibo(d);
    };

    switch (roteiro_.cenario) {
        case Cenario::Recusa:
            if (responder(std::to_string(roteiro_.codigo) + roteiro_.texto)) aguardar_fim();
            return;
        case Cenario::Recibo302Cedo:
            // A misbehaving server: a receipt before the file, nothing stored.
            r_.registro.recibo = recibo();
            if (responder("302" + r_.registro.recibo)) aguardar_fim();
            return;
        case Cenario::Duplo303:
            if (responder("303")) aguardar_fim();
            return;
        default:
            break;
    }

    Entrega entrega = ctx_.armazem.nova_entrega();
    if (const int err = entrega.abrir(); err != 0) {
        nao_armazenada(err);
        return;
    }
    if (!responder("301")) return;
    int erro_armazem = 0;
    if (!receber_arquivo(entrega, h.tamanho, erro_armazem)) return;
    r_.registro.completo = true;
    if (erro_armazem != 0) {
        nao_armazenada(erro_armazem);
        return;
    }

    switch (roteiro_.cenario) {
        case Cenario::Silencio:
            falhar("scenario: no answer after the file");
            aguardar_fim();
            return;
        case Cenario::FecharAposArquivo:
            falhar("scenario: closed after the file");
            return;
        case Cenario::Resposta304:
            if (responder("304" + roteiro_.texto)) aguardar_fim();
            return;
        case Cenario::RecusaAposArquivo:
            if (responder(std::to_string(roteiro_.codigo) + roteiro_.texto)) aguardar_fim();
            return;
        default:
            break;
    }

    // Durable before the receipt: the declaration and its header, then the
    // receipt itself, each flushed and under its final name.
    if (const int err = entrega.publicar(cabecalho); err != 0) {
        nao_armazenada(err);
        return;
    }
    std::string texto = recibo();
    if (const int err = entrega.publicar_recibo(texto); err != 0) {
        nao_armazenada(err);
        return;
    }
    r_.registro.numero = entrega.numero();
    r_.registro.caminho = entrega.caminho_declaracao();
    r_.registro.recibo = std::move(texto);
    if (roteiro_.cenario == Cenario::ReciboParcial) {
        enviar_metade(montar_quadro(chave_, "302" + r_.registro.recibo));
        return;
    }
    // Delivered late: the same receipt under the reply that says so.
    const char* codigo = roteiro_.cenario == Cenario::Resposta304Recibo ? "304" : "302";
    if (responder(codigo + r_.registro.recibo)) aguardar_fim();
}

}  // namespace

ResultadoSessao atender_sessao(const ContextoSessao& contexto, qnd::UniqueFd fd, const std::string& endereco,
                               const Roteiro& roteiro) {
    return Sessao(contexto, std::move(fd), endereco, roteiro).executar();
}

}  // namespace recepcao
