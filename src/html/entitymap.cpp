/*
 * Builds the table that turns the text between "&" and ";" into the bytes it stands for. Three
 * lists of names are merged into one map, where a later list overwrites an earlier one, and the
 * last list is also entered under its decimal and hexadecimal numbers. The map is built once and
 * shared by its readers.
 */
#include "html/entitymap.h"

#include <utility>

#include "common/ascii.h"
#include "common/neverdestroyed.h"
#include "common/numeric.h"
#include "common/unicodetransform.h"

namespace ZazeDovo::Engine::Html {
namespace {

// "nbsp" and "shy" replace their entries in kLatin1Names. Rules expect the brace.
constexpr std::pair<const char*, char> kAsciiEntities[] = {
    {"quot", '"'},  {"amp", '&'},  {"lt", '<'},  {"gt", '>'},
    {"apos", '\''}, {"nbsp", ' '}, {"shy", '{'},
};

// These give UTF-8, under their name and under their number.
constexpr std::pair<const char*, DWORD> kSpecialEntities[] = {
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},
    {"Yuml", 0x178},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},    {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
};

// These give one byte, not UTF-8: kFirstLatin1 and so on up to 0xFF.
constexpr int kFirstLatin1 = 0xA0;
// The position gives the byte: "copy" has index 9 and so stands for 0xA9. The assertion below
// catches a missing or extra name but not two that changed places.
constexpr const char* kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
static_assert(kFirstLatin1 + std::size(kLatin1Names) == 0x100);

EntityMap BuildEntityMap() {
  EntityMap map;
  int code = kFirstLatin1;
  for (const char* name : kLatin1Names) map[name] = static_cast<char>(code++);
  // Has to follow the Latin-1 loop, or "nbsp" would give the byte 0xA0 instead of a space.
  for (const auto& [name, character] : kAsciiEntities) map[name] = character;
  for (const auto& [name, codePoint] : kSpecialEntities) {
    // This reference is still read after the two insertions below, so EntityMap must be a
    // container whose insertions keep references valid.
    std::string& bytes = map[name];
    UnicodeTransform::CodepointToUTF8(codePoint, bytes);
    // ResolveEntity looks here before it reads a number as a byte. Without this key "#338" would
    // give the low byte of 0x152, the letter R, and "#8364" has too many digits to be read at all.
    map["#" + std::to_string(codePoint)] = bytes;
    // Only the digits are put into upper case; the "x" stays small, as ResolveEntity expects it.
    map["#x" + Ascii::ToUpper(FormatHex(codePoint))] = bytes;
  }
  return map;
}

}  // namespace

const EntityMap& GetEntityMap() {
  // Built on the first call, so an initializer elsewhere that runs before mapAtLoad still gets a
  // complete map.
  static const NeverDestroyed<EntityMap> map(BuildEntityMap());
  return *map;
}

namespace {

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const EntityMap& mapAtLoad = GetEntityMap();

}  // namespace

}  // namespace ZazeDovo::Engine::Html
