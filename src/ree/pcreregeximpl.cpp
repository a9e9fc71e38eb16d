#include "ree/pcreregeximpl.h"

#include <pcre.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/ascii.h"
#include "common/bytes.h"
#include "common/numeric.h"
#include "common/threadstack.h"
#include "ree/largestack.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

// PCRE recurses, with up to 500 bytes of stack for each level and two levels for each repeat of a
// group. A search goes as deep on the caller's stack as the room left there allows, or where that
// is little or unknown, on the thread's spare stack; deeper ones start over on a large stack. So
// the outcome is the same on every stack and in both widths. What stays free is for PCRE's own
// frame and for what follows a search: the switch to the other stack, or a raise.
constexpr std::size_t kStackPerLevel = 512;
constexpr std::size_t kStackKeptFree = std::size_t{16} << 10;
constexpr unsigned long kMostDepthOnCallersStack = 100;
constexpr unsigned long kDepthOnSpareStack = (kSpareStackSize - kStackKeptFree) / kStackPerLevel;
constexpr unsigned long kDepthOnLargeStack = 120'000;

// 0 where little room is left, or where the room is unknown, as on a stack that the host made.
unsigned long DepthOnCallersStack() {
  const std::optional<std::size_t> left = StackLeft();
  if (!left || *left <= kStackKeptFree) return 0;
  return std::min<unsigned long>(kMostDepthOnCallersStack,
                                 (*left - kStackKeptFree) / kStackPerLevel);
}

// The errors that have a result code of their own.
constexpr int kLastCompileError = 52;
constexpr int kLastMatchError = PCRE_ERROR_BADNEWLINE;

constexpr std::pair<RegexOptions::Bit, int> kPcreOptions[] = {
    {RegexOptions::NoCase, PCRE_CASELESS},          {RegexOptions::DotAll, PCRE_DOTALL},
    {RegexOptions::Extended, PCRE_EXTENDED},        {RegexOptions::MultiLine, PCRE_MULTILINE},
    {RegexOptions::NewlineCr, PCRE_NEWLINE_CR},     {RegexOptions::NewlineLf, PCRE_NEWLINE_LF},
    {RegexOptions::NewlineCrLf, PCRE_NEWLINE_CRLF}, {RegexOptions::NewlineAny, PCRE_NEWLINE_ANY},
};

int ToPcreOptions(const RegexOptions& options) {
  int pcreOptions = 0;
  for (const auto& [bit, pcreOption] : kPcreOptions) {
    if (options.Has(bit)) pcreOptions |= pcreOption;
  }
  return pcreOptions;
}

// Looks for \((\?[-isxm]*:)?\) in the text, even inside a class or behind a backslash.
bool ContainsEmptyGroup(std::string_view pattern) {
  const auto isOption = [](char c) {
    return std::string_view("-isxm").find(c) != std::string_view::npos;
  };
  for (auto open = pattern.find('('); open != pattern.npos; open = pattern.find('(', open + 1)) {
    const std::string_view rest = pattern.substr(open + 1);
    if (rest.starts_with(')')) return true;
    if (rest.starts_with('?') && Ascii::TrimLeft(rest.substr(1), isOption).starts_with(":)")) {
      return true;
    }
  }
  return false;
}

// PCRE trusts a block's header, and release 7 wrote other headers and opcodes under the same magic.
bool IsBlockOfThisRelease(std::string_view block) {
  constexpr std::size_t kSizeField = 4, kFlagsField = 12, kNameTableField = 34, kPointerFields = 48;
  constexpr std::size_t kSmallestBlock = 60, kHeaderSize32 = 56, kHeaderSize64 = 64;
  constexpr DWORD kEightBitMode = 1;
  if (block.size() < kSmallestBlock) return false;
  const std::size_t headerSize = ReadLittleEndian<WORD>(block, kNameTableField);
  const std::size_t nameTableSize =
      std::size_t{ReadLittleEndian<WORD>(block, kNameTableField + 2)} *
      ReadLittleEndian<WORD>(block, kNameTableField + 4);
  return ReadLittleEndian<DWORD>(block, kSizeField) == block.size() &&
         (ReadLittleEndian<DWORD>(block, kFlagsField) & kEightBitMode) != 0 &&
         (headerSize == kHeaderSize32 || headerSize == kHeaderSize64) &&
         headerSize + nameTableSize < block.size() &&
         block.find_first_not_of('\0', kPointerFields) >= headerSize;
}

const pcre* AsPcre(const void* block) { return static_cast<const pcre*>(block); }

template <class T>
T GetInfo(const void* block, int what) {
  T value{};
  if (pcre_fullinfo(AsPcre(block), nullptr, what, &value) != 0) Raise(VORN_E_FAIL);
  return value;
}

}  // namespace

PcreRegexImpl::PcreRegexImpl(const char* pattern, const RegexOptions& options)
    : m_hasEmptyGroup(*VerifyPointer(pattern) == '\0' || ContainsEmptyGroup(pattern)) {
  int error = 0;
  const char* errorText = nullptr;
  int errorOffset = 0;
  pcre* block =
      pcre_compile2(pattern, ToPcreOptions(options), &error, &errorText, &errorOffset, nullptr);
  if (!block) Raise(error <= kLastCompileError ? VORN_E_REGEX_COMPILE(error) : VORN_E_FAIL);
  m_owner.reset(block, pcre_free);
  m_block = {reinterpret_cast<const char*>(block), GetInfo<std::size_t>(block, PCRE_INFO_SIZE)};
}

PcreRegexImpl::PcreRegexImpl(std::string_view block, std::shared_ptr<const void> owner,
                             bool hasEmptyGroup)
    : m_block(block), m_owner(std::move(owner)), m_hasEmptyGroup(hasEmptyGroup) {
  constexpr std::string_view kPcreMagic = "ERCP";
  if (block.size() < kPcreMagic.size()) Raise(VORN_E_UNEXPECTED);
  if (block.starts_with(kPcreMagic) && !IsBlockOfThisRelease(block)) Raise(VORN_E_UNEXPECTED);
}

PcreRegexImpl::~PcreRegexImpl() { pcre_free_study(m_study); }

size_max_t PcreRegexImpl::GetCaptureCount() const {
  return GetInfo<int>(m_block.data(), PCRE_INFO_CAPTURECOUNT);
}

// Never with the JIT: it matches differently around line ends and has other limits.
const pcre_extra* PcreRegexImpl::GetStudy() const {
  std::call_once(m_studied, [this] {
    const char* error = nullptr;
    m_study = pcre_study(AsPcre(m_block.data()), 0, &error);
  });
  return m_study;
}

int PcreRegexImpl::Execute(std::string_view subject, size_max_t start,
                           std::span<int> offsets) const {
  VerifyPointer(subject.data());
  const int length = Narrow<int>(subject.size());
  if (Narrow<int>(start) > length) return PCRE_ERROR_NOMATCH;

  const pcre_extra* study = GetStudy();
  pcre_extra extra = study ? *study : pcre_extra{};
  extra.flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION;
  int status = 0;
  const auto search = [&](unsigned long depth) {
    extra.match_limit_recursion = depth;
    status =
        pcre_exec(AsPcre(m_block.data()), &extra, subject.data(), length, static_cast<int>(start),
                  0, offsets.data(), static_cast<int>(offsets.size()));
  };
  if (const unsigned long depth = DepthOnCallersStack(); depth > 0) {
    search(depth);
  } else {
    RunOnSpareStack([&] { search(kDepthOnSpareStack); });
  }
  if (status == PCRE_ERROR_RECURSIONLIMIT) RunOnLargeStack([&] { search(kDepthOnLargeStack); });

  if (status < kLastMatchError) Raise(VORN_E_FAIL);
  if (status < PCRE_ERROR_NOMATCH) Raise(VORN_E_REGEX_MATCH(-status));
  return status;
}

}  // namespace ZazeDovo::Engine::RegexEngine
