#pragma once
// A table of broken declarations: each case takes a generated declaration,
// breaks one thing (in the records' text before the trailer is sealed, in
// the trailer after it, or in the file's bytes), and names the error lines
// the report must hold, as "code - record number".
#include "validators/legacy/zehw/testing/gerador_zehw.hpp"
#include "validators/legacy/zehw/tests/chamada.hpp"

#include <functional>
#include <string>
#include <vector>

namespace qnd::zehw::teste {

struct Mutacao {
    const char* nome;
    int ano;
    int formulario;
    std::function<void(Declaracao&)> antes_de_selar;
    std::function<void(Declaracao&)> depois_de_selar;
    std::function<void(std::string&)> nos_bytes;
    std::vector<std::string> esperado;
    Opcoes opcoes = {};
    Chamada chamada = {};
};

inline void conferir(const std::vector<Mutacao>& casos) {
    for (const Mutacao& m : casos) {
        SCOPED_TRACE(std::string(m.nome) + " (" + nome_validador(m.ano, m.formulario) + ")");
        Declaracao d = gerar(m.ano, m.formulario, m.opcoes);
        if (m.antes_de_selar) {
            m.antes_de_selar(d);
            selar(d);
        }
        if (m.depois_de_selar) m.depois_de_selar(d);
        std::string bytes = arquivo(d);
        if (m.nos_bytes) m.nos_bytes(bytes);
        const Resultado r = validar(m.ano, m.formulario, bytes, m.chamada);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.area[0], '1');
        EXPECT_FALSE(r.tem_copia) << "a rejected file leaves no validated copy";
        ASSERT_TRUE(r.tem_relatorio);
        EXPECT_EQ(linhas_de_erro(r.relatorio), m.esperado) << r.relatorio;
    }
}

// Helpers for the cases.
inline void trocar(std::string& texto, std::size_t coluna, std::string_view valor) {
    for (std::size_t i = 0; i < valor.size(); ++i) texto.at(coluna + i) = valor[i];
}

// Removes n bytes at `coluna` (std::string::erase trips a false -Wrestrict
// of GCC 12 when inlined with constant arguments).
inline void apagar(std::string& texto, std::size_t coluna, std::size_t n) {
    texto = texto.substr(0, coluna) + texto.substr(coluna + n);
}

// The byte offset where record i (0-based) starts in the file's bytes.
inline std::size_t inicio(const Declaracao& d, std::size_t i) {
    std::size_t deslocamento = 0;
    for (std::size_t k = 0; k < i; ++k) {
        deslocamento += d.registros[k].size() + controle(d.ano, d.registros[k]).size() + 2;
    }
    return deslocamento;
}

// Spoils the first digit of record i's control value in the bytes.
inline std::function<void(std::string&)> controle_errado(int ano, int formulario, std::size_t i, Opcoes o = {}) {
    const Declaracao d = gerar(ano, formulario, o);
    const std::size_t em = inicio(d, i) + d.registros[i].size();
    return [em](std::string& b) { b[em] = b[em] == '0' ? '1' : '0'; };
}

}  // namespace qnd::zehw::teste
