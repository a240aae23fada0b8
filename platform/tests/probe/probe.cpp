// A library for the loader tests only: two functions, one of them also under
// an ordinal, and an ordinal naming a function that is not there.
#include "platform/export.hpp"
#include "platform/loader.hpp"

QND_EXPORT int QndProbeAnswer() { return 42; }
QND_EXPORT int QndProbeTwice(int x) { return 2 * x; }

QND_ORDINAL_TABLE(
    {7, "QndProbeAnswer"},
    {8, "QndProbeTwice"},
    {9, "QndProbeNotExported"},
    {0, nullptr}
)
