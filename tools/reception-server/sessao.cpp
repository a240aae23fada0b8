#include "tools/reception-server/sessao.hpp"

#include <openssl/crypto.h>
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
#include "tools/reception-server/upload_pace.hpp"

namespace recepcao {

namespace {

using std::chrono::milliseconds;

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
    Sessao(const ContextoSessao& ctx, KeyedConnection c)
        : ctx_(ctx),
          limites_(ctx.config.limites),
          con_(std::move(c.fd), ctx.cortar),
          roteiro_(roteiro_para(ctx.config, c.record.address)),
          chave_(c.key),
          fim_acordo_(c.handshake_deadline) {
        r_.linha = std::move(c.record);
        r_.registro.endereco = r_.linha.address;
        bytes_antes_ = r_.linha.bytes;
    }

    ~Sessao() { OPENSSL_cleanse(chave_.data(), chave_.size()); }
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    ResultadoSessao executar() {
        conversar();
        r_.linha.bytes = bytes_antes_ + con_.bytes_recebidos();
        r_.linha.reply = r_.registro.resposta;
        if (aguardar_) r_.aguardar_fechamento = con_.devolver();
        return std::move(r_);
    }

private:
    bool falhar(const std::string& motivo) {
        if (!falhou_) r_.linha.add_reason(motivo);
        falhou_ = true;
        return false;
    }
    bool recusar(Refusal razao, const std::string& motivo) {
        if (!falhou_) {
            ctx_.recusas.count(razao);
            r_.linha.refused(razao);
        }
        return falhar(motivo);
    }

    // Where a reply stands: within the handshake (its time is the
    // handshake's), or after it (it may wait for the client as long as a
    // client with its reply may stay).
    enum class Fase { Acordo, Depois };

    Relogio::time_point prazo_resposta() const { return Relogio::now() + limites_.fechamento; }

    bool enviar(const Bytes& b, const char* o_que, Fase fase) {
        const Relogio::time_point limite = fase == Fase::Acordo ? fim_acordo_ : prazo_resposta();
        FimEspera f;
        if (roteiro_.cenario == Cenario::Dividido) {
            const std::size_t meio = b.size() / 2;
            f = con_.escrever(b.data(), meio, limite);
            if (f == FimEspera::Ok) {
                std::this_thread::sleep_for(kPausaDividida);
                f = con_.escrever(b.data() + meio, b.size() - meio, limite);
            }
        } else {
            f = con_.escrever(b.data(), b.size(), limite);
        }
        if (f == FimEspera::Ok) return true;
        if (f == FimEspera::Prazo && fase == Fase::Acordo) {
            return recusar(Refusal::HandshakeTime, std::string("handshake: ") + o_que + " not taken within " +
                                                       seconds_text(limites_.acordo.count()) + " of the accept");
        }
        if (f == FimEspera::Prazo) {
            return recusar(Refusal::CloseTime, std::string("close: ") + o_que + " not taken within " +
                                                   seconds_text(limites_.fechamento.count()));
        }
        return falhar(std::string("reply: ") + o_que + " not sent: " + descrever(f));
    }

    // Half of a frame, a pause, and the end of the session.
    void enviar_metade(const Bytes& b) {
        (void)con_.escrever(b.data(), b.size() / 2, prazo_resposta());
        std::this_thread::sleep_for(kPausaDividida);
        falhar("scenario: closed in the middle of a reply");
    }

    bool responder(std::string_view carga, Fase fase = Fase::Depois) {
        const std::string_view codigo = carga.substr(0, 3);
        int valor = 0;
        for (const char c : codigo) valor = valor * 10 + (c - '0');
        if (!enviar(montar_quadro(chave_, carga), "reply", fase)) return false;
        r_.registro.resposta = valor;
        return true;
    }

    // Only the client's close is awaited now, in the front room.
    void aguardar_fim(bool apos_resposta = true) {
        aguardar_ = true;
        r_.apos_resposta = apos_resposta;
    }

    void nao_armazenada(int err) {
        falhar("store: " + erro_texto(err));
        std::string carga = std::to_string(kRespostaNaoArmazenada);
        carga.append(kTextoNaoArmazenada.view());
        if (responder(carga)) aguardar_fim();
    }

    bool ler_cabecalho_registro(std::string& carga);
    bool receber_arquivo(Entrega& entrega, std::uint64_t tamanho, int& erro_armazem);
    void conversar();

    const ContextoSessao& ctx_;
    const Limites& limites_;
    Conexao con_;
    const Roteiro& roteiro_;
    ChaveSessao chave_{};
    Relogio::time_point fim_acordo_;
    ResultadoSessao r_;
    std::uint64_t bytes_antes_ = 0;  // what the front room took (the key frame)
    bool falhou_ = false;
    bool aguardar_ = false;
};

// The frame after the 303: the header or query record, within what is left
// of the handshake's time.
bool Sessao::ler_cabecalho_registro(std::string& carga) {
    const auto sem_tempo = [&] {
        return recusar(Refusal::HandshakeTime, "handshake: no header record within " +
                                                   seconds_text(limites_.acordo.count()) + " of the accept");
    };
    std::array<unsigned char, 3> inicio{};
    if (const FimEspera f = con_.ler_exato(inicio.data(), inicio.size(), fim_acordo_); f != FimEspera::Ok) {
        return f == FimEspera::Prazo ? sem_tempo() : falhar(std::string("frame: ") + descrever(f));
    }
    const auto n = tamanho_quadro(inicio);
    if (!n) {
        return falhar("frame: type " + std::to_string(inicio[0]) + ", length " +
                      std::to_string(inicio[1] * 256 + inicio[2]));
    }
    Bytes quadro(*n);
    std::memcpy(quadro.data(), inicio.data(), inicio.size());
    if (const FimEspera f = con_.ler_exato(quadro.data() + 3, *n - 3, fim_acordo_); f != FimEspera::Ok) {
        return f == FimEspera::Prazo ? sem_tempo() : falhar(std::string("frame: cut short: ") + descrever(f));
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
    UploadPace ritmo(Relogio::now(), limites_.taxa_minima, limites_.janela_taxa);
    const auto lento_demais = [&](std::uint64_t feito) {
        return recusar(Refusal::UploadPace, "upload: below " + std::to_string(ritmo.least_rate()) + " bytes/s over " +
                                                seconds_text(ritmo.window().count()) + " after " +
                                                std::to_string(feito) + " of " + std::to_string(tamanho) + " bytes");
    };
    for (std::uint64_t feito = 0; feito < tamanho;) {
        const auto quer = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho - feito, kPedaco));
        std::size_t lidos = 0;
        FimEspera f;
        if (roteiro_.cenario == Cenario::Lento) {
            f = con_.ler_exato(pedaco.data(), quer, ritmo.deadline());
            lidos = quer;
            std::this_thread::sleep_for(milliseconds(10));
        } else {
            con_.limiar_leitura(static_cast<int>(std::min(tamanho - feito, kLimiarUpload)));
            f = con_.ler_algum(pedaco.data(), quer, lidos, ritmo.deadline());
        }
        if (f == FimEspera::Prazo) return lento_demais(feito);
        if (f != FimEspera::Ok) {
            return falhar("upload: " + std::string(descrever(f)) + " after " + std::to_string(feito) + " of " +
                          std::to_string(tamanho) + " bytes");
        }
        rc4.aplicar(pedaco.data(), lidos);
        if (erro_armazem == 0) erro_armazem = entrega.escrever(pedaco.data(), lidos);
        feito += lidos;
        const auto agora = Relogio::now();
        ritmo.record(agora, feito);
        // Bytes that come after a stretch fell short do not mend it.
        if (feito < tamanho && ritmo.deadline() <= agora) return lento_demais(feito);
    }
    con_.limiar_leitura(1);
    return true;
}

void Sessao::conversar() {
    switch (roteiro_.cenario) {
        case Cenario::Resposta301Cedo:
            if (responder("301", Fase::Acordo)) aguardar_fim();
            return;
        case Cenario::CrcErrado:
            if (enviar(montar_quadro(chave_, "303", -1, true), "reply", Fase::Acordo)) aguardar_fim();
            return;
        case Cenario::Tamanho15:
            if (enviar(montar_quadro(chave_, "303", 15), "reply", Fase::Acordo)) aguardar_fim();
            return;
        default:
            break;
    }
    if (!responder("303", Fase::Acordo)) return;
    std::string cabecalho;
    if (!ler_cabecalho_registro(cabecalho)) return;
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
            aguardar_fim(false);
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
    r_.linha.delivery = entrega.numero();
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

ResultadoSessao atender_sessao(const ContextoSessao& contexto, KeyedConnection conexao) {
    return Sessao(contexto, std::move(conexao)).executar();
}

}  // namespace recepcao
