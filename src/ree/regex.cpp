/*
 * Makes patterns from text or from stored records, and writes such records. Both reading
 * constructors take the header first, then find the block, and hand it to AdoptBlock together with
 * whatever keeps its bytes alive. Copies of a Regex share one immutable PcreRegexImpl.
 */
#include "ree/regex.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "common/bytes.h"
#include "common/mappedfile.h"
#include "ree/pcreregeximpl.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

constexpr std::string_view kMagic = "REGEX";
// The magic takes 5 bytes, the empty-group flag 1, zero padding 2, the checksum 4 and the size 4,
// which makes 16. Serialize and ReadHeader must agree on this order.
constexpr std::size_t kHeaderSize = 16;

// What precedes the compiled block in a record.
struct RegexHdr {
  bool hasEmptyGroup;
  DWORD crc;
  DWORD size;
};

void RequireGood(const std::ios& stream) {
  if (!stream.good()) Raise(VORN_E_UNEXPECTED);
}

// Grows with what arrives, so a size that lies allocates nothing.
std::string ReadExactly(std::istream& stream, std::size_t size) {
  // A size of 100000 is read as 65536 and then 34464 bytes. A stream that ends early fails in its
  // last step, before more is allocated.
  constexpr std::size_t kStep = 65536;
  RequireGood(stream);
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t count = std::min(kStep, size - bytes.size());
    bytes.resize(bytes.size() + count);
    RequireGood(stream.read(&bytes[bytes.size() - count], static_cast<std::streamsize>(count)));
  }
  return bytes;
}

RegexHdr ReadHeader(std::istream& stream) {
  const std::string header = ReadExactly(stream, kHeaderSize);
  if (!header.starts_with(kMagic)) Raise(VORN_E_UNEXPECTED);
  return {header[kMagic.size()] != 0, ReadLittleEndian<DWORD>(header, 8),
          ReadLittleEndian<DWORD>(header, 12)};
}

std::shared_ptr<const PcreRegexImpl> AdoptBlock(const RegexHdr& header, std::string_view block,
                                                std::shared_ptr<const void> owner) {
  // Checked before PCRE gets to see the block. The checksum covers the block alone, not the
  // header.
  if (Crc32(block) != header.crc) Raise(VORN_E_UNEXPECTED);
  return std::make_shared<const PcreRegexImpl>(block, std::move(owner), header.hasEmptyGroup);
}

const Regex& Placeholder() {
  // The look-ahead forbids the very character that the dot then demands, so no subject can match.
  static const Regex& placeholder = Regex::Fixed("^(?!.).$");
  return placeholder;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const Regex& placeholderAtLoad = Placeholder();

}  // namespace

// Shares the placeholder's compiled form instead of compiling again.
Regex::Regex() : Regex(Placeholder()) {}

Regex::Regex(const char* pattern, const RegexOptions& options)
    : m_impl(std::make_shared<const PcreRegexImpl>(pattern, options)) {}

Regex::Regex(std::istream& stream) {
  const RegexHdr header = ReadHeader(stream);
  // The string is shared because the view passed on points into it; the same pointer serves as the
  // owner.
  const auto block = std::make_shared<const std::string>(ReadExactly(stream, header.size));
  m_impl = AdoptBlock(header, *block, block);
}

Regex::Regex(IMappedFileStream& stream) {
  const RegexHdr header = ReadHeader(stream);
  const auto start = static_cast<std::size_t>(stream.tellg());
  // Steps over the block, so that the next record can be read from the stream, as after the other
  // constructor.
  RequireGood(stream.seekg(header.size, std::ios::cur));
  m_impl = AdoptBlock(header, stream.GetBytes().substr(start, header.size), stream.GetFile());
}

std::shared_ptr<const Regex> Regex::Create(const std::string& pattern, const RegexOptions& options,
                                           bool rethrow) {
  try {
    return std::make_shared<const Regex>(pattern, options);
  } catch (...) {
    TraceCurrentException();
    if (rethrow) throw;
    return nullptr;
  }
}

const Regex& Regex::Fixed(const char* pattern, const RegexOptions& options) {
  // Each call makes a new object that is never freed, so a caller should keep the reference in a
  // static.
  return *new Regex(pattern, options);
}

bool Regex::operator==(const Regex& other) const {
  // The flag is compared too, as Split treats patterns differently by it.
  return m_impl->HasEmptyGroup() == other.m_impl->HasEmptyGroup() &&
         m_impl->GetBlock() == other.m_impl->GetBlock();
}

void Regex::Serialize(std::ostream& stream) const {
  const std::string_view block = m_impl->GetBlock();
  std::string header(kMagic);
  AppendLittleEndian<BYTE>(header, m_impl->HasEmptyGroup());
  // Fills bytes 6 and 7, so that the checksum starts at 8, where ReadHeader expects it.
  AppendLittleEndian<WORD>(header, 0);
  AppendLittleEndian(header, Crc32(block));
  AppendLittleEndian(header, static_cast<DWORD>(block.size()));
  RequireGood(stream);
  RequireGood(stream << header << block);
}

}  // namespace ZazeDovo::Engine::RegexEngine
