#include "support/generatedtext.h"

#include <random>

namespace ZazeDovo::Engine {

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  while (times-- > 0) text += piece;
  return text;
}

std::string FillWith(std::string_view piece, std::size_t size) {
  return Repeat(piece, size / piece.size());
}

std::vector<std::string> GenerateTexts(TextPieces starts, TextPieces pieces, int maxPieces,
                                       int count) {
  std::mt19937 random;
  const auto pick = [&](TextPieces from) {
    const std::string_view piece = from.begin()[random() % from.size()];
    return piece == "?*" ? std::string(1, static_cast<char>(random())) : std::string(piece);
  };
  std::vector<std::string> texts(count);
  for (std::string& text : texts) {
    text = pick(starts);
    for (auto left = random() % (maxPieces + 1); left > 0; --left) text += pick(pieces);
  }
  return texts;
}

}  // namespace ZazeDovo::Engine
