/*
 * Wraps one session's key medium and two stream-cipher contexts over the imported function table.
 * Each call records the kit's result, or -1 for a missing import, in ultimo_. The destructor ends
 * live streams, closes the medium and wipes the key, random bytes and work areas.
 */
#include "transmission/cripto.hpp"

#include <openssl/crypto.h>

#include <cstring>

namespace kv {

namespace {
constexpr std::uint32_t kMidiaSoftware = 2;
constexpr int kAlgoritmoRc4 = 1004;
constexpr int kModoFluxo = 5;
}  // namespace

void preparar_fluxo(const FuncoesCripto& f) {
    // When either import is missing, the warm-up is skipped with no error reported.
    if (!f.rc4_iniciar || !f.rc4_finalizar) return;
    std::array<std::uint8_t, 16> chave{};
    std::array<std::uint8_t, 32> trabalho{};
    std::array<std::uint8_t, 512> contexto{};
    // Runs with handle 0 and no medium open; the context is finished only when the start returned
    // 0.
    if (f.rc4_iniciar(0, kAlgoritmoRc4, kModoFluxo, chave.data(), static_cast<int>(chave.size()), kEnvio,
                      trabalho.data(), contexto.data()) == 0)
        f.rc4_finalizar(contexto.data());
}

CCripto::CCripto(const FuncoesCripto& funcoes) : f_(funcoes) {}

CCripto::~CCripto() {
    for (int d = 0; d < 2; ++d) FinalizarRc4(static_cast<DirecaoFluxo>(d));
    fechar_meio();
    OPENSSL_cleanse(chave_.data(), chave_.size());
    OPENSSL_cleanse(aleatorio_.data(), aleatorio_.size());
    for (auto& t : trabalho_) OPENSSL_cleanse(t.data(), t.size());
}

int CCripto::abrir_meio(const std::string& arquivo_chave) {
    fechar_meio();
    ultimo_ = f_.qx_on ? static_cast<int>(f_.qx_on(&handle_, kMidiaSoftware, arquivo_chave.c_str())) : -1;
    // The open flag follows the kit's result, so fechar_meio never closes a handle this object did
    // not open.
    meio_aberto_ = ultimo_ == 0;
    return ultimo_;
}

void CCripto::fechar_meio() {
    if (!meio_aberto_) return;
    meio_aberto_ = false;
    if (f_.qx_off) f_.qx_off(handle_);
}

int CCripto::DecifrarRsa(const std::uint8_t* in, std::uint8_t* out, const char* senha) {
    std::uint8_t trabalho[132] = {};
    ultimo_ = f_.qx_RSA_decrypt ? static_cast<int>(f_.qx_RSA_decrypt(handle_, in, trabalho, senha)) : -1;
    // A failed operation hands back nothing the caller could mistake for a result.
    if (ultimo_ == 0) {
        // The kit's output has one byte ahead of the 128 bytes handed to the caller.
        std::memcpy(out, trabalho + 1, 128);
    } else {
        std::memset(out, 0, 128);
    }
    OPENSSL_cleanse(trabalho, sizeof trabalho);
    return ultimo_;
}

int CCripto::CifrarRsa(const std::uint8_t* plain, std::uint8_t* out, const std::uint8_t* modulo) {
    std::uint8_t buffer[129];
    buffer[0] = 0;
    std::memcpy(buffer + 1, plain, 128);
    // The public key is rebuilt on every call from the given modulus, so one object can cipher
    // under any modulus.
    chave_publica_.modulus_len = 128;
    std::memcpy(chave_publica_.modulus, modulo, 128);
    chave_publica_.exponent_len = 4;
    // 65537, big-endian.
    const std::uint8_t expoente[4] = {0x00, 0x01, 0x00, 0x01};
    std::memcpy(chave_publica_.exponent, expoente, 4);
    ultimo_ = f_.qx_RSA_encrypt ? static_cast<int>(f_.qx_RSA_encrypt(handle_, buffer, out, &chave_publica_))
                                : -1;
    OPENSSL_cleanse(buffer, sizeof buffer);
    return ultimo_;
}

const std::uint8_t* CCripto::GerarAleatorio() {
    ultimo_ = f_.qx_get_random ? static_cast<int>(f_.qx_get_random(handle_, aleatorio_.data(), static_cast<std::uint32_t>(aleatorio_.size())))
                               : -1;
    // The same buffer is refilled by the next call, so the caller must copy the bytes before
    // asking again.
    return ultimo_ == 0 ? aleatorio_.data() : nullptr;
}

void CCripto::guardar_chave(const std::uint8_t k[32]) {
    std::memcpy(chave_.data(), k, chave_.size());
}

int CCripto::IniciarRc4(DirecaoFluxo d) {
    // Ending any earlier stream first keeps at most one live context per direction.
    FinalizarRc4(d);
    // The 16-byte stream key starts at offset 12 of the stored 32-byte key, so guardar_chave must
    // run before this.
    ultimo_ = f_.rc4_iniciar ? f_.rc4_iniciar(handle_, kAlgoritmoRc4, kModoFluxo, chave_.data() + 12, 16,
                                              static_cast<int>(d), trabalho_[d].data(), contexto_[d].data())
                             : -1;
    fluxo_vivo_[d] = ultimo_ == 0;
    return ultimo_;
}

int CCripto::CifrarRc4(DirecaoFluxo d, std::uint8_t* in, std::uint8_t* out, std::uint32_t length) {
    // Without a live stream the bytes would leave in the clear: refuse.
    if (!fluxo_vivo_[d]) {
        ultimo_ = -1;
        return 0;
    }
    ultimo_ = f_.rc4_processar(contexto_[d].data(), in, out, length);
    // The library's 0 is turned into 1, matching the header's success value.
    return ultimo_ == 0 ? 1 : 0;
}

void CCripto::FinalizarRc4(DirecaoFluxo d) {
    // Only a live context is finished, so repeated calls and the destructor's sweep finish nothing
    // twice.
    if (fluxo_vivo_[d] && f_.rc4_finalizar) f_.rc4_finalizar(contexto_[d].data());
    fluxo_vivo_[d] = false;
}

}  // namespace kv
