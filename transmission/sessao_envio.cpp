#include "transmission/sessao_envio.hpp"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "transmission/cabecalho.hpp"

namespace kv {

namespace {

using Relogio = std::chrono::steady_clock;

constexpr long kArquivoGrande = 20000000;
constexpr int kArquivoAusente = 1002;
constexpr int kSemResposta = 1001;
constexpr int kTicksLimite = 7;
// The upload's piece: 32 frame lengths, read, enciphered and sent at once.
constexpr std::size_t kBlocoEnvio = 32 * kTamanhoQuadro;
// Pieces sent in one step before the runner gets its turn back (1 MiB): a
// dialog repaints and sees its cancel button between two such steps.
constexpr int kBlocosPorVez = 16;

// The length of an open file; the position goes back to its start.
long tamanho_de(std::FILE* f) {
    std::fseek(f, 0, SEEK_END);
    const long tamanho = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return tamanho;
}

}  // namespace

// ------------------------------------------------------------- connection

CSessaoTransmissao::CSessaoTransmissao(SessaoEnvio& envio, const FuncoesCripto& funcoes,
                                       const ConfiguracaoRecepcao& config)
    : CSessaoTentativa(envio, funcoes, config), envio_(envio) {}

CSessaoTransmissao::~CSessaoTransmissao() {
    FecharArquivo();
    if (bloco_) OPENSSL_cleanse(bloco_.get(), kBlocoEnvio);
}

bool CSessaoTransmissao::MontarCabecalho() {
    const PedidoTransmissao& p = envio_.pedido();
    DadosCabecalho d;
    d.remetente = p.remetente;
    d.tipo_declaracao = p.tipo_declaracao;
    d.origem = p.origem;
    d.argumento7 = p.argumento7;
    d.servidor_fixo = p.servidor_fixo;
    d.tentativa = envio_.tentativa();
    d.endereco_local = p.endereco_local;
    d.tamanho_arquivo = envio_.tamanho_arquivo();
    d.ni_contribuinte = p.ni_contribuinte;
    d.identificacao = p.identificacao;
    const auto registro = montar_registro_cabecalho(d);
    if (!registro) return false;
    std::memcpy(quadro_.data(), registro->data(), registro->size());
    pendente_ = registro->size();
    return true;
}

void CSessaoTransmissao::EnviarCabecalho() {
    if (!MontarCabecalho()) {
        // A record that does not fit one frame cannot be framed.
        EncerrarSemCrc();
        return;
    }
    deslocamento_ = 0;
    if (EnviarQuadro() < 0) return;
    envio_.mudar_estado(EstadoEnvio::EsperaArquivo);
}

void CSessaoTransmissao::TratarResposta(int codigo, const std::string& texto) {
    const Decisao d = decidir_resposta(codigo, envio_.estado());
    if (d.parar_timer) envio_.PararTimer();
    switch (d.destino) {
    case Destino::TextoErro: definir_erro(texto); break;
    case Destino::TextoMensagem: envio_.texto_mensagem_ = texto; break;
    case Destino::TextoRecibo: envio_.texto_recibo_ = texto; break;
    case Destino::Nenhum: break;
    }
    switch (d.acao) {
    case Acao::EnviarCabecalho: EnviarCabecalho(); break;
    case Acao::EnviarArquivo: EnviarArquivo(); break;
    case Acao::Abortar: Abortar(d.resultado); break;
    }
}

void CSessaoTransmissao::Reconectar() {
    // A reply timer started by this connection's last block would otherwise
    // run on into the next attempt's upload.
    envio_.PararTimer();
    CSessaoTentativa::Reconectar();
}

void CSessaoTransmissao::Conectado() {
    arquivo_ = qnd::open_file(envio_.pedido().caminho.c_str(), "rb");
    if (!arquivo_) {
        Abortar(kArquivoAusente);
        return;
    }
    envio_.conectado(tamanho_de(arquivo_.get()));
}

void CSessaoTransmissao::FecharArquivo() {
    if (arquivo_) {
        arquivo_.reset();
        cripto_.FinalizarRc4(kEnvio);
    }
}

void CSessaoTransmissao::EnviarArquivo() {
    if (!arquivo_) {
        Abortar(kArquivoAusente);
        return;
    }
    envio_.mudar_estado(EstadoEnvio::EnviandoArquivo);
    if (envio_.terminado()) return;  // its observer cancelled
    if (!bloco_) bloco_ = std::make_unique<unsigned char[]>(kBlocoEnvio);
    // One key stream for the whole file.
    if (cripto_.IniciarRc4(kEnvio) != 0) {
        definir_erro(std::to_string(kErroProtocolo));
        Abortar(kErroProtocolo);
        return;
    }
    continuar_envio();
}

void CSessaoTransmissao::escrita_livre() {
    if (envio_.estado() == EstadoEnvio::EnviandoArquivo) continuar_envio();
}

void CSessaoTransmissao::continuar_envio() {
    int blocos = 0;
    const std::int64_t antes = entregues_;
    // The observer hears once per step: per piece would be a repaint per piece.
    struct Progresso {
        CSessaoTransmissao& s;
        std::int64_t antes;
        ~Progresso() {
            if (s.entregues_ != antes && !s.encerrada() && s.envio_.estado() == EstadoEnvio::EnviandoArquivo) {
                s.envio_.entregues(s.entregues_);
            }
        }
    } progresso{*this, antes};
    while (arquivo_ && !encerrada() && !envio_.terminado()) {
        if (pendente_ == 0) {
            // The last block is in the socket: from here on the server's
            // receipt is what the session waits for, even if it comes
            // before this step is over.
            if (fim_arquivo_) {
                cripto_.FinalizarRc4(kEnvio);
                parar_vigia();
                envio_.IniciarTimer();
                envio_.mudar_estado(EstadoEnvio::EsperaRecibo);
                return;
            }
            if (blocos >= kBlocosPorVez) {
                // The runner gets its turn; the socket's room resumes.
                aguardar_escrita(true);
                return;
            }
            const std::size_t lidos = std::fread(bloco_.get(), 1, kBlocoEnvio, arquivo_.get());
            if (std::ferror(arquivo_.get())) {
                definir_erro(std::to_string(kArquivoAusente));
                Abortar(kArquivoAusente);
                return;
            }
            // A short piece is the file's last; a file that ends on a piece's
            // end is found ended by the next read, which gives nothing.
            if (lidos < kBlocoEnvio) fim_arquivo_ = true;
            if (lidos == 0) continue;
            // A piece whose encipherment failed never leaves: it would go in the clear.
            if (cripto_.CifrarRc4(kEnvio, bloco_.get(), bloco_.get(), static_cast<std::uint32_t>(lidos)) != 1) {
                OPENSSL_cleanse(bloco_.get(), kBlocoEnvio);
                definir_erro(std::to_string(kErroProtocolo));
                Abortar(kErroProtocolo);
                return;
            }
            origem_envio_ = bloco_.get();
            pendente_ = lidos;
            deslocamento_ = 0;
            entregues_ += static_cast<std::int64_t>(lidos);
            ++blocos;
        }
        if (EnviarPendente() < 0) return;
        if (pendente_ > 0) {
            aguardar_escrita(true);
            return;
        }
    }
}

void CSessaoTransmissao::Finalizar(int codigo) {
    envio_.PararTimer();
    CSessaoTentativa::Finalizar(codigo);
}

// ---------------------------------------------------------------- session

SessaoEnvio::SessaoEnvio(PedidoTransmissao pedido, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                         ObservadorEnvio* observador)
    : pedido_(std::move(pedido)), funcoes_(funcoes), config_(config), observador_(observador) {}

SessaoEnvio::~SessaoEnvio() = default;

ResultadoTransmissao SessaoEnvio::resultado() const {
    ResultadoTransmissao r;
    r.codigo = codigo();
    r.recibo = texto_recibo_;
    r.mensagem = texto_mensagem_;
    r.erro = texto_erro();
    return r;
}

void SessaoEnvio::mudar_estado(EstadoEnvio novo) {
    estado_ = novo;
    if (observador_ != nullptr) observador_->estado_mudou(*this);
}

void SessaoEnvio::conectado(long tamanho) {
    tamanho_arquivo_ = tamanho;
    mudar_estado(EstadoEnvio::EsperaCabecalho);
}

void SessaoEnvio::entregues(std::int64_t bytes) {
    if (observador_ != nullptr) observador_->enviados(bytes, tamanho_arquivo_);
}

std::array<std::string, 3> SessaoEnvio::enderecos_servidor() const {
    // From the entry of the taxpayer number's last digit on (9 without one).
    int digito = 9;
    for (auto it = pedido_.ni_contribuinte.rbegin(); it != pedido_.ni_contribuinte.rend(); ++it) {
        if (*it >= '0' && *it <= '9') {
            digito = *it - '0';
            break;
        }
    }
    std::array<std::string, 3> enderecos;
    for (std::size_t i = 0; i < enderecos.size(); ++i) {
        enderecos[i] = config_.servidores[(static_cast<std::size_t>(digito) + i) % config_.servidores.size()];
    }
    return enderecos;
}

int SessaoEnvio::ConectarServidor() {
    const std::string* slot = proximo_endereco();
    if (slot == nullptr) return kEnderecosEsgotados;
    mudar_estado(EstadoEnvio::Conectando);
    if (terminado()) return 0;  // its observer cancelled
    std::string endereco = *slot;

    {
        const qnd::FileHandle f = qnd::open_file(pedido_.caminho.c_str(), "rb");
        if (!f) return kArquivoAusente;
        tamanho_arquivo_ = tamanho_de(f.get());
    }
    if (tamanho_arquivo_ > kArquivoGrande) {
        endereco = config_.servidor_grande;
    } else if (pedido_.servidor_fixo != 0) {
        endereco = config_.servidor_fixo;
    }
    iniciar_sessao(std::make_unique<CSessaoTransmissao>(*this, funcoes_, config_), endereco, config_.porta);
    return 0;
}

void SessaoEnvio::IniciarTimer() {
    ticks_ = 0;
    atividade_tick_ = sessao() != nullptr ? sessao()->atividade_par() : AtividadePar{};
    prazo_timer_ = Relogio::now() + config_.intervalo_timer;
    if (observador_ != nullptr) observador_->timer(ticks_);
}

void SessaoEnvio::PararTimer() {
    ticks_ = 0;
    prazo_timer_.reset();
}

void SessaoEnvio::avancar_proprio() {
    if (prazo_timer_ && Relogio::now() >= *prazo_timer_) tick();
}

void SessaoEnvio::tick() {
    const auto agora = Relogio::now();
    *prazo_timer_ += config_.intervalo_timer;
    if (*prazo_timer_ <= agora) prazo_timer_ = agora + config_.intervalo_timer;
    // The timer starts once the last block is in the socket, while the
    // socket's buffers may still hold megabytes the server has to read: a
    // tick in which the server was still taking them is not silence.
    const AtividadePar atividade = sessao() != nullptr ? sessao()->atividade_par() : atividade_tick_;
    if (atividade != atividade_tick_) {
        atividade_tick_ = atividade;
        ticks_ = 0;
    } else if (++ticks_ >= kTicksLimite) {
        encerrar(kSemResposta);
        return;
    }
    if (observador_ != nullptr) observador_->timer(ticks_);
}

void SessaoEnvio::ao_encerrar(int /*codigo*/) {
    PararTimer();
    mudar_estado(EstadoEnvio::Encerrada);
}

ResultadoTransmissao transmitir_sem_janela(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                           const ConfiguracaoRecepcao& config, ObservadorEnvio* observador) {
    SessaoEnvio sessao(pedido, funcoes, config, observador);
    sessao.executar();
    return sessao.resultado();
}

}  // namespace kv
