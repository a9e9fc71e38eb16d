/*
 * Reads precompiled patterns from a stream into a list under the file's name, for CrtRgx to pick
 * from by index. Both Load overloads share LoadImpl, which is a template because their stream
 * types differ.
 */
#include "ruleset/regexes.h"

#include "common/error.h"
#include "common/ioutils.h"

namespace ZazeDovo::Engine::RuleSet {

template <class Stream>
void Regexes::LoadImpl(const std::string& name, Stream& stream) {
  TraceAndRethrow([&] {
    const std::streamoff end = IOUtils::GetStreamSize(stream, true);
    List& list = m_lists[name];
    // Tests the position after reading, so an empty file fails in Regex instead of passing as an
    // empty list.
    do {
      list.push_back(std::make_shared<Regex>(stream));
    } while (stream.tellg() < end);
  });
}

void Regexes::Load(const std::string& name, std::istream& stream) { LoadImpl(name, stream); }

void Regexes::Load(const std::string& name, IMappedFileStream& stream) { LoadImpl(name, stream); }

const Regexes::List& Regexes::Get(std::string_view name) const {
  const auto list = m_lists.find(name);
  if (list == m_lists.end()) Raise(VORN_E_UNEXPECTED);
  return list->second;
}

}  // namespace ZazeDovo::Engine::RuleSet
