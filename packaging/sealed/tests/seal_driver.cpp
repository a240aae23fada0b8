// Records a small declaration over a sealed file, for the fault tests:
//   seal_driver <target>   exit 0 when recorded, 1 when any step failed
#include "packaging/sealed/tests/sealed_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return qnd::sealed::testing::seal(argv[1], qnd::sealed::testing::declaration(40, 7)) == 0 ? 0 : 1;
}
