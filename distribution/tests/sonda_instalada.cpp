// sonda_instalada: calls an installed library given by its path, as an
// outside program would, for the install test: it loads the installed
// library and nothing of the build, so the library must find its siblings
// and its data from where it lies.
//
//   sonda_instalada enviar <libKorvane32.so> <file>
//       sends the file as a declaration; prints the result code and the receipt
//   sonda_instalada versao-plvt <libTesvarin.so>
//       prints the version of the PLVT99.DAT table the validators find
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Envio = int (*)(void* owner, const char* remetente, const char* ni_contribuinte, const char* caminho,
                      int tipo_declaracao, const char* origem, int argumento7, int servidor_fixo,
                      const char* identificacao, char* recibo, char* mensagem, char* erro);
using Versao = int (*)(char* out);

// Never closed: a library's Qt application lives until the process ends.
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

int enviar(const char* biblioteca, const char* arquivo) {
    void* simbolo = nullptr;
    if (carregar(biblioteca, "KVDeclaracao2ZOL", &simbolo) == nullptr) return 2;
    std::array<char, 2048> recibo{};
    std::array<char, 2048> mensagem{};
    std::array<char, 16> erro{};
    const int codigo = reinterpret_cast<Envio>(simbolo)(nullptr, "8849VL", "12345678000190", arquivo, 1730, "A", 0, 0,
                                                        "0123456789:0:0000000000:A:  :2026:0:4", recibo.data(),
                                                        mensagem.data(), erro.data());
    std::printf("%d\n%s\n", codigo, recibo.data());
    return codigo == 3000 ? 0 : 1;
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
    if (argc == 4 && std::strcmp(argv[1], "enviar") == 0) return enviar(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "versao-plvt") == 0) return versao_plvt(argv[2]);
    std::fputs("uso: sonda_instalada enviar <libKorvane32.so> <arquivo>\n"
               "     sonda_instalada versao-plvt <libTesvarin.so>\n",
               stderr);
    return 2;
}
