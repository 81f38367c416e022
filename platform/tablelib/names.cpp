#include "platform/tablelib/names.h"

namespace tablelib {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::size_t ExtensionDot(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot != path.npos && (slash == path.npos || dot > slash) ? dot : path.npos;
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == path.npos ? 0 : slash + 1;
  bool lower = false;
  for (char c : path.substr(start)) lower = lower || IsLower(c);
  std::string name(path.substr(0, ExtensionDot(path)));
  name += '.';
  for (char c : extension) name += lower ? Lower(c) : Upper(c);
  return name;
}

std::string TableFileName(std::string_view name) {
  if (name.empty() || name.find('\0') != name.npos) return "";
  const std::size_t slash = name.rfind('/');
  if (slash == name.size() - 1) return "";
  if (ExtensionDot(name) != name.npos) return std::string(name);
  return WithExtension(name, "dbf");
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
