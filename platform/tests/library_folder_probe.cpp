// Started by a relative name from the paths tests: moves to "/" and tells
// whether the library folder is still the one beside the program.
//   library_folder_probe   exit 0 when it is, 1 when not
#include "platform/paths.hpp"

#include <unistd.h>

int main() {
    const auto expected = qnd::paths::program_dir();
    if (::chdir("/") != 0) return 2;
    return qnd::paths::library_dir() == expected ? 0 : 1;
}
