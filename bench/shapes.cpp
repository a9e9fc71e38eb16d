#include "shapes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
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

// The numbers below `count`, shuffled by draws that the standard fixes, as std::shuffle's are not.
std::vector<std::size_t> Shuffled(std::size_t count) {
  std::vector<std::size_t> numbers(count);
  for (std::size_t i = 0; i < count; ++i) numbers[i] = i;
  std::minstd_rand draw;
  for (std::size_t i = count; i > 1; --i) std::swap(numbers[i - 1], numbers[draw() % i]);
  return numbers;
}

// Lines of 1,000 bytes that all have, each then ending in its number, of seven digits.
constexpr std::size_t kSharedBytes = 1'000;
constexpr std::size_t kPrefixedLineBytes = kSharedBytes + 8;

std::string PrefixedLines(const std::vector<std::size_t>& numbers) {
  const std::string prefix(kSharedBytes, 'x');
  std::string lines;
  lines.reserve(numbers.size() * kPrefixedLineBytes);
  for (const std::size_t number : numbers) {
    lines += prefix + std::to_string(1'000'000 + number) + '\n';
  }
  return lines;
}

std::string FallingPrefixedLines(std::size_t room) {
  std::vector<std::size_t> numbers(room / kPrefixedLineBytes);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = numbers.size() - 1 - i;
  return PrefixedLines(numbers);
}

std::string ShuffledPrefixedLines(std::size_t room) {
  return PrefixedLines(Shuffled(room / kPrefixedLineBytes));
}

// Lines of 500 bytes 0xFF and then eight bytes of the six whose order as signed and as unsigned
// bytes differ most, spelling their number in base 6, shuffled.
std::string OddBytesAfterPrefix(std::size_t room) {
  constexpr std::array kOddBytes = {'\0', '\xFF', '\x7F', '\x80', 'a', 'b'};
  constexpr std::size_t kDigits = 8;
  const std::string prefix(500, '\xFF');
  std::string lines;
  for (const std::size_t number : Shuffled(room / (prefix.size() + kDigits + 1))) {
    lines += prefix;
    for (std::size_t digit = 0, rest = number; digit < kDigits; ++digit, rest /= kOddBytes.size()) {
      lines += kOddBytes[rest % kOddBytes.size()];
    }
    lines += '\n';
  }
  return lines;
}

// A PDF document of small objects numbered from 0, in base64 as a mail client writes it: lines of
// 76 columns, each of 57 bytes of the document.
std::string PdfDocumentInBase64(std::size_t room) {
  constexpr std::size_t kLineBytes = 57;
  const std::size_t bytes = room / (Base64Line(std::string(kLineBytes, 'x')).size()) * kLineBytes;
  std::string document = "%PDF-1.7\n";
  for (int number = 0; document.size() < bytes; ++number) {
    document += std::to_string(number) +
                " 0 obj\n<< /Type /Page /Length 1 /Parent 1 0 R >>\nstream\nx\nendstream\nendobj\n";
  }
  std::string base64;
  for (std::size_t at = 0; at < document.size(); at += kLineBytes) {
    base64 += Base64Line(std::string_view(document).substr(at, kLineBytes));
  }
  return base64;
}

// Different sentences of 20 to 59 letters drawn at random, one a line, said once each and then
// again in the same order.
std::string SentencesSaidTwice(std::size_t room) {
  std::minstd_rand draw;
  std::string once;
  while (once.size() < room / 2) {
    for (std::size_t letters = 20 + draw() % 40; letters > 0; --letters) {
      once += static_cast<char>('a' + draw() % 26);
    }
    once += ".\n";
  }
  return once + once;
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
      // Lines that agree for 1,000 bytes, out of order.
      {"FallingPrefixedLines", text, "", "", "", "", false, FallingPrefixedLines},
      {"ShuffledPrefixedLines", text, "", "", "", "", false, ShuffledPrefixedLines},
      {"OddBytesAfterPrefix", text, "", "", "", "", false, OddBytesAfterPrefix},
      {"PdfDocument",
       multipart + "--b\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n", "",
       "", "", "--b--\n", false, PdfDocumentInBase64},
      {"SentencesSaidTwice", text, "", "", "", "", false, SentencesSaidTwice},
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
  if (shape.body != nullptr) {
    return shape.head + shape.body(size - shape.head.size() - shape.tail.size()) + shape.tail;
  }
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
