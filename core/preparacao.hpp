#pragma once
// The steps that prepare a declaration for validation: the server's date,
// the validator's tax-table version and its update from the server, a write
// test of the declaration's folder and the free space for the sealed file.
#include "core/registro_declaracao.hpp"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/loader.hpp"

namespace qnd::core {

// What these steps ask of the transmission library.
class ConsultaServidor {
public:
    virtual ~ConsultaServidor() = default;
    // KVDataHora: 200 when `agora` was written.
    virtual int data_hora(std::time_t* agora) = 0;
    // KVVersaoDataHora: `versao` holds 512 bytes, `erro` 16.
    virtual int versao_data_hora(char* versao, std::time_t* agora, char* erro) = 0;
    // KVAtualizaTabelaCodigos: 200 when downloaded.
    virtual int atualizar_tabela(const char* nome_remoto, const char* caminho_local) = 0;
};

// The transmission library's queries; without it (or without
// one of its functions) the step answers as a failed connection (1005).
std::unique_ptr<ConsultaServidor> consulta_korvane();

// 200 with dataServidor filled ("%d%m%Y" of the server's local date), else the
// code to return: 1001, 1005, 1011, 1012 as they come, 5030 cancelled, 5031.
int data_servidor(RegistroDeclaracao& r, ConsultaServidor& servidor);

// versaoValidador from the validator library's "VersaoPlvt" (9 characters,
// blanks when the library or the function is missing).
void versao_tabela_validador(RegistroDeclaracao& r);

// The tax-code table the update keeps in the installation's data folder
// (paths::installation_data_dir()), where the validators read it.
inline constexpr const char* kTabelaTributos = "PLVT2005.DAT";

// Brings the tax-code table at `tabela` up to the server's version, asking
// the user first; 200, or 1011, 1012, 5032-5038.
int atualizar_tabela_tributos(void* owner, RegistroDeclaracao& r, ConsultaServidor& servidor,
                              const std::filesystem::path& tabela);

// Creates, writes and removes "~test.dat" in `diretorio`: 1 when it could,
// else 0 with the user's text for the cause in `mensagem` (`tamanho` bytes).
int teste_gravacao(const char* diretorio, char* mensagem, std::size_t tamanho);

// 0 when the volume of `pasta_trabalho` has room for the sealed file of the
// declaration (its length in whole MiB, three times that for type 1880), else 5024.
int espaco_livre(const RegistroDeclaracao& r, const std::filesystem::path& pasta_trabalho);

}  // namespace qnd::core
