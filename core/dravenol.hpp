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
// `subjectOut` holds 128 bytes, zeroed by the caller.
int AssinarDeclaracao(void* owner, char* subjectOut, RegistroDeclaracao* registro);
int CBTransmissao(char* out, const char* origem, const char* codigoOrigem, const char* agente1,
                  const char* agente2, const char* texto1111, int tentativa, int opcoes, int modoInicio,
                  RegistroDeclaracao* registro);
// The third argument is not read.
int GetMessageError(int codigo, char* out, std::intptr_t, RegistroDeclaracao* registro);
int GetMessageErrorQndlft(int codigo, int somenteComprovante, char* out, RegistroDeclaracao* registro);

// The send pipeline. `msgOut` holds 1,024 bytes (for type 1111 it comes in
// as "1111:<the declaration's text>"), `subjectOut` 128; `moduleOut` takes
// "Pelvoran" or "Quendaloft". 0 delivered, 2 delivered late, else a code.
int EnviarDeclaracao(const char* path, char* msgOut);
int EnviarDeclaracaoEx(void* owner, const char* path, int sign, char* msgOut, char* subjectOut);
int EnviarDeclaracaoEx2(void* owner, const char* path, int sign, char* msgOut, char* moduleOut);
int EnviarDeclaracaoExJava(void* owner, const char* path, int sign, char* msgOut, char* moduleOut,
                           const char* installFolder);

}
