#include "support/packagebuilder.h"

#include <zlib.h>

#include <iomanip>
#include <numeric>
#include <sstream>

#include "common/bytes.h"
#include "common/sha1.h"
#include "diff/bindiff.h"

namespace ZazeDovo::Engine {
namespace {

// A Lua literal for any bytes.
std::string Quote(std::string_view text) {
  std::string literal = "'";
  for (const BYTE byte : text) literal += '\\' + std::to_string(byte);
  return literal + "'";
}

void PutOctal(std::string& block, std::size_t offset, int digits, std::size_t value) {
  std::ostringstream text;
  text << std::oct << std::setfill('0') << std::setw(digits) << value << '\0';
  block.replace(offset, digits + 1, text.str());
}

std::string Pack(std::string_view descriptor, std::string_view members) {
  return Gzip(TarMember("inventory", descriptor).append(members) + kTarEnd);
}

}  // namespace

std::string TarMember(std::string_view name, std::string_view payload) {
  std::string member(512, '\0');
  name.copy(member.data(), 100);
  PutOctal(member, 100, 7, 0644);
  PutOctal(member, 124, 11, payload.size());
  member.replace(148, 9, "        0");
  member.replace(257, 8,
                 "ustar\0"
                 "00",
                 8);
  PutOctal(member, 148, 6, std::accumulate(AsBytes(member), AsBytes(member) + member.size(), 0));
  member += payload;
  member.resize((member.size() + 511) / 512 * 512);
  return member;
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = const_cast<BYTE*>(AsBytes(bytes));
  stream.avail_in = bytes.size();
  stream.next_out = AsWritableBytes(packed);
  stream.avail_out = packed.size();
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

std::string PackageBuilder::Delete(std::string_view component) {
  return Pack("component = " + Quote(component) + " action = 'delete'", "");
}

PackageBuilder::PackageBuilder(std::string_view component, std::int32_t version)
    : m_descriptor("component = " + Quote(component) +
                   " action = 'update' version = " + std::to_string(version) + " files = {\n") {}

PackageBuilder& PackageBuilder::Manifest(const std::vector<ListedFile>& files) {
  std::string manifest;
  for (const auto& file : files) {
    manifest += "File{type = " + Quote(file.type) + ", path = " + Quote(file.path) +
                (file.hide ? ", hide = true}\n" : "}\n");
  }
  return Full("manifest", manifest);
}

PackageBuilder& PackageBuilder::Full(std::string_view path, std::string_view content) {
  return Carry(path, content, "full", Sha1(content).GetHex());
}

PackageBuilder& PackageBuilder::Diff(std::string_view path, std::string_view oldContent,
                                     std::string_view newContent) {
  return Carry(std::string(path) + ".diff", Diff::BinDiff::Create(oldContent, newContent), "gdiff",
               Sha1(newContent).GetHex());
}

PackageBuilder& PackageBuilder::Carry(std::string_view member, std::string_view payload,
                                      std::string_view update, std::string_view checksum) {
  m_descriptor += "{file = " + Quote(member) + ", update = " + Quote(update) +
                  ", checksum = " + Quote(checksum) + "},\n";
  m_members += TarMember(member, payload);
  return *this;
}

std::string PackageBuilder::Build() const { return Pack(m_descriptor + "}", m_members); }

}  // namespace ZazeDovo::Engine
