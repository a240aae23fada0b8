// sonda_instalada: calls an installed library given by its path, as an
// outside program would, for the install test: it loads the installed
// library and nothing of the build, so the library must find its data from
// where it lies.
//
//   sonda_instalada versao-plvt <libTesvarin.so>
//       prints the version of the PLVT99.DAT table the validators find
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Versao = int (*)(char* out);

// Never closed: the process ends right after the call.
void* carregar(const char* caminho, const char* funcao, void** simbolo) {
    void* biblioteca = dlopen(caminho, RTLD_NOW | RTLD_LOCAL);
    if (biblioteca == nullptr) {
        std::fprintf(stderr, "sonda_instalada: %s\n", dlerror());
        return nullptr;
    }
    *simbolo = dlsym(biblioteca, funcao);
    if (*simbolo == nullptr) std::fprintf(stderr, "sonda_instalada: %s not exported\n", funcao);
    return *simbolo;
}

int versao_plvt(const char* biblioteca) {
    void* simbolo = nullptr;
    if (carregar(biblioteca, "VersaoPlvt", &simbolo) == nullptr) return 2;
    std::array<char, 9> versao{};
    if (reinterpret_cast<Versao>(simbolo)(versao.data()) != 1) return 1;
    std::printf("%s\n", std::string(versao.data(), versao.size()).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "versao-plvt") == 0) return versao_plvt(argv[2]);
    std::fputs("uso: sonda_instalada versao-plvt <libTesvarin.so>\n", stderr);
    return 2;
}
