#include "common/uridecoder.h"

#include <utility>

#include "common/ascii.h"
#include "common/urischeme.h"
#include "common/uristeps.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

constexpr std::string_view kHttpPrefix = "http://";

// "www.", or "www12."
bool BeginsWithWwwHost(std::string_view uri) {
  return Ascii::StartsWithIgnoreCase(uri, "www") &&
         Ascii::TrimLeft(uri.substr(3), Ascii::IsDigit).starts_with('.');
}

bool BeginsWithAnyScheme(std::string_view uri) {
  const std::size_t end = kWordBytes.Skip(uri, 0);
  return end > 0 && uri.substr(end).starts_with(':');
}

std::string Join(std::string_view prefix, std::string_view uri) {
  return std::string(prefix).append(uri);
}

// Tells whether the text was new to the set. Only then is it copied.
bool Insert(StringSet& set, std::string_view text) {
  const auto place = set.lower_bound(text);
  if (place != set.end() && *place == text) return false;
  set.insert(place, QzString::Copy(text));
  return true;
}

}  // namespace

void UriDecoder::Decode(std::string_view uri, const UriDOpts& opts) {
  DecodeInitial(uri, opts);
  for (std::uint32_t cycle = 0; cycle < opts.cycles && !m_currentGeneration.empty(); ++cycle) {
    RunCycle(opts);
  }
  for (const QzString& variant : m_currentGeneration) Insert(m_results, variant);
}

void UriDecoder::Decode(const std::vector<std::string>& uris, const UriDOpts& opts) {
  for (const std::string& uri : uris) Decode(uri, opts);
}

void UriDecoder::Clear() {
  m_results.clear();
  m_currentGeneration.clear();
  m_nextGeneration.clear();
  m_variantBytes = 0;
}

// A known URI leaves the last generation of the call before in place. Its cycles bring back what
// the caller has removed of that generation since.
void UriDecoder::DecodeInitial(std::string_view uri, const UriDOpts& opts) {
  const std::string prepared = PrepareUri(uri, opts);
  if (!Insert(m_results, prepared)) return;
  AddRedirectors(prepared, opts);
  m_currentGeneration.clear();
  m_nextGeneration.clear();
  ApplyDecodingSteps(prepared);
  AddVariant(prepared, UriSteps::FixSlashObfuscations(prepared));
  AddVariant(prepared, UriSteps::StripSpaceInHost(prepared));
  NextGeneration();
}

// A www or ftp host without a scheme is listed here already, and so is not decoded further.
std::string UriDecoder::PrepareUri(std::string_view uri, const UriDOpts& opts) {
  uri = Ascii::TrimLeft(uri);
  std::string prepared;
  if (SchemeSize(uri) != 0) {
    prepared = uri;
  } else if (BeginsWithWwwHost(uri)) {
    AddRedirectors(uri, opts);
    prepared = Join(kHttpPrefix, uri);
    Insert(m_results, prepared);
  } else if (Ascii::StartsWithIgnoreCase(uri, "ftp.")) {
    prepared = Join("ftp://", uri);
    Insert(m_results, prepared);
  } else {
    // The prefix is plain text, not a URL to resolve against.
    const std::string_view prefix = opts.defaultPrefix.substr(0, UriDOpts::kMaxPrefixSize);
    prepared = Join(prefix.empty() ? kHttpPrefix : prefix, uri);
  }
  if (prepared.find('\n') != prepared.npos) return Ascii::ReplaceAll(prepared, " \n", "\n");
  return prepared;
}

// The target is the first group that took part. It is listed, but not decoded.
void UriDecoder::AddRedirectors(std::string_view uri, const UriDOpts& opts) {
  if (!opts.redirectors) return;
  PcreRefMatchesImpl groups;
  for (const Variant& redirector : *opts.redirectors) {
    const Regex& pattern = *VerifyPointer(redirector.Get<std::shared_ptr<Regex>>());
    if (!Ree::FindRef(uri, pattern, groups) || groups.size() < 2) continue;
    const std::string_view target = groups[1];
    Insert(m_results, Join(BeginsWithAnyScheme(target) ? "" : kHttpPrefix, target));
  }
}

void UriDecoder::RunCycle(const UriDOpts& opts) {
  for (const QzString& uri : m_currentGeneration) ApplyDeobfuscationSteps(uri, opts);
  NextGeneration();
  for (const QzString& uri : m_currentGeneration) {
    if (!IsOverBudget()) ApplyDecodingSteps(uri);
  }
  NextGeneration();
}

// These variants reach the results only in the forms into which the decoding steps change them.
void UriDecoder::ApplyDeobfuscationSteps(std::string_view uri, const UriDOpts& opts) {
  if (!Insert(m_results, uri)) return;
  AddRedirectors(uri, opts);
  if (IsOverBudget()) return;
  Insert(m_nextGeneration, uri);
  AddVariant(uri, UriSteps::HandleSpaceScheme(uri));
  AddVariant(uri, UriSteps::ConvertSpaceTriplet(uri));
  AddVariant(uri, UriSteps::ConvertDotTriplet(uri));
  AddVariant(uri, UriSteps::FixSlashObfuscations(uri));
}

void UriDecoder::ApplyDecodingSteps(std::string_view uri) {
  std::string working(uri);
  UriSteps::RemoveLinefeed(working);
  UriSteps::TrimLeadingSpace(working);
  UriSteps::TrimTrailingingSpace(working);
  UriSteps::EnforceDblSlashAfterProto(working);
  UriSteps::EnforceSnglSlashBetweenHostAndParams(working);
  UriSteps::HandleHtmlDecEncoding(working);
  UriSteps::HandleHtmlHexEncoding(working);
  AddVariant(uri, UriSteps::DecodeHost(working));
  UriSteps::UrlEncode(working);
  AddVariant(uri, working);
  if (UriSteps::StripRedirector(working)) AddVariant(uri, working);
  if (UriSteps::StripDupProtocol(working)) AddVariant(uri, working);
}

void UriDecoder::AddVariant(std::string_view source, std::optional<std::string_view> variant) {
  if (variant && *variant != source && Insert(m_nextGeneration, *variant)) {
    m_variantBytes += variant->size();
  }
}

void UriDecoder::NextGeneration() { m_currentGeneration = std::exchange(m_nextGeneration, {}); }

}  // namespace ZazeDovo::Engine::Common::Util
