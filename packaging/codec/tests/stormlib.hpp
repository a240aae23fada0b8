#pragma once
// StormLib's raw implode/explode (its public header does not declare them),
// used as the outside judge of our streams, wrapped over byte vectors.
#include <cstdint>
#include <vector>

namespace qnd::codec::testing {

using Bytes = std::vector<unsigned char>;

Bytes storm_implode(const Bytes& input, unsigned mode, unsigned dictionary_size);
// Returns StormLib's result code; `output` gets what it decoded.
unsigned storm_explode(const Bytes& stream, Bytes& output);

// The same over our codec. `chunk` limits what each read delivers.
Bytes our_implode(const Bytes& input, unsigned mode, unsigned dictionary_size, unsigned chunk = 1u << 30);
unsigned our_explode(const Bytes& stream, Bytes& output, unsigned chunk = 1u << 30);

}  // namespace qnd::codec::testing
