#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace ZazeDovo::Engine::Common::Util {

// The prefix and the redirectors are borrowed for the length of a call; the decoder keeps neither.
struct UriDOpts {
  static constexpr std::size_t kMaxPrefixSize = 2100;

  // How many layers of obfuscation are taken off after the first.
  std::uint32_t cycles = 5;

  // Unless it is empty, its first kMaxPrefixSize bytes replace "http://" before a relative URI.
  std::string_view defaultPrefix = {};

  // Shared pointers to patterns whose first group captures the target of a redirecting URI.
  const VariantList* redirectors = nullptr;
};

// Gathers, for each URI that it is given, the URI with a scheme, the targets it redirects to, and
// the forms that it takes as its obfuscations are undone.
class UriDecoder final {
 public:
  // A crafted URI has hundreds of forms. Once a decoder has made this many bytes of them, it takes
  // off only the first layer of obfuscation.
  static constexpr std::uint64_t kVariantBudget = 64 << 20;

  UriDecoder() = default;
  UriDecoder(const UriDecoder&) = delete;
  UriDecoder& operator=(const UriDecoder&) = delete;

  // Takes any bytes. Only a redirector can fail it: one that is no pattern throws boost::bad_get,
  // a null one raises VORN_E_POINTER, and the errors of its search are passed on.
  void Decode(std::string_view uri, const UriDOpts& opts = {});
  void Decode(const std::vector<std::string>& uris, const UriDOpts& opts = {});

  // Every entry owns its text. The caller may add and remove entries, or move the set away.
  StringSet& GetResults() { return m_results; }

  void Clear();

 private:
  void DecodeInitial(std::string_view uri, const UriDOpts& opts);
  std::string PrepareUri(std::string_view uri, const UriDOpts& opts);
  void AddRedirectors(std::string_view uri, const UriDOpts& opts);
  void RunCycle(const UriDOpts& opts);
  void ApplyDeobfuscationSteps(std::string_view uri, const UriDOpts& opts);
  void ApplyDecodingSteps(std::string_view uri);
  void AddVariant(std::string_view source, std::optional<std::string_view> variant);
  void NextGeneration();
  bool IsOverBudget() const { return m_variantBytes > kVariantBudget; }

  StringSet m_results;
  StringSet m_currentGeneration;
  StringSet m_nextGeneration;
  std::uint64_t m_variantBytes = 0;
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::UriDecoder;
using Common::Util::UriDOpts;
}  // namespace ZazeDovo::Engine
