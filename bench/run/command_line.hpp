#pragma once
// A benchmark's command line. `--help` prints the usage on standard output
// and ends the program with status 0 before anything is set up or measured;
// an option the program does not take, an operand too many or one that is
// not what it should be print the reason and the usage on standard error and
// end it with status 2, as every program of the system answers.
//
//   int main(int argc, char** argv) {
//       const qnd::bench::CommandLine line(argc, argv, "crc_bench", "[MiB]",
//                                          "What it measures...", 1);
//       const std::uint64_t mib = line.number(0, 256, 1, 1 << 20);
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::bench {

class CommandLine {
public:
    // `name`: the program's name when argv[0] gives none; `operands`: their
    // synopsis ("[MiB]"); `about`: what the program measures and against
    // what, a few lines; `most_operands`: how many operands it takes.
    CommandLine(int argc, char** argv, std::string_view name, std::string_view operands, std::string_view about,
                std::size_t most_operands);

    [[nodiscard]] std::size_t operand_count() const { return operands_.size(); }

    // Operand `k` as a whole number within [least, most], or `absent` when
    // there is no operand `k`; anything else ends the program with status 2.
    [[nodiscard]] std::uint64_t number(std::size_t k, std::uint64_t absent, std::uint64_t least,
                                       std::uint64_t most) const;

    // Ends the program with status 2: `why`, then the usage, on standard error.
    [[noreturn]] void refuse(const std::string& why) const;

    [[nodiscard]] const std::string& usage() const { return usage_; }

private:
    std::string program_;
    std::string usage_;
    std::vector<std::string> operands_;
};

}  // namespace qnd::bench
