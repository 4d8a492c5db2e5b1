#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

// Reads the POSIX extended regular expressions of libmagic's rules for what every match of
// one must hold, so that data without it can be ruled out before the expression runs. Each
// answer errs one way only: what it cannot follow it leaves out (fewer required characters,
// a shorter match, a shorter line start), never asks for more than a match holds.
class MagicRegexReader
{
public:
    MagicRegexReader() = delete;

    // A set of strings, one of which every match contains in a row; empty when nothing is
    // sure. Groups are followed; bracket expressions, classes and repeats end a run of
    // characters.
    [[nodiscard]] static std::vector<std::string> requiredCharacters(const std::string& expression);
    // The fewest bytes a match takes (the expression read in the C locale); 0 when not sure.
    [[nodiscard]] static size_t shortestMatch(const std::string& expression);
    // What every match of an expression that opens with "^" (and has no alternatives)
    // starts with, at the start of the text or of a line: a set of ASCII characters for each
    // of its first characters, up to one this does not follow or that may stand for a byte
    // past ASCII (which text rules read in a text the filter sees the ASCII of only).
    [[nodiscard]] static std::vector<std::bitset<256>> lineStart(const std::string& expression, bool ignoreCase);
};
