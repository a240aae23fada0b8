// The sealed-file reader over arbitrary files: the trailer, validation and
// decompression, without a dialog.
#include "packaging/sealed/engine.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Memory-backed when there is /dev/shm: the target spends its time on files.
    static const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                      "/qnd_fuzz_sealed_" + std::to_string(::getpid());
    static const std::string input = folder + ".SEL";
    static const std::string output = folder + ".OUT";
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    char header[qnd::sealed::kRecordBuffer];
    qnd::sealed::read_header(input.c_str(), header);
    qnd::sealed::Engine& e = qnd::sealed::engine();
    qnd::sealed::NoProgress none;
    e.source = input;
    e.destination = output;
    e.cancel = qnd::sealed::kRunning;
    qnd::sealed::run(qnd::sealed::Operation::Validate, none);
    e.cancel = qnd::sealed::kRunning;
    qnd::sealed::run(qnd::sealed::Operation::Decompress, none);
    std::remove(output.c_str());
    std::remove(input.c_str());
    return 0;
}
