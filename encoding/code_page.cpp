#include "encoding/code_page.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <utility>

#include "platform/staging/file_calls.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/names.h"

namespace encoding {

namespace {

struct Mark {
  std::uint8_t byte;
  int code_page;
};

// Header byte 29 and the code page it names, from two published tables.
// A code page listed in both is written with its FoxPro mark.
//
// The code page marks of the Visual FoxPro documentation ("Code Pages
// Supported by Visual FoxPro"; also Microsoft Knowledge Base article Q129631,
// "Understanding Code Pages in Visual FoxPro").
constexpr Mark FoxProMarks[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252},  {0x04, 10000}, {0x64, 852},   {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x68, 895},   {0x69, 620},   {0x6A, 737},   {0x6B, 857},
    {0x6C, 863},  {0x78, 950},  {0x79, 949},   {0x7A, 936},   {0x7B, 932},   {0x7C, 874},
    {0x7D, 1255}, {0x7E, 1256}, {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},
    {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},
};

// The dBASE language driver IDs that ESRI documents for the .dbf file of a
// shapefile; 0x57, "current ANSI code page", is read as Windows Latin 1.
constexpr Mark DbaseMarks[] = {
    {0x08, 865},  {0x09, 437},  {0x0A, 850}, {0x0B, 437}, {0x0D, 437}, {0x0E, 850},  {0x0F, 437},
    {0x10, 850},  {0x11, 437},  {0x12, 850}, {0x13, 932}, {0x14, 850}, {0x15, 437},  {0x16, 850},
    {0x17, 865},  {0x18, 437},  {0x19, 437}, {0x1A, 850}, {0x1B, 437}, {0x1C, 863},  {0x1D, 850},
    {0x1F, 852},  {0x22, 852},  {0x23, 852}, {0x24, 860}, {0x25, 850}, {0x26, 866},  {0x37, 850},
    {0x40, 852},  {0x4D, 936},  {0x4E, 949}, {0x4F, 950}, {0x50, 874}, {0x57, 1252}, {0x58, 1252},
    {0x59, 1252}, {0xCC, 1257},
};

constexpr std::array<std::span<const Mark>, 2> MarkTables = {FoxProMarks, DbaseMarks};

// Code pages whose iconv name is not "CP" and the number.
constexpr std::array<std::pair<int, std::string_view>, 3> MacNames = {
    {{10000, "MACINTOSH"}, {10007, "MAC-CYRILLIC"}, {10029, "MAC-CENTRALEUROPE"}}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits of at most five places as a number.
int Number(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

std::string Upper(std::string_view text) {
  std::string upper;
  for (char c : text) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// The digits after a prefix, or empty when the rest is not all digits.
std::string_view DigitsAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return {};
  std::string_view rest = text.substr(prefix.size());
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '_' || rest[0] == ' ')) rest.remove_prefix(1);
  return AllDigits(rest) ? rest : std::string_view{};
}

std::string NameOfNumber(int number) {
  for (const auto& [code_page, name] : MacNames)
    if (code_page == number) return std::string(name);
  return "CP" + std::to_string(number);
}

// Whether iconv converts from the code page of this name.
bool IconvKnows(const std::string& name) {
  const iconv_t handle = iconv_open("UTF-8", name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(handle);
  return true;
}

// iconv names the EBCDIC pages with their leading zero (CP037, CP038): such
// digits are kept as written, any other number is named by its value.
std::string NameOfDigits(std::string_view digits) {
  if (digits.size() > 1 && digits[0] == '0') return "CP" + std::string(digits);
  return NameOfNumber(Number(digits));
}

}  // namespace

std::string CanonicalName(std::string_view name) {
  std::string upper = Upper(Trim(name));
  if (upper == "UTF8" || upper == "UTF-8" || upper == "65001") return "UTF-8";
  std::string_view text = upper;
  for (std::string_view prefix : {"ISO-8859", "ISO_8859", "ISO8859", "8859"}) {
    std::string_view part = DigitsAfter(text, prefix);
    if (!part.empty()) return "ISO-8859-" + std::string(part);
  }
  if (AllDigits(text) && text.size() == 5 && text.starts_with("2859"))
    return "ISO-8859-" + std::string(text.substr(4));
  if (AllDigits(text) && text.size() <= 5) return NameOfDigits(text);
  for (std::string_view prefix : {"CP", "WINDOWS", "IBM", "ANSI", "OEM"}) {
    std::string_view part = DigitsAfter(text, prefix);
    if (part.empty() || part.size() > 5) continue;
    // A few pages iconv knows only by their IBM name (IBM943, IBM277).
    std::string named = NameOfDigits(part);
    return IconvKnows(named) || !IconvKnows(upper) ? named : upper;
  }
  for (const auto& [code_page, mac] : MacNames)
    if (upper == mac) return upper;
  return upper;
}

int CodePageNumber(std::string_view canonical) {
  for (const auto& [code_page, name] : MacNames)
    if (canonical == name) return code_page;
  std::string_view part = DigitsAfter(canonical, "CP");
  return part.empty() || part.size() > 5 ? 0 : Number(part);
}

std::uint8_t LanguageDriverOf(std::string_view canonical) {
  int number = CodePageNumber(canonical);
  for (std::span<const Mark> table : MarkTables)
    for (const Mark& mark : table)
      if (mark.code_page == number) return mark.byte;
  return 0;
}

std::string CodePageOfLanguageDriver(std::uint8_t byte) {
  for (std::span<const Mark> table : MarkTables)
    for (const Mark& mark : table)
      if (mark.byte == byte) return NameOfNumber(mark.code_page);
  return {};
}

std::string CpgFileName(std::string_view table_file) {
  return tablelib::WithExtension(table_file, "cpg");
}

std::string CpgText(std::string_view canonical) {
  if (canonical == "UTF-8") return "UTF-8";
  if (canonical == "ISO-8859-1") return "88591";
  std::string_view digits = DigitsAfter(canonical, "CP");
  if (!digits.empty()) return std::string(digits);
  return std::string(canonical);
}

std::optional<std::string> ReadCpgFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Only the first line counts, and a code page name is short.
  char buffer[256];
  file.read(buffer, sizeof buffer);
  std::string_view text(buffer, static_cast<std::size_t>(file.gcount()));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = Trim(text.substr(0, text.find_first_of("\r\n")));
  if (text.empty()) return std::nullopt;
  return CanonicalName(text);
}

bool WriteCpgFile(const std::string& path, std::string_view canonical, std::string& error) {
  const std::string text = CpgText(canonical);
  // The path is the .cpg file's staged temporary: written in place.
  staging::FileCalls& calls = staging::Calls();
  const int fd = staging::OpenTemporary(path, O_WRONLY | O_CREAT);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  ssize_t written = 0;
  do {
    written = calls.write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  const int write_errno = written < 0                                   ? errno
                          : written < static_cast<ssize_t>(text.size()) ? ENOSPC
                                                                        : 0;
  const int close_errno = calls.close(fd) == 0 ? 0 : errno;
  if (write_errno == 0 && close_errno == 0) return true;
  error =
      "cannot write " + path + ": " + std::strerror(write_errno != 0 ? write_errno : close_errno);
  return false;
}

AutoChoice ChooseAuto(const std::optional<std::string>& cpg_name, std::uint8_t mark) {
  if (cpg_name && !cpg_name->empty()) return {*cpg_name, Origin::CpgFile};
  std::string name = CodePageOfLanguageDriver(mark);
  if (!name.empty()) return {name, Origin::LanguageDriver};
  return {};
}

AutoChoice ChooseAutoFor(std::string_view table_file, std::uint8_t mark) {
  return ChooseAuto(ReadCpgFile(CpgFileName(table_file)), mark);
}

}  // namespace encoding
