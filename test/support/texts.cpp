/*
 * Builds input texts for tests, either one piece repeated or a reproducible mix of pieces.
 */
#include "support/texts.h"

#include <random>

namespace ZazeDovo::Engine {

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  while (times-- > 0) text += piece;
  return text;
}

std::vector<std::string> GenerateTexts(std::initializer_list<std::string_view> pieces,
                                       std::size_t mostPieces, std::size_t count) {
  // The standard fixes this generator's output for a given seed, but not that of its
  // distributions, hence the plain remainders below.
  std::mt19937 random(1);
  std::vector<std::string> texts(count);
  for (std::string& text : texts) {
    for (std::size_t left = random() % (mostPieces + 1); left > 0; --left) {
      text += pieces.begin()[random() % pieces.size()];
    }
  }
  return texts;
}

}  // namespace ZazeDovo::Engine
