// Writes one key of a profile file, for the fault tests:
//   profile_driver <file> <section> <key> <value>   exit 0 when written, 1 when not
#include "platform/profile.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    return qnd::profile::write_string(argv[1], argv[2], argv[3], argv[4]) ? 0 : 1;
}
