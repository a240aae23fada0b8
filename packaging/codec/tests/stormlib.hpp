#pragma once
// StormLib's raw implode/explode (its public header does not declare them),
// used as the outside judge of our streams, wrapped over byte vectors.
#include <cstdint>
#include <memory>
#include <vector>

namespace qnd::codec {
struct WorkArea;
}

namespace qnd::codec::testing {

using Bytes = std::vector<unsigned char>;

Bytes storm_implode(const Bytes& input, unsigned mode, unsigned dictionary_size);
// Returns StormLib's result code; `output` gets what it decoded.
unsigned storm_explode(const Bytes& stream, Bytes& output);

// The same over our codec. `chunk` limits what each read delivers. Explode
// runs the processor's best code, or the code of processors without BMI2.
enum class ExplodeCode { Best, WithoutBmi2 };
Bytes our_implode(const Bytes& input, unsigned mode, unsigned dictionary_size, unsigned chunk = 1u << 30);
unsigned our_explode(const Bytes& stream, Bytes& output, unsigned chunk = 1u << 30,
                     ExplodeCode code = ExplodeCode::Best);

// Both codecs as a caller that packs many files uses them, for the
// benchmarks: each keeps one work area across calls and writes into the
// caller's buffer, which keeps its room from one call to the next.
class CodecsReused {
public:
    CodecsReused();
    ~CodecsReused();
    CodecsReused(const CodecsReused&) = delete;
    CodecsReused& operator=(const CodecsReused&) = delete;

    void our_implode(const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size);
    void storm_implode(const Bytes& input, Bytes& output, unsigned mode, unsigned dictionary_size);
    unsigned our_explode(const Bytes& stream, Bytes& output);
    unsigned storm_explode(const Bytes& stream, Bytes& output);

private:
    std::unique_ptr<WorkArea> ours_;
    std::unique_ptr<char[]> storm_;
};

}  // namespace qnd::codec::testing
