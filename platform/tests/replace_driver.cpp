// Replaces a file through the platform's one replace, for the fault tests:
//   replace_driver [--hand-over] <target> <content>
// exit 0 when replaced, 1 when not. With --hand-over the content is written
// by name into the folder the replacement lends, as the kit and the
// compression library write theirs.
#include <fstream>
#include <string_view>

#include "platform/atomic_file.hpp"

int main(int argc, char** argv) {
    const bool lent = argc == 4 && std::string_view(argv[1]) == "--hand-over";
    if (argc != 3 && !lent) return 2;
    const char* target = argv[lent ? 2 : 1];
    const char* content = argv[lent ? 3 : 2];
    if (!lent) return qnd::replace_file(target, content, qnd::NewFileMode::Private).replaced() ? 0 : 1;
    qnd::AtomicFile out(target, qnd::NewFileMode::Private);
    if (!out.open()) return 1;
    const auto there = out.hand_over();
    if (there.empty()) return 1;
    if (!(std::ofstream(there, std::ios::binary) << content)) return 1;
    return out.commit() ? 0 : 1;
}
