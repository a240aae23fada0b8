/*
 * Test double for OperacoesPreparacao: the rc_ and value fields set what each override returns,
 * and the chamadas_ counters record how often the server date, tax table update and validation
 * were reached. The defaults are the success values, 200 for the server calls and 0 for space,
 * header and validation. The server date, header and clock outputs are written only when their
 * code is the success value, while the validator version is always set. Tests set fields before
 * passing the object in and read the counters afterwards.
 */
#pragma once
// Test doubles for what identification asks of the rest of the system.
#include "core/contexto.hpp"
#include "platform/text/fields.hpp"

#include <set>
#include <string>

namespace qnd::core::testes {

class OperacoesFalsas : public OperacoesPreparacao {
public:
    int rc_data_servidor = 200;
    int rc_tabela = 200;
    int rc_espaco = 0;
    std::set<std::string> bibliotecas_ausentes;
    int ambiente = 0;
    bool cd_rom = false;
    int rc_cabecalho = 0;
    std::string cabecalho_selado;
    int rc_validacao = 0;
    int recibo = -1;
    int rc_data_hora = 200;
    std::time_t data_hora = 0;

    int chamadas_data_servidor = 0;
    int chamadas_tabela = 0;
    int chamadas_validacao = 0;

    int data_servidor(RegistroDeclaracao& r) override {
        ++chamadas_data_servidor;
        if (rc_data_servidor == 200) copiar_campo(r.dataServidor, "15032003");
        return rc_data_servidor;
    }
    void versao_tabela_validador(RegistroDeclaracao& r) override { copiar_campo(r.versaoValidador, "200501   "); }
    int atualizar_tabela_tributos(void*, RegistroDeclaracao&) override {
        ++chamadas_tabela;
        return rc_tabela;
    }
    int espaco_livre(const CContextoDeclaracao&) override { return rc_espaco; }
    // A library counts as present unless its name was added to bibliotecas_ausentes.
    bool biblioteca_existe(const char* nome) override { return bibliotecas_ausentes.count(nome) == 0; }
    int tipo_ambiente() override { return ambiente; }
    bool unidade_cd_rom(const char*) override { return cd_rom; }
    int buscar_cabecalho(const char*, char* cabecalho) override {
        if (rc_cabecalho == 0) cabecalho_selado.copy(cabecalho, std::min<std::size_t>(cabecalho_selado.size(), 4095));
        return rc_cabecalho;
    }
    int validar_e_selar(void*, CContextoDeclaracao&) override {
        ++chamadas_validacao;
        return rc_validacao;
    }
    int conferir_recibo(RegistroDeclaracao&) override { return recibo; }
    int data_hora_servidor(std::time_t* agora) override {
        if (rc_data_hora == 200) *agora = data_hora;
        return rc_data_hora;
    }
};

}  // namespace qnd::core::testes
