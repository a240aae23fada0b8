// The send pipeline's exports for declaration-producing programs, and the
// core's table of ordinals, through which a program that imports by number
// finds every export.
#include "core/envio.hpp"
#include "platform/export.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"

#include <array>
#include <cstring>

namespace {

constexpr int kFalhaInterna = 6500;

// The Ex2 and Java callers learn which module's help to show for a result.
void escrever_modulo(char* modulo, int resultado) {
    if (modulo == nullptr) return;
    std::strcpy(modulo, resultado == 1014 || resultado == 4895 ? "Pelvoran" : "Quendaloft");
}

// A caller that passes no message buffer still gets the pipeline run.
struct Buffers {
    std::array<char, qnd::core::kTamanhoMensagemEnvio> mensagem{};
    std::array<char, qnd::core::kTamanhoAssuntoEnvio> assunto{};
};

int enviar(void* owner, const char* caminho, int assinar, char* mensagem, char* assunto, bool java,
           std::string pasta) {
    Buffers locais;
    qnd::core::PedidoEnvio p;
    p.owner = owner;
    p.caminho = caminho;
    p.assinar = assinar;
    p.mensagem = mensagem != nullptr ? mensagem : locais.mensagem.data();
    p.assunto = assunto != nullptr ? assunto : locais.assunto.data();
    p.java = java;
    p.pasta_instalacao = std::move(pasta);
    return qnd::core::EnviarDeclaracao(p);
}

}  // namespace

QND_EXPORT int EnviarDeclaracaoEx(void* owner, const char* path, int sign, char* msg_out, char* subject_out) {
    return qnd::guarded(kFalhaInterna, [&] {
        return enviar(owner, path, sign, msg_out, subject_out, false, qnd::paths::configured_installation_data_dir());
    });
}
QND_ALIAS(EnviarDeclaracaoEx, ENVIARDECLARACAOEX)

QND_EXPORT int EnviarDeclaracao(const char* path, char* msg_out) {
    return qnd::guarded(kFalhaInterna, [&] {
        std::array<char, qnd::core::kTamanhoAssuntoEnvio> assunto{};
        return EnviarDeclaracaoEx(nullptr, path, 0, msg_out, assunto.data());
    });
}
QND_ALIAS(EnviarDeclaracao, ENVIARDECLARACAO)

QND_EXPORT int EnviarDeclaracaoEx2(void* owner, const char* path, int sign, char* msg_out, char* module_out) {
    return qnd::guarded(kFalhaInterna, [&] {
        std::array<char, qnd::core::kTamanhoAssuntoEnvio> assunto{};
        const int resultado = EnviarDeclaracaoEx(owner, path, sign, msg_out, assunto.data());
        escrever_modulo(module_out, resultado);
        return resultado;
    });
}
QND_ALIAS(EnviarDeclaracaoEx2, ENVIARDECLARACAOEX2)

// Named by the mixed-case name only; ordinal 21 reaches it too.
QND_EXPORT int EnviarDeclaracaoExJava(void* owner, const char* path, int sign, char* msg_out, char* module_out,
                                      const char* install_folder) {
    return qnd::guarded(kFalhaInterna, [&] {
        std::array<char, qnd::core::kTamanhoAssuntoEnvio> assunto{};
        const int resultado = enviar(owner, path, sign, msg_out, assunto.data(), true,
                                     install_folder != nullptr ? std::string(install_folder) : std::string());
        escrever_modulo(module_out, resultado);
        return resultado;
    });
}

// Every ordinal of the core's export table. Callers that bind by ordinal
// find at 15 to 26 the functions whose decorated names cannot be exported
// (platform/export.hpp): the same functions as their plain names.
QND_ORDINAL_TABLE({1, "CRC32"}, {2, "Crc32"}, {3, "ENVIARDECLARACAO"}, {4, "ENVIARDECLARACAOEX"},
                  {5, "ENVIARDECLARACAOEX2"}, {6, "EnviarDeclaracao"}, {7, "EnviarDeclaracaoEx"},
                  {8, "EnviarDeclaracaoEx2"}, {9, "IDENTIFICARDECLARACAO"}, {10, "IdentificarDeclaracao"},
                  {11, "LEARQUIVORECIBO"}, {12, "LeArquivoRecibo"}, {13, "VALIDARDECLARACAO"},
                  {14, "ValidarDeclaracao"}, {15, "AssinarDeclaracao"}, {16, "CBTransmissao"}, {17, "Crc32"},
                  {18, "EnviarDeclaracao"}, {19, "EnviarDeclaracaoEx2"}, {20, "EnviarDeclaracaoEx"},
                  {21, "EnviarDeclaracaoExJava"}, {22, "GetMessageError"}, {23, "GetMessageErrorQndlft"},
                  {24, "IdentificarDeclaracao"}, {25, "LeArquivoRecibo"}, {26, "ValidarDeclaracao"}, {0, nullptr})
