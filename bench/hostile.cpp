// Messages made to be slow: ten times the size may take little more than ten times as long.

#include <malloc.h>

#include "common/ascii.h"
#include "comparison.h"
#include "engine.h"
#include "mail.h"

namespace ZazeDovo::Engine::Bench {
namespace {

// A message is the head and then the piece over and over. "##" is the number of the piece.
struct Shape {
  const char* name;
  std::string head;
  std::string piece;
};

std::vector<Shape> GetShapes() {
  const std::string text = "Content-Type: text/plain\n\nsee http://a.example/ ";
  const std::string html = "Content-Type: text/html\n\n<p>see http://a.example/ ";
  const std::string multipart = "Content-Type: multipart/mixed; boundary=b\n\n";
  return {
      {"LongLine", text, "a"},
      {"LongUri", text + "http://b.example/", "a"},
      {"LongField", "To: ", "a"},
      {"Brackets", html, "<"},
      {"OpenTags", html, "<a b"},
      {"Percents", text + "http://b.example/", "%"},
      {"EscapedBlanks", text + "http://", "%20"},
      {"Ampersands", html, "&"},
      {"References", text + "http://b.example/", "&#38;"},
      {"AtSigns", text, "@"},
      {"AtSignsInField", "From: ", "a@"},
      {"Blanks", html, " "},
      {"QuotedBlanks", "Content-Transfer-Encoding: quoted-printable\n\n", " "},
      {"ShortLines", text, "line ##.\n"},
      {"Fields", "", "X-Field-##: value\n"},
      {"RepeatedField", "", "Received: from [10.0.0.1] id ##\n"},
      {"Addresses", "To: ", "Name ## <user##@example.org>,\n "},
      {"Parts", multipart, "--b\nContent-Type: text/html\n\n<p>part ##\n"},
      {"Links", html, "<a href=\"http://host##.example/%41\">link</a>\n"},
      {"EncodedSubject", "Subject: ", "=?utf-8?Q?word##?=\n "},
      {"EncodedNames", "To: ", "=?utf-8?Q?name##?= <user@example.org>,\n "},
      {"NestedParts", "", "Content-Type: multipart/mixed; boundary=b##\n\n--b##\n"},
      {"NestedTags", html, "<div>"},
      {"NestedComments", "From: ", "("},
  };
}

Messages Build(const Shape& shape, std::size_t size) {
  std::string message = shape.head;
  for (int number = 0; message.size() < size; ++number) {
    // Numbers of one width keep the count of pieces in step with the size.
    message += Ascii::ReplaceAll(shape.piece, "##", std::to_string(1'000'000 + number));
  }
  return {message};
}

void Hostile(benchmark::State& state, const Shape& shape) {
  const Engine engine(kBuildAllNodes);
  const auto timeScan = [&](std::size_t size) {
    return [messages = Build(shape, size)] {
      // Or only the small message would find its memory already paged in.
      malloc_trim(0);
      return Seconds([&] { Engine::Scan(messages); });
    };
  };
  Compare(state, 13, timeScan(4'000'000), timeScan(400'000));
}

const bool kRegistered = [] {
  for (const Shape& shape : GetShapes()) {
    const std::string name = std::string("Hostile/") + shape.name;
    benchmark::RegisterBenchmark(name.c_str(), Hostile, shape)->Apply(Rounds<5>);
  }
  return true;
}();

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
