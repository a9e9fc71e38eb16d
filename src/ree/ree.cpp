/*
 * Runs patterns over subjects through a PcreImpl, which steps from match to match and appends the
 * groups of the current one to a list. Find and Split each have two public forms that differ only
 * in the list type, so the work sits in templates. Split and Replace both keep a `lastEnd`, the
 * end of the last match used, and copy the text from there to the next match. NextAfter guards
 * that step for both.
 */
#include "ree/ree.h"

#include <optional>

#include "ree/pcreimpl.h"
#include "ree/replacetemplate.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

// The list is touched only after the search, so one that raises leaves the caller's entries as
// they were. With `clear` and no match the list ends up empty.
template <class Match>
bool SearchImpl(std::string_view subject, const Regex& regex, std::vector<Match>& list, bool clear,
                bool keepUnset, size_max_t start) {
  PcreImpl matches(subject, regex.GetImpl(), start);
  const bool found = matches.Next();
  if (clear) list.clear();
  if (found) matches.AppendGroups(list, 0, keepUnset);
  return found;
}

// Next, for the operations that take the text between `lastEnd` and the match.
bool NextAfter(PcreImpl& matches, size_max_t lastEnd) {
  if (matches.AtEnd() || !matches.Next()) return false;
  // Both callers take a length or a range from `lastEnd` to the start, which must not run
  // backwards.
  if (matches.GetStart() < lastEnd) Raise(VORN_E_REGEX_OFFSETS);  // \K in a look-behind
  return true;
}

// Splitting "a,b,c" by "(,)" with a limit of 1 takes one match, which adds "a" and ",", and then
// the rest, "b,c". Groups count towards the limit, but it is checked only before a match, so the
// list can grow past it.
template <class Match>
size_max_t SplitImpl(std::string_view subject, const Regex& regex, std::vector<Match>& out,
                     size_max_t limit, size_max_t start) {
  PcreImpl matches(subject, regex.GetImpl(), start);
  out.clear();
  const auto length = Narrow<size_max_t>(subject.size());
  // Text before `start` appears in no piece.
  size_max_t lastEnd = std::min(start, length);
  while ((limit == 0 || out.size() < limit) && NextAfter(matches, lastEnd)) {
    // The empty pattern splits into characters, without an empty piece in front.
    if (matches.GetEnd() == start && regex.GetImpl().HasEmptyGroup()) continue;
    out.emplace_back(subject, lastEnd, matches.GetStart());
    matches.AppendGroups(out, 1, true);
    lastEnd = matches.GetEnd();
  }
  out.emplace_back(subject, lastEnd, length);
  while (limit == 0 && !out.empty() && out.back().GetLength() == 0) out.pop_back();
  return Narrow<size_max_t>(out.size());
}

}  // namespace

bool Ree::Search(std::string_view subject, const Regex& regex, size_max_t start) {
  // With no room for offsets a match gives 0 pairs, so 0 has to count as found.
  return regex.GetImpl().Execute(subject, start, {}) >= 0;
}

size_max_t Ree::Count(std::string_view subject, const Regex& regex, size_max_t start) {
  PcreImpl matches(subject, regex.GetImpl(), start);
  size_max_t count = 0;
  while (!matches.AtEnd() && matches.Next()) ++count;
  return count;
}

bool Ree::Find(std::string_view subject, const Regex& regex, PcreMatchesImpl& list, bool clear,
               bool keepUnset, size_max_t start) {
  return SearchImpl(subject, regex, list, clear, keepUnset, start);
}

bool Ree::FindRef(std::string_view subject, const Regex& regex, PcreRefMatchesImpl& list,
                  bool clear, bool keepUnset, size_max_t start) {
  return SearchImpl(subject, regex, list, clear, keepUnset, start);
}

size_max_t Ree::Split(std::string_view subject, const Regex& regex, PcreMatchesImpl& out,
                      size_max_t limit, size_max_t start) {
  return SplitImpl(subject, regex, out, limit, start);
}

size_max_t Ree::SplitRef(std::string_view subject, const Regex& regex, PcreRefMatchesImpl& out,
                         size_max_t limit, size_max_t start) {
  return SplitImpl(subject, regex, out, limit, start);
}

size_max_t Ree::Replace(std::string_view subject, std::string_view replacement, const Regex& regex,
                        std::string& out, size_max_t limit, size_max_t start, bool literal) {
  PcreImpl matches(subject, regex.GetImpl(), start);
  VerifyPointer(replacement.data());
  if (start > subject.size()) Raise(VORN_E_REGEX_OFFSETS);

  std::optional<ReplaceTemplate> expansion;  // Parsed late: without a match it cannot fail.
  PcreRefMatchesImpl groups;
  std::string result;
  size_max_t lastEnd = 0;
  size_max_t count = 0;
  // `lastEnd` stays 0 up to the first match, so the text before `start` is copied unchanged, while
  // the maximum still keeps matches from beginning ahead of `start`.
  while ((limit == 0 || count < limit) && NextAfter(matches, std::max(start, lastEnd))) {
    result += subject.substr(lastEnd, matches.GetStart() - lastEnd);
    lastEnd = matches.GetEnd();
    const std::size_t sizeBefore = result.size();
    if (literal) {
      result += replacement;
    } else {
      if (!expansion) expansion.emplace(replacement);
      groups.clear();
      // Unset groups are left out, which shifts the numbers: when "(a)|(b)" matches "b", "$1" is
      // "b" and "$2" raises VORN_E_REGEX_OFFSETS.
      matches.AppendGroups(groups, 0, false);
      expansion->Expand(groups, result);
    }
    // An empty or literal replacement at the very end is made, but not counted.
    if (!matches.AtEnd() || (!literal && result.size() > sizeBefore)) ++count;
  }
  result += subject.substr(lastEnd);
  // Assigned last, because the subject may point into `out`, and so that a failure leaves `out`
  // alone.
  out = std::move(result);
  return count;
}

void Ree::Escape(std::string& text) {
  // "]" and "}" need no backslash once their opening partners have one.
  constexpr std::string_view kSpecial = "$()*+.?[\\^{|";
  std::string pattern;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // At the last byte, text[i + 1] is the string's terminating NUL, which is no digit. A NUL
    // before "7" becomes "\0007", read as the NUL and then "7".
    if (text[i] == '\0') {
      // The short form would take in the octal digits that follow.
      pattern += text[i + 1] >= '0' && text[i + 1] <= '7' ? "\\000" : "\\0";
      continue;
    }
    if (kSpecial.find(text[i]) != std::string_view::npos) pattern += '\\';
    pattern += text[i];
  }
  text = std::move(pattern);
}

}  // namespace ZazeDovo::Engine::RegexEngine
