// A byte callback that does nothing, in a shared library of its own as the
// readers' callback is: how far apart caller and callee lie in memory
// changes what an indirect call costs on some processors.
extern "C" __attribute__((visibility("default"))) void qnd_bench_empty_byte(int) {}
