// The exports of the quarterly PLVT validators and of the two small 1999
// families, all in the 7-argument form the core calls, and VersaoPlvt.
//
// ValidaPlvt99 runs with the generation and key table the last entry of this
// load set (generation 0 in a fresh load); each of its siblings sets its own
// first. ValidaPlvt61 sets its key table for the 1997-1998 engine, which
// ValidaPlvt9897 then keeps within the load.
#include "platform/export.hpp"
#include "validators/legacy/plvt/estado.hpp"
#include "validators/legacy/plvt/motores.hpp"
#include "validators/tables/arquivo_tabela.hpp"

#include <cstring>

namespace {

using qnd::plvt::ArgumentosPlvt;

ArgumentosPlvt argumentos(const char* declaracao, const char* copia, const char* relatorio, char* saida10,
                          char* saida15, char* area, int modo) {
    ArgumentosPlvt a;
    a.declaracao = declaracao;
    a.copia = copia;
    a.relatorio = relatorio;
    a.saida10 = saida10;
    a.saida15 = saida15;
    a.area = area;
    a.modo = modo;
    return a;
}

int plvt99(const ArgumentosPlvt& a) {
    const qnd::plvt::EstadoCarga& e = qnd::plvt::estado_carga();
    return qnd::plvt::validar_99(a, e.modo, e.chaves99);
}

int com_modo(int modo, const ArgumentosPlvt& a) {
    qnd::plvt::EstadoCarga& e = qnd::plvt::estado_carga();
    e.modo = modo;
    e.chaves99 = qnd::plvt::chaves_modo(modo);
    return plvt99(a);
}

int plvt9897(const ArgumentosPlvt& a) {
    const qnd::plvt::EstadoCarga& e = qnd::plvt::estado_carga();
    return qnd::plvt::validar_9897(a, e.chaves9897.empty() ? qnd::plvt::chaves_9897() : e.chaves9897);
}

}  // namespace

#define QND_PLVT_EXPORT(NOME, MAIUSCULO, CORPO)                                                              \
    QND_EXPORT int NOME(const char* declaracao, const char* copia, const char* relatorio, char* saida10,     \
                        char* saida15, char* area, int modo) {                                              \
        return qnd::guarded(static_cast<int>(qnd::plvt::kRejeitada), [&] {                                  \
            const ArgumentosPlvt a = argumentos(declaracao, copia, relatorio, saida10, saida15, area, modo); \
            return CORPO;                                                                                   \
        });                                                                                                 \
    }                                                                                                       \
    QND_ALIAS(NOME, MAIUSCULO)

QND_PLVT_EXPORT(ValidaPlvt99, VALIDAPLVT99, plvt99(a))
QND_PLVT_EXPORT(ValidaPlvt2001, VALIDAPLVT2001, com_modo(1, a))
QND_PLVT_EXPORT(ValidaPlvt12, VALIDAPLVT12, com_modo(2, a))
QND_PLVT_EXPORT(ValidaPlvt20, VALIDAPLVT20, com_modo(3, a))
QND_PLVT_EXPORT(ValidaPlvt21, VALIDAPLVT21, com_modo(4, a))
QND_PLVT_EXPORT(ValidaPlvt30, VALIDAPLVT30, com_modo(5, a))
QND_PLVT_EXPORT(ValidaPlvt9897, VALIDAPLVT9897, plvt9897(a))
QND_PLVT_EXPORT(ValidaPlvt61, VALIDAPLVT61, (qnd::plvt::estado_carga().chaves9897 = qnd::plvt::chaves_61(), plvt9897(a)))
QND_PLVT_EXPORT(ValidaPlvt9694, VALIDAPLVT9694, qnd::plvt::validar_9694(a))
QND_PLVT_EXPORT(ValidaOvu99, VALIDAOVU99, qnd::plvt::validar_ovu(a))
QND_PLVT_EXPORT(ValidaPar99, VALIDAPAR99, qnd::plvt::validar_par(a))

// The version of the installed PLVT99.DAT: 9 characters into out[0..8], no
// terminator; 1. Without a table (or one too short to hold a version), out
// stays as it was and the answer is 0.
QND_EXPORT int VersaoPlvt(char* out) {
    return qnd::guarded(0, [&] {
        if (out == nullptr) return 0;
        const auto versao = qnd::tabelas::versao_tabela(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela99));
        if (!versao) return 0;
        std::memcpy(out, versao->data(), 9);
        return 1;
    });
}
QND_ALIAS(VersaoPlvt, VERSAOPLVT)
