#pragma once
// The state of one validation, made at entry and gone at return: the files,
// the result, the place and record number, the group counters, the control
// values gathered so far and the validated copy's CRC.
#include "validators/legacy/zehw/leitor.hpp"
#include "validators/legacy/zehw/membro.hpp"
#include "validators/legacy/zehw/mensagens.hpp"
#include "validators/legacy/zehw/relatorio.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::zehw {

inline constexpr int kAceita = 0;
inline constexpr int kRecusada = 1;
inline constexpr int kSituacaoEspecial = 102;

class Execucao {
public:
    Execucao(const Membro& membro, std::FILE* relatorio, std::FILE* declaracao, std::FILE* copia, int n,
             bool retificadora_r);

    const Membro& membro() const { return membro_; }
    int resultado() const { return resultado_; }
    void situacao_especial() { resultado_ = kSituacaoEspecial; }

    // Reports error `indice` (a message row) for the current record.
    void erro(int indice);

    // Writes a record, cut `corte` bytes before its end, with CR LF, while
    // no error has occurred.
    void gravar(const Registro& registro, std::size_t corte);
    bool copia_falhou() const { return copia_falhou_; }
    std::uint32_t crc_copia() const { return crc_copia_; }

    LeitorRegistros& leitor() { return leitor_; }

    // The control values gathered for the file control value: a running CRC
    // over their texts, the same as the CRC of the texts laid end to end.
    void coletar(std::string_view texto_controle);
    std::uint32_t controles_coletados() const { return coletados_; }
    void limpar_coletados() { coletados_ = 0; }

    std::string programa;          // the program named in the report's first line
    std::string controle_arquivo;  // the file control value handed back on acceptance
    int n = 0;
    bool retificadora_r = false;   // the caller marks the return area 'R'
    int lugar = 0;                 // p: the layout row the record stands at
    long numero = 0;               // r: records read so far, header = 1

private:
    const Membro& membro_;
    TabelaMensagens mensagens_;
    RelatorioErros relatorio_;
    LeitorRegistros leitor_;
    std::FILE* copia_;
    int resultado_ = kAceita;
    std::uint32_t coletados_ = 0;
    std::uint32_t crc_copia_ = 0;
    bool copia_falhou_ = false;
};

// The record loops of the engine generations.
void executar_1995_1996(Execucao& ex);
void executar_1997_1999(Execucao& ex);

// One validation, all arguments as the exports receive them.
int validar_zehw(int ano, int formulario, const char* declaracao, const char* copia, const char* relatorio,
                 char* controle_arquivo, char* crc_copia, char* area, int n);

}  // namespace qnd::zehw
