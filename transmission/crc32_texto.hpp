#pragma once
// CCRC32: the CRC-32 that frames carry as ten digits, with its last text.
#include <array>
#include <cstdint>

namespace kv {

class CCRC32 {
public:
    // Length 0 empties the text and answers 0, running untouched. Otherwise
    // continues *running when given (a chain starts at 0) and writes the new
    // value back; the text becomes the result's ten digits.
    std::uint32_t CalcularCrc32(const void* data, std::uint32_t length, std::uint32_t* running);
    const char* texto() const { return texto_.data(); }

private:
    std::array<char, 11> texto_{};
};

}  // namespace kv
