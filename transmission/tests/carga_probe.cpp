// Loads the transmission library and tells what loading it did:
//   carga_probe <library>   prints "<host-name lookups> <QX_MED32 loaded> <PYRKIT loaded>"
// The host-name calls are counted here: the program's own definitions come
// before the C library's for every library it loads.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
int g_lookups = 0;
}

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const addrinfo* hints, addrinfo** result) {
    ++g_lookups;
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto kReal = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return kReal(node, service, hints, result);
}

extern "C" __attribute__((visibility("default"))) int gethostname(char* name, size_t length) {
    ++g_lookups;
    using Real = int (*)(char*, size_t);
    static const auto kReal = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gethostname"));
    return kReal(name, length);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL) == nullptr) return 3;
    const std::string folder = std::string(argv[1]).substr(0, std::string(argv[1]).rfind('/') + 1);
    const bool qx = dlopen((folder + "libQX_MED32.so").c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    const bool pyrkit = dlopen((folder + "libPYRKIT.so").c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    std::printf("%d %d %d\n", g_lookups, qx ? 1 : 0, pyrkit ? 1 : 0);
    return 0;
}
