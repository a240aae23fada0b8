#pragma once
// What identification asks of the rest of the system: the server's date, the
// validators' tax table, free space, the environment type, the drive kind,
// the sealed-file header reader and, for a declaration that already has a
// receipt, validation and the receipt check. Kept behind one interface so
// that identification runs against test doubles and the real operations can
// be wired in where they are built.
#include <ctime>

struct RegistroDeclaracao;

namespace qnd::core {

class CContextoDeclaracao;

class OperacoesPreparacao {
public:
    virtual ~OperacoesPreparacao() = default;

    // The server's date into dataServidor ("%d%m%Y"); 200, or the code to return.
    virtual int data_servidor(RegistroDeclaracao& r) = 0;
    // The validator library's tax-table version into versaoValidador.
    virtual void versao_tabela_validador(RegistroDeclaracao& r) = 0;
    // Brings the tax table up to date with the server's; 200, or the code to return.
    virtual int atualizar_tabela_tributos(void* owner, RegistroDeclaracao& r) = 0;
    // Room for the sealed file: 0, or 5024.
    virtual int espaco_livre(const CContextoDeclaracao& ctx) = 0;
    // Whether the validator library ("NAME.DLL") is installed.
    virtual bool biblioteca_existe(const char* nome_biblioteca) = 0;
    // The transmission library's environment type (0 production).
    virtual int tipo_ambiente() = 0;
    // Whether the folder lies on a CD-ROM drive.
    virtual bool unidade_cd_rom(const char* diretorio) = 0;
    // The header text of a sealed file (a buffer of 4,096 bytes); 0 when read.
    virtual int buscar_cabecalho(const char* caminho_selado, char* cabecalho) = 0;
    // Validation and sealing of the identified declaration; 0 or a code.
    virtual int validar_e_selar(void* owner, CContextoDeclaracao& ctx) = 0;
    // The receipt check: 1 accepted, 0 rejected, negative when no check can be
    // run (the receipt is then left alone and not taken as a verdict).
    virtual int conferir_recibo(RegistroDeclaracao& r) = 0;
    // The server's date and time; 200 when `agora` was written.
    virtual int data_hora_servidor(std::time_t* agora) = 0;
};

// The operations this build has: the transmission library and the sealed-file
// library bound at run time when they are installed, the volume table for
// drives and free space.
OperacoesPreparacao& operacoes_padrao();

}  // namespace qnd::core
