#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Messages made to be slow: ten times the size may take little more than ten times as long, and
// no shape may need much more memory than its size.
namespace ZazeDovo::Engine::Bench {

// A message is the head and then the piece over and over. "##" is the number of the piece. A shape
// with a second piece gives the first half of the room to the piece, then has `between` and the
// second piece over and over, and ends with `tail`. A shape in base64 writes each numbered piece as
// one line of base64, so its pieces are a multiple of three bytes long. A shape with a `body` has
// what it makes of the room between head and tail instead of pieces.
struct Shape {
  const char* name;
  std::string head;
  std::string piece;
  std::string between = "";
  std::string second = "";
  std::string tail = "";
  bool base64 = false;
  std::string (*body)(std::size_t room) = nullptr;
};

std::vector<Shape> GetShapes();

// The shape of that name. Throws if there is none.
Shape GetShape(const std::string& name);

// As many pieces as it takes to reach the size.
std::string Build(const Shape& shape, std::size_t size);

// How many pieces a message of the shape holds.
std::size_t CountPieces(const Shape& shape, const std::string& message);

}  // namespace ZazeDovo::Engine::Bench
