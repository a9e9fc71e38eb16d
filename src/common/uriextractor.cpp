#include "common/uriextractor.h"

#include <string>

#include "common/addressscanner.h"
#include "common/ascii.h"
#include "common/byteset.h"
#include "common/trace.h"
#include "common/uriscan.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

// ISO-2022's return to ASCII. Its "B" would join the scheme of a URI that follows.
constexpr std::string_view kEscapeSequence = "\x1B(B";
constexpr std::string_view kSpacedEscapeSequence = "\x1B(B ";

void ExtractUris(std::string_view text, UriDecoder& decoder, const UriDOpts& opts) {
  std::string uri;
  std::size_t position = 0;
  while (const auto found = UriScan::FindUri(text, position)) {
    uri = *found;
    std::erase(uri, '\t');
    if (IsOneOf(uri.back(), "])#'")) uri.pop_back();
    decoder.Decode(uri, opts);
  }
}

// The domain of an address may have been taken for a URI. Its entry goes, even when the text also
// holds that URI itself.
void AddEmailAddresses(std::string_view text, StringSet& results) {
  AddressScanner scanner(text);
  while (const auto address = scanner.Next()) {
    results.emplace(std::string("mailto:").append(*address));
    results.erase(std::string("http://").append(address->substr(address->rfind('@') + 1)));
  }
}

void ExtractEmailAddresses(std::string_view text, StringSet& results) {
  if (UriScan::HasDataMarker(text)) {
    AddEmailAddresses(UriScan::StripDataUris(Ascii::Unfold(text)), results);
  } else {
    AddEmailAddresses(text, results);
  }
}

void FillUriSet(std::string_view text, UriDecoder& decoder, const UriDOpts& opts) {
  if (!UriScan::HasDomainHint(text)) return;
  ExtractUris(text, decoder, opts);
  ExtractEmailAddresses(text, decoder.GetResults());
  std::erase_if(decoder.GetResults(), [](std::string_view entry) {
    return entry.ends_with('\'') || entry.ends_with("'\n");
  });
}

}  // namespace

void UriExtractor::Process(std::string_view text, UriDecoder& decoder, const UriDOpts& opts) {
  std::string spaced;
  if (text.find(kEscapeSequence) != text.npos) {
    text = spaced = Ascii::ReplaceAll(text, kEscapeSequence, kSpacedEscapeSequence);
  }
  try {
    FillUriSet(text, decoder, opts);
    FillUriSet(UriScan::StripTags(text), decoder, opts);  // For the URIs that tags have cut up.
  } catch (const VornResultException& error) {
    VORN_TRACE("UriExtractor could not extract URL - VornResultException: ",
               Hex{error.GetResult()});
  }
}

}  // namespace ZazeDovo::Engine::Common::Util
