/*
 * Runs up to three connection attempts as a Reator. Each step (iniciar or avancar) sets em_passo_,
 * lets the connection and the session act, then ends in concluir_passo. concluir_passo starts any
 * attempt requested through proxima_, and it releases the connection once the run has ended.
 * encerrar acts only once, and it waits to destroy the connection until the step is over, so a
 * connection that ends the run from inside its own call is not freed under itself.
 * CSessaoTentativa::Finalizar is the connection's way back: it hands over its error text and
 * either asks for the next address or ends the run.
 */
#include "transmission/tentativas.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv {

namespace {
// An address slot holds the 15 characters of the longest dotted address.
constexpr std::size_t kTamanhoEndereco = 15;
}  // namespace

void CTentativasServidor::iniciar() {
    // A second call, or a call after the run has ended, does nothing, because the first
    // proximo_endereco call has already made tentativas_ nonzero.
    if (terminado_ || tentativas_ != 0) return;
    em_passo_ = true;
    proxima_tentativa();
    concluir_passo();
}

void CTentativasServidor::executar() {
    iniciar();
    kv::executar(*this);
}

void CTentativasServidor::concluir_passo() {
    // Example: three addresses that all refuse give four ConectarServidor calls. Each refusal asks
    // for the next attempt. The fourth call finds no address and returns 1005, which ends the
    // loop.
    while (proxima_ && !terminado_) {
        proxima_ = false;
        // The previous attempt's connection is destroyed before the next one is built.
        sessao_.reset();
        if (const int r = ConectarServidor(); r != 0) encerrar(r);
    }
    em_passo_ = false;
    if (terminado_) sessao_.reset();
}

void CTentativasServidor::encerrar(int codigo) {
    if (terminado_) return;
    terminado_ = true;
    codigo_ = codigo;
    proxima_ = false;
    // A connection that ends the run from inside a step of the session (its
    // own, or an observer's call) is destroyed once that step is over.
    if (!em_passo_) sessao_.reset();
    ao_encerrar(codigo);
}

void CTentativasServidor::copiar_erro(const char* texto) {
    erro_.fill('\0');
    // At most 15 characters are copied, so index 15 always stays a terminator. A null text leaves
    // the buffer empty.
    if (texto != nullptr) std::memcpy(erro_.data(), texto, strnlen(texto, erro_.size() - 1));
}

void CTentativasServidor::cancelar() {
    if (terminado_) return;
    cancelado_ = true;
    copiar_erro(std::to_string(kCanceladoPeloUsuario).c_str());
    encerrar(kCanceladoPeloUsuario);
}

const std::string* CTentativasServidor::proximo_endereco() {
    ++tentativas_;
    // The fourth call still increments the count before it returns null.
    if (tentativas_ > static_cast<int>(enderecos_.size())) return nullptr;
    if (tentativas_ == 1) {
        enderecos_ = enderecos_servidor();
        for (std::string& e : enderecos_) e.resize(std::min(e.size(), kTamanhoEndereco));
    }
    return &enderecos_[static_cast<std::size_t>(tentativas_ - 1)];
}

void CTentativasServidor::iniciar_sessao(std::unique_ptr<CSessaoSocket> sessao, const std::string& endereco,
                                         int porta) {
    sessao_ = std::move(sessao);
    // A connection that cannot start records its error text and asks for the next attempt.
    // concluir_passo then starts that attempt.
    if (!sessao_->conectar(endereco, porta)) {
        copiar_erro(sessao_->texto_erro());
        proxima_tentativa();
    }
}

int CTentativasServidor::descritor() const {
    return sessao_ && !terminado_ ? sessao_->descritor() : -1;
}

short CTentativasServidor::eventos() const {
    return sessao_ && !terminado_ ? sessao_->eventos() : 0;
}

std::optional<Instante> CTentativasServidor::prazo() const {
    if (terminado_) return std::nullopt;
    // An attempt asked for from outside a step starts at the next one.
    if (proxima_) return std::chrono::steady_clock::now();
    std::optional<Instante> p = sessao_ ? sessao_->prazo() : std::nullopt;
    // The earlier of the connection's deadline and the session's own deadline is returned.
    if (const auto proprio = prazo_proprio(); proprio && (!p || *proprio < *p)) p = proprio;
    return p;
}

void CTentativasServidor::avancar() {
    if (terminado_) return;
    em_passo_ = true;
    // A connection that has already asked for the next attempt is not stepped again.
    if (sessao_ && !proxima_) sessao_->avancar();
    if (!terminado_) avancar_proprio();
    concluir_passo();
}

void CSessaoTentativa::Finalizar(int codigo) {
    // The text is copied before the outcome is decided, so it is already in place when encerrar
    // calls ao_encerrar.
    tentativas_.copiar_erro(erro_.data());
    if (codigo == kProximoEndereco) {
        tentativas_.proxima_tentativa();
    } else {
        tentativas_.encerrar(codigo);
    }
}

}  // namespace kv
