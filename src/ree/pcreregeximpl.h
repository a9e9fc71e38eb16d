#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "common/types.h"
#include "ree/regexoptions.h"

struct pcre_extra;

namespace ZazeDovo::Engine::RegexEngine {

// One immutable block of PCRE's compiled form. This is the only class that calls PCRE.
class PcreRegexImpl final {
 public:
  PcreRegexImpl(const char* pattern, const RegexOptions& options);

  // Uses a stored block, which `owner` keeps alive. Raises VORN_E_UNEXPECTED for one that this
  // PCRE would misread; one that is no pattern at all fails when it is used.
  PcreRegexImpl(std::string_view block, std::shared_ptr<const void> owner, bool hasEmptyGroup);

  ~PcreRegexImpl();
  PcreRegexImpl(const PcreRegexImpl&) = delete;
  PcreRegexImpl& operator=(const PcreRegexImpl&) = delete;

  std::string_view GetBlock() const { return m_block; }
  size_max_t GetCaptureCount() const;

  // Whether the pattern's text was empty or held something like "()". Splitting depends on it.
  bool HasEmptyGroup() const { return m_hasEmptyGroup; }

  // Searches as pcre_exec does: -1 for no match, else the number of pairs set in `offsets`.
  // Needs little of the caller's stack, whatever the subject. Raises VORN_E_REGEX_MATCH.
  int Execute(std::string_view subject, size_max_t start, std::span<int> offsets) const;

 private:
  const pcre_extra* GetStudy() const;

  std::string_view m_block;
  std::shared_ptr<const void> m_owner;
  bool m_hasEmptyGroup;

  // Made by the first search, so that loading a rule set stays cheap.
  mutable std::once_flag m_studied;
  mutable pcre_extra* m_study = nullptr;
};

}  // namespace ZazeDovo::Engine::RegexEngine
