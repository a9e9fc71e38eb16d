#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "attachmentinfo/attachmentdata.h"
#include "common/variant.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Finds the facts that every attachment has, and is the base of the parsers that know a format.
// Every fact is a text, and the first value written for a key stays. Parsers hold no state.
class Parser {
 public:
  Parser() = default;
  virtual ~Parser() = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Both pass on VORN_E_DECODING_FAILED. Data that is not of the parser's format, or is cut short,
  // makes Parse raise VORN_E_INVALID_ARGUMENT; the facts found until then stay in `info`.
  virtual void Parse(AttachmentData& data, VariantMap& info) const;
  virtual bool IsValid(AttachmentData& /*data*/) const { return true; }

 protected:
  // The keys are literals.
  static void SetString(VariantMap& info, const char* key, std::string_view value);
  static void SetNumber(VariantMap& info, const char* key, std::uint64_t value);
  static std::optional<std::uint64_t> GetNumber(const VariantMap& info, const char* key);

  static bool StartsWith(AttachmentData& data, std::string_view signature);

  // Valid until more is decoded. Raises VORN_E_INVALID_ARGUMENT when the attachment ends earlier.
  static std::string_view GetBuffer(AttachmentData& data, std::size_t offset, std::size_t count);

 private:
  static void PopulateSizeInfo(VariantMap& info, std::string_view raw);
  static void PopulateLineInfo(VariantMap& info, std::string_view raw);
  static const char* SniffType(AttachmentData& data);
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
