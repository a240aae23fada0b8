#pragma once
// CCripto: one protocol session's key medium and stream ciphers, over the
// key-media interface QX_MED32 and the stream-cipher library PYRKIT, both
// imported by ordinal.
#include <array>
#include <cstdint>
#include <string>

namespace kv {

// The server's public key as the key-media kit reads it.
struct rsa_public_key {
    std::uint32_t modulus_len;
    std::uint8_t modulus[128];
    std::uint32_t exponent_len;
    std::uint8_t exponent[4];
};

// The imported functions; one table per process, bound when the library
// loads (tests pass their own).
struct FuncoesCripto {
    using QxOn = std::uint32_t (*)(std::uint32_t* handle, std::uint32_t media, const char* path);
    using QxOff = std::uint32_t (*)(std::uint32_t handle);
    using QxRsaDecrypt = std::uint32_t (*)(std::uint32_t handle, const std::uint8_t* in,
                                           std::uint8_t* out, const char* password);
    using QxRsaEncrypt = std::uint32_t (*)(std::uint32_t handle, const std::uint8_t* in,
                                           std::uint8_t* out, const rsa_public_key* key);
    using QxGetRandom = std::uint32_t (*)(std::uint32_t handle, std::uint8_t* buffer,
                                          std::uint32_t length);
    using Rc4Iniciar = int (*)(std::uint32_t handle, int algorithm, int mode, const unsigned char* key,
                               int key_length, int direction, unsigned char* work,
                               unsigned char* context);
    using Rc4Processar = int (*)(unsigned char* context, const unsigned char* in, unsigned char* out,
                                 unsigned int length);
    using Rc4Finalizar = int (*)(unsigned char* context);

    QxOn qx_on = nullptr;                 // QX_MED32 ordinal 1
    QxOff qx_off = nullptr;               // 2
    QxRsaDecrypt qx_RSA_decrypt = nullptr;  // 10
    QxRsaEncrypt qx_RSA_encrypt = nullptr;  // 11
    QxGetRandom qx_get_random = nullptr;  // 20
    Rc4Iniciar rc4_iniciar = nullptr;     // PYRKIT ordinal 4
    Rc4Processar rc4_processar = nullptr; // 5
    Rc4Finalizar rc4_finalizar = nullptr; // 6

    bool completas() const {
        return qx_on && qx_off && qx_RSA_decrypt && qx_RSA_encrypt && qx_get_random && rc4_iniciar &&
               rc4_processar && rc4_finalizar;
    }
};

// Direction of a stream: what is sent, what is received. Each direction has
// its own context, so a reply read during the upload leaves the file's
// stream alone.
enum DirecaoFluxo { kEnvio = 0, kRecepcao = 1 };

// Starts and ends a stream on a throwaway key, with no key medium open: the
// cipher library makes on its first start what it keeps for the process.
void preparar_fluxo(const FuncoesCripto& funcoes);

class CCripto {
public:
    explicit CCripto(const FuncoesCripto& funcoes);
    ~CCripto();
    CCripto(const CCripto&) = delete;
    CCripto& operator=(const CCripto&) = delete;

    // Opens the key medium (media number 2) on the given key file: the
    // kit's result, 0 when open.
    [[nodiscard]] int abrir_meio(const std::string& arquivo_chave);
    // Closes what abrir_meio opened; nothing after an open that failed, since
    // the kit's entry then belongs to whoever opened it.
    void fechar_meio();

    // Every result below must be looked at: a failed step that went
    // unnoticed would put cleartext or garbage on the wire.

    // Private-key operation on a 128-byte block; `out` receives the result
    // without its leading byte. 0 when done; otherwise `out` is zeroed.
    [[nodiscard]] int DecifrarRsa(const std::uint8_t* in, std::uint8_t* out, const char* senha);
    // Public-key operation on a zero byte followed by the first 127 bytes of
    // `plain`, under the given 128-byte modulus and exponent 65537; 0 when done.
    [[nodiscard]] int CifrarRsa(const std::uint8_t* plain, std::uint8_t* out, const std::uint8_t* modulo);
    // 16 random bytes, or nullptr when the medium fails.
    [[nodiscard]] const std::uint8_t* GerarAleatorio();

    void guardar_chave(const std::uint8_t k[32]);
    const std::uint8_t* chave() const { return chave_.data(); }

    // 0 when the stream is ready.
    [[nodiscard]] int IniciarRc4(DirecaoFluxo direcao);
    // 1 when the bytes were enciphered, 0 when not (they must not be sent).
    [[nodiscard]] int CifrarRc4(DirecaoFluxo direcao, std::uint8_t* in, std::uint8_t* out, std::uint32_t length);
    void FinalizarRc4(DirecaoFluxo direcao);

    int ultimo_resultado() const { return ultimo_; }

private:
    const FuncoesCripto& f_;
    std::array<std::array<std::uint8_t, 32>, 2> trabalho_{};
    std::array<std::array<std::uint8_t, 512>, 2> contexto_{};
    std::array<bool, 2> fluxo_vivo_{};
    rsa_public_key chave_publica_{};
    std::uint32_t handle_ = 0;
    bool meio_aberto_ = false;
    int ultimo_ = 0;
    std::array<std::uint8_t, 16> aleatorio_{};
    std::array<std::uint8_t, 32> chave_{};
};

}  // namespace kv
