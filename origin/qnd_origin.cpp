// qnd-origin: the origin setup library for installer scripts, which cannot
// call a library. It calls one export and returns its result as the exit
// status.
#include "origin/ostevira.hpp"
#include "platform/console.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kUsageError = 2;

// `name`: the name the program was started under (installed, quendaloft-origin).
void usage(std::FILE* out, const std::string& name) {
    std::fprintf(out, "usage: %s CadastrarOrigem\n       %s CheckQuendaloftActive 'TITLE&TITLE&...'\n",
                 name.c_str(), name.c_str());
    std::fputs(
        "CadastrarOrigem asks a bank, tax-office or self-service installation for its\n"
        "origin code and stores it in Qnd-lft.ini: exit status 1 when a code was stored,\n"
        "0 when none was (cancelled, an origin without a code, or no graphical desktop).\n"
        "CheckQuendaloftActive: exit status 1 when a window with one of the titles is\n"
        "open, else 0. Exit status 2: a usage error.\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-origin");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout, name);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "CadastrarOrigem") == 0) return CadastrarOrigem();
    if (argc == 3 && ::strcasecmp(argv[1], "CheckQuendaloftActive") == 0) return CheckQuendaloftActive(argv[2]);
    std::fprintf(stderr, "%s: %s\n", name.c_str(),
                 argc < 2 ? "no command given" : "unknown command or wrong number of arguments");
    usage(stderr, name);
    return kUsageError;
}
