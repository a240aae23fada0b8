#pragma once
// The machine's processors and load, for the reception benchmarks' figures:
// they run whole processes for seconds, not the shared timer's pairs.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace recepcao_bench {

// "8 processors, load 1.20 0.95 0.80"
inline std::string maquina() {
    double carga[3] = {0, 0, 0};
    std::ifstream("/proc/loadavg") >> carga[0] >> carga[1] >> carga[2];
    char texto[96];
    std::snprintf(texto, sizeof texto, "%ld processors, load %.2f %.2f %.2f", ::sysconf(_SC_NPROCESSORS_ONLN), carga[0],
                  carga[1], carga[2]);
    return texto;
}

}  // namespace recepcao_bench
