/*
 * Scans text for the places where URIs can stand, and cuts out what would hinder that search.
 * UriExtractor asks for a domain hint first, then calls FindUri in a loop with one position that
 * moves forward through the text, and repeats this on a copy without tags. Before it looks for
 * addresses, it drops quoted data URIs if a data marker is present. FindUri returns views into the
 * caller's text, which must outlive them, while the two strip functions build new strings.
 */
#include "common/uriscan.h"

#include "common/ascii.h"
#include "common/byteset.h"
#include "common/urischeme.h"

namespace ZazeDovo::Engine::Common::Util::UriScan {
namespace {

constexpr auto npos = std::string_view::npos;

constexpr std::string_view kData = "data:";
constexpr std::string_view kBase64 = "base64";
constexpr std::size_t kMaxMediaTypeSize = 30;

// Most control bytes are among them: they are a way to hide a URI from a filter.
constexpr ByteSet kUriBytes([](char c) {
  // A tab counts as a URI byte, and ExtractUris removes it later. The two bounds shut out bytes
  // above '~' whether char is signed or not.
  return c >= '\0' && c <= '~' && !IsOneOf(c, " \n\r\x1B\"<>{}^`");
});
constexpr ByteSet kNoUriMark([](char c) { return c != ':' && c != '.'; });

// Whether the word from `start` to the colon or dot at `mark` begins a URI.
bool BeginsUri(std::string_view text, std::size_t start, std::size_t mark) {
  const std::string_view word = text.substr(start, mark + 1 - start);
  if (text[mark] == ':') {
    // The word has its only colon at the end, so a scheme at its front fills it whole: "xhttp:"
    // fails.
    return mark + 1 < text.size() && text[mark + 1] != ':' && kUriBytes.Has(text[mark + 1]) &&
           SchemeSize(word) != 0;
  }
  return (Ascii::EqualsIgnoreCase(word, "www.") || Ascii::EqualsIgnoreCase(word, "ftp.")) &&
         (start == 0 || (text[start - 1] != '.' && text[start - 1] != '='));
}

// The position of the white space before the last "href=" or "src=" that something follows.
std::size_t FindLastLink(std::string_view tag) {
  // An "=" in the last place has no value after it, so it is cut off before the search.
  tag.remove_suffix(1);
  for (auto equals = tag.rfind('='); equals != npos; equals = tag.rfind('=')) {
    tag = Ascii::TrimRight(tag.substr(0, equals));
    for (const std::string_view name : {"href", "src"}) {
      if (tag.size() <= name.size() || !Ascii::EndsWithIgnoreCase(tag, name)) continue;
      const std::size_t space = tag.size() - name.size() - 1;
      // The tag begins with "<", so this is at least 1, and FindStrippedPart can subtract 1 from
      // it.
      if (Ascii::IsSpace(tag[space])) return space;
    }
  }
  return npos;
}

// `tag` runs from a "<" up to the next ">". A link keeps it, but not a "<" after that link.
std::size_t FindStrippedPart(std::string_view tag) {
  const std::size_t link = FindLastLink(tag);
  const std::size_t start = link == npos ? 0 : tag.find('<', link - 1);
  // This also fails for npos and for a "<" in the last place, so "<>" stays in the text.
  return start < tag.size() - 1 ? start : npos;
}

struct DataMarker {
  std::size_t start;
  std::size_t end;
};

// The first marker from `from` on whose end satisfies `accept`.
template <class Accept>
std::optional<DataMarker> FindDataMarker(std::string_view text, std::size_t from, Accept accept) {
  for (auto colon = text.find(':', from); colon != npos; colon = text.find(':', colon + 1)) {
    const std::size_t type = colon + 1;
    if (!Ascii::EndsWithIgnoreCase(text.substr(from, type - from), kData)) continue;
    std::string_view window = text.substr(type, kMaxMediaTypeSize + kBase64.size());
    window = window.substr(0, window.find('\n'));
    // The search starts at 1, so 1 to 30 bytes of one line may lie between the colon and "base64".
    // In "data:image/png;base64," the hit is 10.
    for (std::size_t hit = 0; (hit = Ascii::FindIgnoreCase(window, kBase64, hit + 1)) != npos;) {
      const std::size_t end = type + hit + kBase64.size();
      if (accept(end)) return DataMarker{type - kData.size(), end};
    }
  }
  return std::nullopt;
}

}  // namespace

bool HasDomainHint(std::string_view text) {
  for (auto dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1)) {
    const std::string_view next = text.substr(dot + 1, 2);
    if (!next.empty() && Ascii::IsDigit(next[0])) return true;
    if (next.size() == 2 && Ascii::IsAlpha(next[0]) && Ascii::IsAlpha(next[1])) return true;
  }
  return false;
}

std::optional<std::string_view> FindUri(std::string_view text, std::size_t& position) {
  for (auto mark = position; (mark = kNoUriMark.Skip(text, mark)) < text.size(); ++mark) {
    const std::size_t start = kWordBytes.SkipBack(text, mark);
    if (!BeginsUri(text, start, mark)) continue;
    position = kUriBytes.Skip(text, mark);
    return text.substr(start, position - start);
  }
  return std::nullopt;
}

std::string StripTags(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  std::size_t copied = 0;
  for (auto open = text.find('<'); open != npos;) {
    const std::size_t close = text.find('>', open);
    // Without a ">" the rest is no tag, and is copied as it stands.
    if (close == npos) break;
    if (const auto part = FindStrippedPart(text.substr(open, close - open)); part != npos) {
      stripped += text.substr(copied, open + part - copied);
      copied = close + 1;
    }
    open = text.find('<', close);
  }
  stripped += text.substr(copied);
  return stripped;
}

bool HasDataMarker(std::string_view text) {
  return FindDataMarker(text, 0, [](std::size_t) { return true; }).has_value();
}

std::string StripDataUris(std::string_view text) {
  const std::size_t lastQuote = text.rfind('"');
  const auto hasQuotedData = [&](std::size_t end) {
    // A quote must follow the marker, or the search for it below would give npos. The quote itself
    // stays: "data:image/png;base64,AA" in quotes leaves an empty pair.
    return lastQuote != npos && end < lastQuote && text[end] != '"';
  };
  std::string stripped;
  std::size_t copied = 0;
  while (const auto marker = FindDataMarker(text, copied, hasQuotedData)) {
    stripped += text.substr(copied, marker->start - copied);
    copied = text.find('"', marker->end);
  }
  stripped += text.substr(copied);
  return stripped;
}

}  // namespace ZazeDovo::Engine::Common::Util::UriScan
