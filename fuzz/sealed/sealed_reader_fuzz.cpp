// The sealed-file reader over arbitrary files: the trailer, validation and
// decompression, without a dialog, the stream coming in blocks or (for
// inputs of odd length) one byte at a time.
#include "packaging/sealed/engine.hpp"
#include "fuzz/fuzz_files.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kFolder = qnd::fuzz::scratch_base("sealed");
    static const std::string kInput = kFolder + ".SEL";
    static const std::string kOutput = kFolder + ".OUT";
    if (!qnd::fuzz::write_input(kInput, data, size)) return 0;

    char header[qnd::sealed::kRecordBuffer];
    qnd::sealed::read_header(kInput.c_str(), header);
    qnd::sealed::Engine& e = qnd::sealed::engine();
    qnd::sealed::NoProgress none;
    e.source = kInput;
    e.destination = kOutput;
    e.delivery = size % 2 == 0 ? qnd::sealed::Delivery::Blocks : qnd::sealed::Delivery::Bytes;
    e.cancel = qnd::sealed::kRunning;
    qnd::sealed::run(qnd::sealed::Operation::Validate, none);
    e.cancel = qnd::sealed::kRunning;
    qnd::sealed::run(qnd::sealed::Operation::Decompress, none);
    std::remove(kOutput.c_str());
    std::remove(kInput.c_str());
    return 0;
}
