#include "updater/tarheader.h"

#include <array>

#include "common/ascii.h"
#include "common/error.h"
#include "common/types.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using namespace std::string_view_literals;

struct Field {
  std::size_t offset;
  std::size_t width;
};

constexpr Field kName{0, 100};
constexpr Field kSize{124, 12};
constexpr Field kMagic{257, 6};
constexpr Field kPrefix{345, 155};

// Nothing uses these, but they must be numbers: mode, owner, group, time and checksum; and, in a
// ustar header, the device.
constexpr std::array<Field, 5> kOtherNumbers{{{100, 8}, {108, 8}, {116, 8}, {136, 12}, {148, 8}}};
constexpr std::array<Field, 2> kUstarNumbers{{{329, 8}, {337, 8}}};

constexpr auto kUstarMagic = "ustar\0"sv;
constexpr auto kOldStyleMagic = "\0\0\0\0\0\0"sv;

std::string_view GetText(std::string_view block, Field field) {
  return Ascii::UpToNul(block.substr(field.offset, field.width));
}

// Blanks and zeros may lead in any order; a later blank ends the number.
template <class Number>
Number GetOctalNumber(std::string_view block, Field field) {
  Number value = 0;
  for (const char c : GetText(block, field)) {
    if (c >= '0' && c <= '7') {
      value = value * 8 + (c - '0');
    } else if (c != ' ') {
      Raise(VORN_E_UNEXPECTED);
    } else if (value != 0) {
      break;
    }
  }
  return value;
}

}  // namespace

TarHeader::TarHeader(std::string_view block) {
  const std::string_view magic = block.substr(kMagic.offset, kMagic.width);
  if (magic != kUstarMagic && magic != kOldStyleMagic) Raise(VORN_E_UNSUPPORTED_FORMAT);
  for (const Field field : kOtherNumbers) GetOctalNumber<DWORD>(block, field);
  if (magic == kUstarMagic) {
    for (const Field field : kUstarNumbers) GetOctalNumber<DWORD>(block, field);
  }

  m_size = GetOctalNumber<std::uint64_t>(block, kSize);
  m_name = GetText(block, kPrefix);
  if (!m_name.empty()) m_name += '/';
  m_name += GetText(block, kName);
}

}  // namespace ZazeDovo::Engine::Updater
