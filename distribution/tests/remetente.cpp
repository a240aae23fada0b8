// remetente: sends one file through the transmission library given by its
// path, as a declaration program would, and prints the result code and the
// receipt. For the install test: it loads the installed library and nothing
// of the build, so the library must find its siblings from where it lies.
//
//   remetente <path of libKorvane32.so> <file>
#include <dlfcn.h>

#include <array>
#include <cstdio>

namespace {

using Envio = int (*)(void* owner, const char* remetente, const char* ni_contribuinte, const char* caminho,
                      int tipo_declaracao, const char* origem, int argumento7, int servidor_fixo,
                      const char* identificacao, char* recibo, char* mensagem, char* erro);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("uso: remetente <libKorvane32.so> <arquivo>\n", stderr);
        return 2;
    }
    // Never closed: the library's Qt application lives until the process ends.
    void* biblioteca = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (biblioteca == nullptr) {
        std::fprintf(stderr, "remetente: %s\n", dlerror());
        return 2;
    }
    const auto enviar = reinterpret_cast<Envio>(dlsym(biblioteca, "KVDeclaracao2ZOL"));
    if (enviar == nullptr) {
        std::fputs("remetente: KVDeclaracao2ZOL not exported\n", stderr);
        return 2;
    }
    std::array<char, 2048> recibo{};
    std::array<char, 2048> mensagem{};
    std::array<char, 16> erro{};
    const int codigo = enviar(nullptr, "8849VL", "12345678000190", argv[2], 1730, "A", 0, 0,
                              "0123456789:0:0000000000:A:  :2026:0:4", recibo.data(), mensagem.data(), erro.data());
    std::printf("%d\n%s\n", codigo, recibo.data());
    return codigo == 3000 ? 0 : 1;
}
