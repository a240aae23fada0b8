// The exports of the corporate-return form validators: one per form (I to IV)
// and base year (1995 to 1999), all in the 7-argument form the core calls.
#include "platform/export.hpp"
#include "validators/legacy/zehw/execucao.hpp"

// Each expansion defines one exported entry point, such as ValidaPj97F3, that passes its seven
// arguments unchanged to validar_zehw with the base year and form fixed; the call runs inside
// qnd::guarded with kRecusada. QND_ALIAS gives the same function a second, upper-case name, such
// as VALIDAPJ97F3.
#define QND_ZEHW_VALIDADOR(ANO, FORM)                                                                      \
    QND_EXPORT int ValidaPj##ANO##F##FORM(char* declaracao, char* copia, char* relatorio, char* controle,  \
                                          char* crc_copia, char* area, int n) {                           \
        return qnd::guarded(qnd::zehw::kRecusada, [&] {                                                    \
            return qnd::zehw::validar_zehw(ANO, FORM, declaracao, copia, relatorio, controle, crc_copia,   \
                                           area, n);                                                       \
        });                                                                                                \
    }                                                                                                      \
    QND_ALIAS(ValidaPj##ANO##F##FORM, VALIDAPJ##ANO##F##FORM)

// There are twenty expansions, for years 95 to 99 times forms 1 to 4. These match the pairs for
// which membro_zehw returns a member, since it returns nullptr outside those ranges.
QND_ZEHW_VALIDADOR(95, 1)
QND_ZEHW_VALIDADOR(95, 2)
QND_ZEHW_VALIDADOR(95, 3)
QND_ZEHW_VALIDADOR(95, 4)
QND_ZEHW_VALIDADOR(96, 1)
QND_ZEHW_VALIDADOR(96, 2)
QND_ZEHW_VALIDADOR(96, 3)
QND_ZEHW_VALIDADOR(96, 4)
QND_ZEHW_VALIDADOR(97, 1)
QND_ZEHW_VALIDADOR(97, 2)
QND_ZEHW_VALIDADOR(97, 3)
QND_ZEHW_VALIDADOR(97, 4)
QND_ZEHW_VALIDADOR(98, 1)
QND_ZEHW_VALIDADOR(98, 2)
QND_ZEHW_VALIDADOR(98, 3)
QND_ZEHW_VALIDADOR(98, 4)
QND_ZEHW_VALIDADOR(99, 1)
QND_ZEHW_VALIDADOR(99, 2)
QND_ZEHW_VALIDADOR(99, 3)
QND_ZEHW_VALIDADOR(99, 4)
