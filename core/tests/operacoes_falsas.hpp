#pragma once
// Test doubles for what identification asks of the rest of the system.
#include "core/contexto.hpp"
#include "platform/text/fields.hpp"

#include <set>
#include <string>

namespace qnd::core::testes {

class OperacoesFalsas : public OperacoesPreparacao {
public:
    int rcDataServidor = 200;
    int rcTabela = 200;
    int rcEspaco = 0;
    std::set<std::string> bibliotecasAusentes;
    int ambiente = 0;
    bool cdRom = false;
    int rcCabecalho = 0;
    std::string cabecalhoSelado;
    int rcValidacao = 0;
    int recibo = -1;
    int rcDataHora = 200;
    std::time_t dataHora = 0;

    int chamadasDataServidor = 0;
    int chamadasTabela = 0;
    int chamadasValidacao = 0;

    int dataServidor(RegistroDeclaracao& r) override {
        ++chamadasDataServidor;
        if (rcDataServidor == 200) copiar_campo(r.dataServidor, "15032003");
        return rcDataServidor;
    }
    void versaoTabelaValidador(RegistroDeclaracao& r) override { copiar_campo(r.versaoValidador, "200501   "); }
    int atualizarTabelaTributos(void*, RegistroDeclaracao&) override {
        ++chamadasTabela;
        return rcTabela;
    }
    int espacoLivre(const CContextoDeclaracao&) override { return rcEspaco; }
    bool bibliotecaExiste(const char* nome) override { return bibliotecasAusentes.count(nome) == 0; }
    int tipoAmbiente() override { return ambiente; }
    bool unidadeCdRom(const char*) override { return cdRom; }
    int buscarCabecalho(const char*, char* cabecalho) override {
        if (rcCabecalho == 0) cabecalhoSelado.copy(cabecalho, std::min<std::size_t>(cabecalhoSelado.size(), 4095));
        return rcCabecalho;
    }
    int validarESelar(void*, CContextoDeclaracao&) override {
        ++chamadasValidacao;
        return rcValidacao;
    }
    int conferirRecibo(RegistroDeclaracao&) override { return recibo; }
    int dataHoraServidor(std::time_t* agora) override {
        if (rcDataHora == 200) *agora = dataHora;
        return rcDataHora;
    }
};

}  // namespace qnd::core::testes
