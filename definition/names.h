// Field names as a definition file hands them to LOADTAB, which takes
// 1 to 10 characters of A-Z, 0-9 and "_", beginning with a letter, each name
// once (letters compared without case).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace definition {

// A valid name from any text: letters upper-cased, every other character (a
// blank, a sign, a character beyond ASCII) becomes "_", runs of "_" become
// one and are dropped at both ends; a name beginning with a digit gets an
// "F" before it; a name left empty is F and the column number (0-based).
std::string ValidName(std::string_view text, std::size_t column);

// name when taken does not hold it, else name with "_2", "_3", ... in place
// of its last characters (CITY -> CITY_2), underscores before the suffix
// dropped.
std::string UniqueName(const std::string& name, const std::unordered_set<std::string>& taken);

}  // namespace definition
