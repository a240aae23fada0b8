#pragma once
// The engines of the quarterly PLVT declarations: 1999 to 2002 in six
// generations (modes), 1997-1998 (and the form of type 531), 1994-1996; and
// the two small 1999 families.
#include "validators/legacy/plvt/chaves.hpp"
#include "validators/legacy/plvt/execucao.hpp"

#include <string>

namespace qnd::plvt {

[[nodiscard]] int validar_99(const ArgumentosPlvt& a, int modo, TabelaChaves chaves);
[[nodiscard]] int validar_9897(const ArgumentosPlvt& a, TabelaChaves chaves);
[[nodiscard]] int validar_9694(const ArgumentosPlvt& a);
// The 7 characters of the 1994-1996 control record for the running positional
// total: the total's digits weighted 2 to 9 from the right give S; S followed
// by its mod-11 digit taken whole (and, unless that makes 5 digits, once
// more), as "%.5d01". The declaration programs wrote them so.
[[nodiscard]] std::string texto_controle_9694(unsigned long long total);
[[nodiscard]] int validar_ovu(const ArgumentosPlvt& a);
[[nodiscard]] int validar_par(const ArgumentosPlvt& a);

}  // namespace qnd::plvt
