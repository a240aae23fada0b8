#include "transmission/tentativas.hpp"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

namespace kv {

namespace {
// An address slot holds the 15 characters of the longest dotted address.
constexpr std::size_t kTamanhoEndereco = 15;
}  // namespace

void CTentativasServidor::ProximaTentativa() {
    QTimer::singleShot(0, &contexto_, [this] {
        if (terminado_) return;
        const int r = ConectarServidor();
        if (r != 0) Encerrar(r);
    });
}

void CTentativasServidor::PrimeiraTentativa() {
    if (terminado_) return;
    const int r = ConectarServidor();
    if (r != 0) QTimer::singleShot(0, &contexto_, [this, r] { Encerrar(r); });
}

void CTentativasServidor::Encerrar(int codigo) {
    if (terminado_) return;
    terminado_ = true;
    AoEncerrar(codigo);
}

void CTentativasServidor::copiar_erro(const char* texto) {
    erro_.fill('\0');
    if (texto != nullptr) std::memcpy(erro_.data(), texto, strnlen(texto, erro_.size() - 1));
}

void CTentativasServidor::Cancelar() {
    cancelado_ = true;
    copiar_erro(std::to_string(kCanceladoPeloUsuario).c_str());
    Encerrar(kCanceladoPeloUsuario);
}

const std::string* CTentativasServidor::ProximoEndereco() {
    ++tentativas_;
    if (tentativas_ > static_cast<int>(enderecos_.size())) return nullptr;
    if (tentativas_ == 1) {
        enderecos_ = EnderecosServidor();
        for (std::string& e : enderecos_) e.resize(std::min(e.size(), kTamanhoEndereco));
    }
    return &enderecos_[static_cast<std::size_t>(tentativas_ - 1)];
}

void CTentativasServidor::IniciarSessao(CSessaoSocket& sessao, const std::string& endereco, int porta) {
    if (!sessao.Conectar(endereco, porta)) {
        copiar_erro(sessao.texto_erro());
        ProximaTentativa();
    }
}

void CSessaoTentativa::Finalizar(int codigo) {
    tentativas_.copiar_erro(erro_.data());
    if (codigo == kProximoEndereco) {
        tentativas_.ProximaTentativa();
    } else {
        tentativas_.Encerrar(codigo);
    }
}

}  // namespace kv
