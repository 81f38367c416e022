#include "definition/columns.h"

#include <charconv>

#include "fields/text.h"

namespace definition {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return !a.empty() && fields::UpperCase(a) == fields::UpperCase(b);
}

// The first columns' names, to say what the words could have named.
std::string Listed(std::span<const std::string> names) {
  constexpr std::size_t Shown = 8;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < Shown; ++i) {
    if (i > 0) text += ", ";
    text += names[i].empty() ? std::to_string(i + 1) : names[i];
  }
  if (names.size() > Shown) text += ", ...";
  return text;
}

}  // namespace

ColumnPick PickColumns(std::string_view list, std::span<const std::string> names,
                       std::span<const std::string> header_texts) {
  ColumnPick pick;
  pick.stored.assign(names.size(), false);
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string_view::npos) end = list.size();
    const std::string word = fields::TrimBlanks(list.substr(begin, end - begin));
    begin = end + 1;
    if (word.empty()) continue;
    std::size_t number = 0;
    const auto [rest, fault] = std::from_chars(word.data(), word.data() + word.size(), number);
    bool found = false;
    if (fault == std::errc() && rest == word.data() + word.size()) {
      found = number >= 1 && number <= names.size();
      if (found) pick.stored[number - 1] = true;
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const bool header = i < header_texts.size() && SameName(header_texts[i], word);
        if (SameName(names[i], word) || header) {
          pick.stored[i] = true;
          found = true;
        }
      }
    }
    if (!found) {
      pick.error = "--columns: no column is named or numbered " + word + " (the columns are 1 to " +
                   std::to_string(names.size()) + ": " + Listed(names) + ").";
      return pick;
    }
  }
  return pick;
}

}  // namespace definition
