#include "platform/tablelib/names.h"

namespace tablelib {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TableFileName(std::string_view name) {
  if (name.empty() || name.find('\0') != name.npos) return "";
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == name.npos ? name : name.substr(slash + 1);
  if (last.empty()) return "";
  std::string path(name);
  if (last.find('.') != last.npos) return path;
  bool lower = false;
  for (char c : last) lower = lower || IsLower(c);
  path += lower ? ".dbf" : ".DBF";
  return path;
}

std::string NormalisedFieldName(std::string_view name) {
  std::string result;
  for (char c : name) {
    if (c == ' ') continue;
    result += IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return result;
}

std::string TrimmedFieldName(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && (name[begin] == ' ' || name[begin] == '\0')) ++begin;
  while (end > begin && (name[end - 1] == ' ' || name[end - 1] == '\0')) --end;
  std::string result;
  for (char c : name.substr(begin, end - begin))
    result += IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  return result;
}

bool IsValidFieldName(std::string_view name) {
  if (name.empty() || name.size() > 10 || !IsUpper(name[0])) return false;
  for (char c : name)
    if (!IsUpper(c) && !IsDigit(c) && c != '_') return false;
  return true;
}

}  // namespace tablelib
