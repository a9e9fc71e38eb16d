/*
 * Turns wide text into the bytes of one encoding; XmlWriter puts the name into the XML
 * declaration, so GetName has to name the encoding that Encode writes.
 */
#pragma once

#include <string>

#include "common/unicodetransform.h"

namespace ZazeDovo::Engine::Xml {

// The character encoding of a document.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual const char* GetName() const = 0;
  virtual std::string Encode(const std::wstring& text) const = 0;
};

class UTF8Encoder final : public Encoder {
 public:
  const char* GetName() const override { return "utf-8"; }
  std::string Encode(const std::wstring& text) const override {
    return UnicodeTransform::Utf32ToUtf8(text.c_str());
  }
};

}  // namespace ZazeDovo::Engine::Xml
