#pragma once
// The exports of the declaration core, as the programs that link it see
// them.
#include "core/registro_declaracao.hpp"

#include <cstdint>

extern "C" {

std::uint32_t Crc32(const void* data, std::uint32_t length, std::uint32_t* running);
int IdentificarDeclaracao(void* owner, RegistroDeclaracao* registro);
int ValidarDeclaracao(void* owner, RegistroDeclaracao* registro);
int LeArquivoRecibo(RegistroDeclaracao* registro);
// `subject_out` holds 128 bytes, zeroed by the caller.
int AssinarDeclaracao(void* owner, char* subject_out, RegistroDeclaracao* registro);
int CBTransmissao(char* out, const char* origem, const char* codigo_origem, const char* agente1,
                  const char* agente2, const char* texto1111, int tentativa, int opcoes, int modo_inicio,
                  RegistroDeclaracao* registro);
// The third argument is not read.
int GetMessageError(int codigo, char* out, std::intptr_t, RegistroDeclaracao* registro);
int GetMessageErrorQndlft(int codigo, int somente_comprovante, char* out, RegistroDeclaracao* registro);

// The send pipeline. `msg_out` holds 1,024 bytes (for type 1111 it comes in
// as "1111:<the declaration's text>"), `subject_out` 128; `module_out` takes
// "Pelvoran" or "Quendaloft". 0 delivered, 2 delivered late, else a code.
int EnviarDeclaracao(const char* path, char* msg_out);
int EnviarDeclaracaoEx(void* owner, const char* path, int sign, char* msg_out, char* subject_out);
int EnviarDeclaracaoEx2(void* owner, const char* path, int sign, char* msg_out, char* module_out);
int EnviarDeclaracaoExJava(void* owner, const char* path, int sign, char* msg_out, char* module_out,
                           const char* install_folder);

}
