/*
 * Supplies the mail that the benchmarks scan: a shared corpus, read from a folder or generated,
 * and single messages of a wanted size. The corpus lives in one static object that must be filled
 * before it is used, and its flag decides whether MakeOrdinaryMessage joins real texts or
 * generates them. Generated text comes from a seeded generator, while real text is reached by
 * parsing a message and walking its parts.
 */
#include "mail.h"

#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

#include "common/ascii.h"
#include "common/fileutils.h"
#include "mime/message.h"
#include "mime/transferdecoder.h"

namespace ZazeDovo::Engine::Bench {
namespace {

// Ends with an empty line, so what follows is the body. The boundary must agree with the "--part"
// lines that the functions below write.
constexpr std::string_view kHeaders =
    "Received: from relay.example.net ([192.0.2.17]) by mx.example.org with ESMTP\r\n"
    "\tid 4F2A1; Sat, 26 Dec 2026 10:00:00 +0000\r\n"
    "From: \"Ann Example\" <ann@example.net>\r\n"
    "To: bob@example.org, Carol <carol@example.org>\r\n"
    "Subject: =?iso-8859-1?Q?Gr=FC=DFe?= and the report\r\n"
    "Message-ID: <4F2A1@example.net>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n";

// All draws come from one generator, so adding or reordering a call changes all the text after it.
class Writer final {
 public:
  explicit Writer(unsigned seed) : m_random(seed) {}

  // The size is checked between lines, so the text may run over by part of a line. A line has 11
  // words on average, as one draw in 12 ends it, and every sixteenth, from the first, has a link.
  std::string Text(std::size_t size, bool html) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
      if (html) text += line % 3 == 0 ? "<p><font face=\"Arial\" size=\"2\">" : "<br>";
      while (m_random() % 12 != 0) text += Word() + (m_random() % 10 == 0 ? ". " : " ");
      if (line % 16 == 0) text += html ? "<a href=\"" + Link() + "\">more</a>" : Link();
      text += "\r\n";
    }
    return text;
  }

  std::string Base64Image(std::size_t size) {
    std::string text = "R0lGODlh";  // "GIF89a"
    while (text.size() < size) {
      // Breaks the line after 76 characters: the two of the line break bring the length to 78,
      // where the count starts again.
      text += text.size() % 78 == 76 ? "\r\n" : std::string(1, Letter());
    }
    return text + "\r\n";
  }

 private:
  char Letter() { return static_cast<char>('a' + m_random() % 26); }

  // As in a language, a few words make up much of the text.
  std::string Word() {
    // The seed alone spells the word, so there are at most 2,000 words. The nested remainder
    // favours small seeds, whose words recur most.
    std::minstd_rand spelling(1 + m_random() % (1 + m_random() % 2000));
    std::string word(2 + spelling() % 7, ' ');
    for (char& letter : word) letter = static_cast<char>('a' + spelling() % 26);
    return word;
  }

  std::string Link() {
    return "http://www." + Word() + ".example/" + Word() + "?id=%41" + Letter();
  }

  std::minstd_rand m_random;
};

// isRead stays false for a generated corpus.
struct LoadedCorpus {
  Messages messages;
  bool isRead = false;
};

LoadedCorpus& GetLoadedCorpus() {
  static LoadedCorpus corpus;
  return corpus;
}

void ForEachTextOf(const Mime::Message& message, const Mime::Entity& entity, const TextUse& use) {
  // Parts come before the entity that holds them. The message is passed along because its
  // converter serves them all.
  for (const Mime::Entity& part : entity.GetParts()) ForEachTextOf(message, part, use);
  const Mime::MediaType type = entity.GetHeaders().GetContentType();
  if (type.GetType() == Mime::MediaType::Type::Text || type.GetText().empty()) {
    // The transfer encoding must be undone first, since the charset describes the decoded bytes.
    const QzString body =
        Mime::DecodeTransferEncoding(entity.GetBody(), entity.GetHeaders().GetTransferEncoding());
    use(type, message.GetConverter().ToUtf8(body.View(), type.GetParameter("charset")));
  }
}

// The plain text and the HTML of the corpus, over and over until they reach the size together.
std::pair<std::string, std::string> JoinTexts(std::size_t size) {
  std::string plain;
  std::string html;
  const auto add = [&](const Mime::MediaType& type, std::string text) {
    // The text that crosses the size is kept whole: at 90 of 100, a text of 50 gives 140. Later
    // ones are dropped.
    if (plain.size() + html.size() >= size) return;
    (Ascii::EqualsIgnoreCase(type.GetSubtype(), "html") ? html : plain) += text;
  };
  while (plain.size() + html.size() < size) {
    // A pass that adds nothing would repeat forever, so it throws instead.
    const std::size_t before = plain.size() + html.size();
    for (const std::string& message : Corpus()) ForEachText(message, add);
    if (plain.size() + html.size() == before) throw std::runtime_error("The corpus has no text.");
  }
  return {plain, html};
}

}  // namespace

const Messages& Corpus() { return GetLoadedCorpus().messages; }

void ReadCorpus(const std::string& folder) {
  // A directory is listed in no fixed order; the set sorts the paths, so each run scans the
  // messages in the same order.
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".eml") paths.insert(entry.path());
  }
  if (paths.empty()) throw std::runtime_error("The folder has no .eml files.");
  LoadedCorpus& corpus = GetLoadedCorpus();
  for (const std::string& path : paths) {
    corpus.messages.push_back(FileUtils::ReadFile(path).value());
  }
  corpus.isRead = true;
}

void GenerateCorpus() {
  // The sizes asked for run from 1,000 to 1,000 + 25 * 499 = 13,475 bytes, each with its own seed.
  for (unsigned i = 0; i < 500; ++i) {
    GetLoadedCorpus().messages.push_back(GenerateMessage(1000 + 25 * i, i));
  }
}

std::string GenerateMessage(std::size_t size, unsigned seed) {
  // This generator treats seed 0 as 1, so without the addition seeds 0 and 1 would give the same
  // message.
  Writer writer(seed + 1);
  std::string message(kHeaders);
  // Each part gets a third of the size, and the headers come on top. Every part ends in a line
  // break, so the next boundary starts a line.
  message += "--part\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
  message += writer.Text(size / 3, false);
  message += "--part\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n";
  message += writer.Text(size / 3, true);
  message += "--part\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  message += writer.Base64Image(size / 3);
  return message + "--part--\r\n";
}

std::string MakeOrdinaryMessage(std::size_t size) {
  if (!GetLoadedCorpus().isRead) return GenerateMessage(size, 0);
  const auto [plain, html] = JoinTexts(size);
  // Joined texts may not end in a line break, so one is put before each boundary. They are already
  // UTF-8, whatever their charset was.
  return std::string(kHeaders) + "--part\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
         plain + "\r\n--part\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html +
         "\r\n--part--\r\n";
}

void ForEachText(const std::string& message, const TextUse& use) {
  const Mime::Message parsed(message, Mime::BoundaryBreak::Keep);
  ForEachTextOf(parsed, parsed, use);
}

}  // namespace ZazeDovo::Engine::Bench
