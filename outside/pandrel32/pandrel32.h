/* The receipt authentication check that the declaration core imports: each
 * function answers non-zero when `codigo` is the authentication code of the
 * receipt with those data, under the reception service's key. VA3 serves
 * the declaration types below 1000, VA5 the others; both apply one rule. */
#ifndef QND_PANDREL32_H
#define QND_PANDREL32_H

#ifdef __cplusplus
extern "C" {
#endif

int VA3(const char* codigo, const char* ni_contribuinte, const char* numero_controle, int dia, int mes,
        int ano, int hora, int minuto, int segundo);
int VA5(const char* codigo, const char* ni_contribuinte, const char* numero_controle, int dia, int mes,
        int ano, int hora, int minuto, int segundo);

#ifdef __cplusplus
}
#endif

#endif
