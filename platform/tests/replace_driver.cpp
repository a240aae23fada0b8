// Replaces a file through the platform's one replace, for the fault tests:
//   replace_driver <target> <content>   exit 0 when replaced, 1 when not
#include "platform/atomic_file.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return qnd::replace_file(argv[1], argv[2], qnd::NewFileMode::Private).replaced() ? 0 : 1;
}
