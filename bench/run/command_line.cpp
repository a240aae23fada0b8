/*
 * Parses a benchmark's argv into operands, answering `--help` and refusing any command line it
 * does not take. The constructor builds the usage text before it reads any argument, since both
 * `--help` and `refuse` print that text. `number` later reads the stored operands as bounded
 * decimal numbers.
 */
#include "bench/run/command_line.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/console.hpp"

namespace qnd::bench {

CommandLine::CommandLine(int argc, char** argv, std::string_view name, std::string_view operands,
                         std::string_view about, std::size_t most_operands)
    : program_(console::program_name(argc > 0 ? argv[0] : nullptr, name)) {
    usage_ = "usage: " + program_ + (operands.empty() ? "" : " ") + std::string(operands) + "\n       " +
             program_ + " --help\n\n" + std::string(about) +
             "\n\nExit status: 0 when the run was made and both sides of every row agreed, 1 when a\n"
             "result differed or the run could not be made, 2 for a command line it does not take.\n";
    // After `--` every word is an operand, even `--help` or one starting with '-'.
    bool options_end = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view word = argv[k];
        if (!options_end && word == "--help") {
            std::fputs(usage_.c_str(), stdout);
            std::fflush(stdout);
            std::exit(0);
        }
        if (!options_end && word == "--") {
            options_end = true;
            continue;
        }
        // A lone "-" is kept as an operand, while any longer word starting with '-' is refused.
        if (!options_end && word.size() > 1 && word[0] == '-') refuse("unknown option " + std::string(word));
        operands_.emplace_back(word);
    }
    if (operands_.size() > most_operands) refuse("too many operands");
}

std::uint64_t CommandLine::number(std::size_t k, std::uint64_t absent, std::uint64_t least,
                                  std::uint64_t most) const {
    if (k >= operands_.size()) return absent;
    const std::string& text = operands_[k];
    std::uint64_t value = 0;
    // Empty text never fits, so "" is refused even when `least` is 0.
    bool fits = !text.empty();
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Above `most` (or not a digit) ends the reading before it can overflow.
        if (c < '0' || c > '9' || digit > most || value > (most - digit) / 10) {
            fits = false;
            break;
        }
        // The check above keeps value*10+digit within `most`: with most 1048576, "1048577" stops
        // at its last digit, since 104857 > (1048576-7)/10 = 104856.
        value = value * 10 + digit;
    }
    if (!fits || value < least || value > most) {
        refuse("'" + text + "' is not a whole number from " + std::to_string(least) + " to " + std::to_string(most));
    }
    return value;
}

void CommandLine::refuse(const std::string& why) const {
    // The usage already ends in a newline, so none follows it.
    std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), why.c_str(), usage_.c_str());
    std::exit(2);
}

}  // namespace qnd::bench
