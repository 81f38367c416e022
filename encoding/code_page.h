// Code pages by name: the iconv names both programs use, the language-driver
// byte that a table header holds at offset 29, and the .cpg file that GIS
// tools keep beside a table to name its code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

// The iconv name for a code page as a user or a .cpg file writes it, blanks
// trimmed and letters upper-cased: "cp1252", "1252", "ANSI 1252",
// "windows-1252" -> "CP1252"; "utf8", "65001" -> "UTF-8"; "8859-1", "88591",
// "iso8859_1", "28591" -> "ISO-8859-1"; "ibm850" -> "CP850"; "IBM037",
// "cp037" -> "CP037" (a leading zero stays, as iconv writes it); a name
// that iconv knows while it knows no "CP" and the number stays as it is
// (IBM943). Any other name comes back upper-cased, for iconv to accept or
// refuse.
std::string CanonicalName(std::string_view name);

// The DOS or Windows code page number of a canonical name (CP1252 -> 1252,
// MACINTOSH -> 10000), 0 for a name without one (UTF-8, ISO-8859-1, ...).
int CodePageNumber(std::string_view canonical);

// Header byte 29 for a canonical name; 0, the byte of a table without a mark,
// for a code page the table of language drivers does not list (UTF-8 and the
// ISO-8859 sets among them: they are named by the .cpg file alone).
std::uint8_t LanguageDriverOf(std::string_view canonical);

// The canonical name that header byte 29 stands for; empty for 0 and for a
// byte the table does not list.
std::string CodePageOfLanguageDriver(std::uint8_t mark);

// The .cpg file beside a table file: its extension replaced by ".cpg", or
// ".CPG" when the last path component holds no lower-case letter, by the
// rule of tablelib::WithExtension (sales.dbf -> sales.cpg, DATA/SALES.DBF ->
// DATA/SALES.CPG).
std::string CpgFileName(std::string_view table_file);

// The name a .cpg file holds for a canonical name, as GIS tools read it:
// "UTF-8", the number alone for a DOS or Windows code page ("1252", "850"),
// "88591" for ISO-8859-1, else the canonical name.
std::string CpgText(std::string_view canonical);

// The canonical name in a .cpg file's first line; nullopt when the file is
// missing, unreadable or names nothing.
std::optional<std::string> ReadCpgFile(const std::string& path);

// Writes CpgText(canonical), without a line end, as GIS tools write it, into
// path, a new file of the run's own (the .cpg file's staged temporary; a
// link is not followed). On failure error says why.
bool WriteCpgFile(const std::string& path, std::string_view canonical, std::string& error);

// Where DUMPTAB's --encoding auto found the table's code page.
enum class Origin { CpgFile, LanguageDriver, None };

struct AutoChoice {
  std::string name;  // canonical; empty with Origin::None
  Origin origin = Origin::None;
};

// The .cpg file's name first, then the language-driver byte: a .cpg is the
// later and explicit statement (GIS tools write one and often leave byte 29
// at 0 or at "current ANSI"), it alone can say UTF-8, and GIS readers take it
// before the byte too. Origin::None when neither names a code page: the
// bytes then pass through unchanged.
AutoChoice ChooseAuto(const std::optional<std::string>& cpg_name, std::uint8_t mark);

// ChooseAuto with the .cpg file beside table_file.
AutoChoice ChooseAutoFor(std::string_view table_file, std::uint8_t mark);

}  // namespace encoding
