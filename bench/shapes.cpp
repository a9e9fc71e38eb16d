#include "shapes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "common/ascii.h"
#include "common/bytes.h"

namespace ZazeDovo::Engine::Bench {
namespace {

std::string Base64Line(std::string_view bytes) {
  std::string line(EVP_ENCODE_LENGTH(bytes.size()), '\0');
  line.resize(
      EVP_EncodeBlock(AsWritableBytes(line), AsBytes(bytes), static_cast<int>(bytes.size())));
  return line + '\n';
}

// Numbers of one width keep the count of pieces in step with the size.
std::string Numbered(const Shape& shape, const std::string& piece, int number) {
  std::string numbered = Ascii::ReplaceAll(piece, "##", std::to_string(1'000'000 + number));
  return shape.base64 ? Base64Line(numbered) : numbered;
}

void Repeat(std::string& message, const Shape& shape, const std::string& piece, std::size_t size) {
  for (int number = 0; message.size() < size; ++number) message += Numbered(shape, piece, number);
}

// 400 KB of links to international and odd hosts, drawn at random, one every 30 bytes: ten short
// hosts, and one time in 300 each a host of 300 letters or one of 1,000 "\u00E9". Blanks pad them.
std::string OddHostLinks() {
  const std::string zs(34, 'z');
  const std::string shortHosts[] = {"xn--",           "xn---",
                                    "xn--" + zs,      "xn--99999999999",
                                    "b\u00FCcher.xy", "\uFF41\uFF42\uFF43.xy",
                                    "\u200Fx.xy",     "xn--bcher-kva.xy",
                                    "a\u200Db.xy",    "\u0430\u0440\u0440\u04CF\u0435.com"};
  const std::string longHosts[] = {
      std::string(300, 'x') + ".xy",
      Ascii::ReplaceAll(std::string(1'000, 'e'), "e", "\u00E9") + ".xy"};
  std::minstd_rand draw;  // Its numbers are fixed by the standard, so every build makes this text.
  std::string links;
  for (std::size_t count = 1; links.size() < 400'000; ++count) {
    const std::size_t drawn = draw() % 300;
    links += "http://" + (drawn < 2 ? longHosts[drawn] : shortHosts[drawn % 10]) + "/ ";
    if (links.size() < 30 * count) links.resize(30 * count, ' ');
  }
  return links;
}

}  // namespace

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
      {"ShortFields", "", "X-H##: v\n"},
      {"RepeatedField", "", "Received: from [10.0.0.1] id ##\n"},
      {"Addresses", "To: ", "Name ## <user##@example.org>,\n "},
      {"Parts", multipart, "--b\nContent-Type: text/html\n\n<p>part ##\n"},
      {"EmptyParts", multipart, "--b\n"},
      // Lines that begin as the boundary does, in a part of their own.
      {"NearBoundaries", multipart + "--b\n" + text, "--bb\n--b-x\n--bz\n--b--x\n--b x\n"},
      {"Links", html, "<a href=\"http://host##.example/%41\">link</a>\n"},
      {"Paragraphs", html, "<p>word "},
      {"Attributes", html + "<a", " a##=v"},
      {"EncodedSubject", "Subject: ", "=?utf-8?Q?word##?=\n "},
      {"EncodedNames", "To: ", "=?utf-8?Q?name##?= <user@example.org>,\n "},
      {"NestedParts", "", "Content-Type: multipart/mixed; boundary=b##\n\n--b##\n"},
      {"NestedTags", html, "<div>"},
      {"NestedComments", "From: ", "("},
      // One sentence said over and over.
      {"RepeatedSentence", text, "a. "},
      // A host of many labels, then one of dots alone.
      {"LongHost", text + "http://", "a.", "xy/ and http://", ".", "/"},
      {"LongHostInLink", html + "<a href=\"http://", "a.", "xy/ and http://", ".", "/\">"},
      {"UrisAndAddresses", text, "http://a.b.xy/ www.c.xy x@y.xy "},
      // A PDF document of small objects, each a line of base64.
      {"PdfObjects",
       multipart + "--b\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n" +
           Base64Line("%PDF-1.7\n"),
       "## 0 obj\n<< /Type /Page /Length 3 /Parent 1 0 R >>\nstream\nxyz\nendstream\nendobj\n", "",
       "", "--b--\n", true},
      {"OddHosts", "Content-Type: text/plain; charset=utf-8\n\n", OddHostLinks()},
  };
}

Shape GetShape(const std::string& name) {
  const std::vector<Shape> shapes = GetShapes();
  const auto shape =
      std::ranges::find_if(shapes, [&](const Shape& each) { return name == each.name; });
  if (shape == shapes.end()) throw std::invalid_argument("No shape is called " + name);
  return *shape;
}

std::string Build(const Shape& shape, std::size_t size) {
  std::string message = shape.head;
  if (shape.second.empty()) {
    Repeat(message, shape, shape.piece, size - shape.tail.size());
  } else {
    const std::size_t room = size - message.size() - shape.between.size() - shape.tail.size();
    Repeat(message, shape, shape.piece, message.size() + room / 2);
    message += shape.between;
    Repeat(message, shape, shape.second, size - shape.tail.size());
  }
  return message + shape.tail;
}

std::size_t CountPieces(const Shape& shape, const std::string& message) {
  return (message.size() - shape.head.size()) / Numbered(shape, shape.piece, 0).size();
}

}  // namespace ZazeDovo::Engine::Bench
