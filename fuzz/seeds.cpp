// Writes the first corpus of every fuzz target: fuzz_seeds FOLDER makes FOLDER/TARGET/NAME.
// The seeds are small and well formed, so that the fuzzers start from every layout they read.

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

#include "common/bytes.h"
#include "diff/bindiff.h"
#include "fuzzing.h"
#include "obfusign/obfuscator.h"
#include "support/answerbuilder.h"
#include "support/packagebuilder.h"
#include "support/rulesetfolder.h"

namespace ZazeDovo::Engine::Fuzzing {
namespace {

using namespace std::literals;
using Seeds = std::map<std::string, std::string>;  // Contents by name.

// The s suffix keeps the zero bytes; a string built from the plain literal would end at the first
// one.
const std::string kGif =
    "GIF89a\x40\x01\xC8\x00\xF7\x05\x31!\xF9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;"s;
const std::string kPng =
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x02\x80\0\0\x01\xE0\x08\x06\0\0\0\x35\xD1\xDC\xE4"
    "\0\0\0\0IEND\xAE\x42\x60\x82"s;
const std::string kJpeg =
    "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xFE\0\x05hi\0"
    "\xFF\xC0\0\x11\x08\x01\xE0\x02\x80\x03\x01\x22\0\x02\x11\x01\x03\x11\x01"
    "\xFF\xDA\0\x08\x01\x01\0\0\x3F\0scan data\xFF\xD9"s;
const std::string kPdf =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 >>\nstream\nxyz\nendstream\n"
    "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";

// In lines of 76 characters, as mail carries it.
std::string Base64(std::string_view bytes) {
  // EVP_EncodeBlock also writes a terminating zero, so the buffer must be larger than the text.
  // Its result leaves that zero out, and the resize cuts the string to it.
  std::string text(EVP_ENCODE_LENGTH(bytes.size()), '\0');
  text.resize(
      EVP_EncodeBlock(AsWritableBytes(text), AsBytes(bytes), static_cast<int>(bytes.size())));
  // Each break adds two characters, hence the step of 78. A text of 200 characters gets breaks at
  // 76 and 154, which makes lines of 76, 76 and 48; one of exactly 76 gets none, so the text never
  // ends in a break.
  for (std::size_t end = 76; end < text.size(); end += 78) text.insert(end, "\r\n");
  return text;
}

Seeds MessageSeeds() {
  // There is no blank line at the end, because each seed goes on with its own content headers and
  // closes the block itself.
  const std::string headers =
      "Received: from mail.example.org (mail.example.org [192.0.2.1])\r\n"
      "\tby mx.example.com with ESMTP id 123; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
      "From: =?UTF-8?B?U8O2bmtl?= <sender@example.org>\r\n"
      "To: One <one@example.com>, two@example.com, Group: three@example.com;\r\n"
      "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= and more\r\n"
      "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
      "Message-ID: <id@example.org>\r\n"
      "MIME-Version: 1.0\r\n";
  // The first link has the form that the redirector pattern in kNodeSettings matches, with its
  // destination percent-encoded in the query. That destination and the image's host are the same
  // IPv4 address, once as a single decimal number and once with hexadecimal parts. The last link
  // stands only inside a script.
  const std::string html =
      "<html><body><p>Visit <a href=\"http://www.example.com/url?q=http%3A%2F%2F3232235777%2F\">"
      "our &amp; shop&#33;</a> or <img src=\"http://0xC0.0xA8.1.1/x.gif\">, &lt;now&gt;.</p>"
      "<!-- note --><script>var a = 'http://hidden.example.net';</script></body></html>\r\n";
  // Makes one body part without its boundary line. The name goes into quotes unescaped, so it must
  // not contain a quote itself. The line break at the end lets the next boundary start on a line
  // of its own.
  const auto attachment = [](std::string_view type, std::string_view name, std::string_view file) {
    return "Content-Type: "s.append(type)
        .append("; name=\"")
        .append(name)
        .append(
            "\"\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"")
        .append(name)
        .append("\"\r\n\r\n")
        .append(Base64(file))
        .append("\r\n");
  };
  // In the quoted-printable seed a soft line break cuts "http" in two, so the link appears only
  // once the body is decoded. The multipart seed nests one boundary in another and carries a whole
  // message as a part, which gives the walk several levels to descend.
  return {
      {"plain", headers + "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                          "Hello. Our offer is at http://example.com/offer and www.example.net.\r\n"
                          "Write to sales@example.com. It ends soon! Really.\r\n"},
      {"quoted-printable", headers + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                     "Gr=FC=DFe aus K=F6ln, h=\r\nttp://example.com/=3Fa=3Db\r\n"},
      {"html", headers + "Content-Type: text/html; charset=utf-8\r\n\r\n" + html},
      {"multipart",
       headers +
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "preamble\r\n--outer\r\n"
           "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
           "--inner\r\nContent-Type: text/plain\r\n\r\nSee http://example.com/.\r\n"
           "--inner\r\nContent-Type: text/html\r\n\r\n" +
           html + "--inner--\r\n--outer\r\n" + attachment("image/gif", "a.gif", kGif) +
           "--outer\r\n" + attachment("image/png", "b.png", kPng) + "--outer\r\n" +
           attachment("image/jpeg", "c.jpg", kJpeg) + "--outer\r\n" +
           attachment("application/pdf", "d.pdf", kPdf) +
           "--outer\r\nContent-Type: message/rfc822\r\n\r\n"
           "From: inner@example.org\r\nSubject: inner\r\n\r\nInner body http://inner.example/\r\n"
           "--outer--\r\nepilogue\r\n"},
      {"utf-16", headers +
                     "Content-Type: text/plain; charset=utf-16le\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n" +
                     Base64("H\0i\0 \0\xE4\0 \0w\0w\0w\0.\0e\0x\0.\0c\0o\0m\0"s) + "\r\n"},
  };
}

Seeds AttachmentSeeds() {
  // The zip entry is no archive, only a signature and filler: data that belongs to none of the
  // four formats above.
  return {{"gif", kGif}, {"png", kPng}, {"jpeg", kJpeg}, {"pdf", kPdf}, {"zip", "PK\x03\x04rest"}};
}

Seeds PreferenceSeeds() {
  // One removal names an address that an earlier line added, the other an address that no line
  // added. The entries mix plain addresses with both wildcards, * and ?.
  return {{"all",
           "# preferences\n"
           "stop_at_threshold_value 7.5\n"
           "score RULE 2.5\nscore OTHER -1\n"
           "whitelist_from friend@example.com *@partner.example.org\n"
           "unwhitelist_from friend@example.com\n"
           "blacklist_from spam?@example.net *.bad.example\n"
           "unblacklist_from x@y.z\n"
           "whitelist_to me@example.com\nblacklist_to nobody@example.com\n"}};
}

// The target shows each seed both with and without the key check, so one of its two attempts meets
// data that was hidden the other way.
Seeds HiddenFileSeeds() {
  const std::string plain = "config = {thresholdDropout = true}\n";
  return {{"key-check", Obfusign::Obfuscator::Hide(plain, true, GetHiddenFileKey())},
          {"no-key-check", Obfusign::Obfuscator::Hide(plain, false, GetHiddenFileKey())},
          {"one-byte", Obfusign::Obfuscator::Hide("x", true, GetHiddenFileKey())}};
}

// Every hash type in both layouts. A table has a power of two of slots, at least four.
Seeds HashListSeeds() {
  Seeds seeds = {{"sha1-array", HashListFile({"example.com", "example.org"})}};
  const struct {
    const char* name;
    DWORD algorithm;
    std::size_t width;
  } hashes[] = {{"sha1", 0, 20}, {"bitjumble", 1, 4}, {"lookup32", 2, 4}, {"lookup64", 3, 8}};
  for (const auto& [name, algorithm, width] : hashes) {
    for (const DWORD layout : {0u, 1u}) {
      std::string file = "QzHashes\0"s + "01\0"s;
      for (const DWORD field : {3u, algorithm, layout}) AppendLittleEndian(file, field);
      // Three slots are enough for an array, but three is no power of two, so a table takes four.
      const std::size_t slots = layout == 0 ? 3 : 4;
      // A slot's hash is its number repeated over the full width: slot 2 of a four-byte type is 02
      // 02 02 02. The hashes are thus distinct and in ascending order.
      for (std::size_t slot = 0; slot < slots; ++slot) file.append(width, static_cast<char>(slot));
      if (layout == 1) file += '\x45';
      seeds[std::string(name) + (layout == 0 ? "-array" : "-table")] = file;
    }
  }
  return seeds;
}

Seeds IPv4ListSeeds() {
  // Each range contains an address that the target asks for. The second is a single address, with
  // equal ends, and the last has a mask with only the top bit set.
  return {{"ranges", IPv4ListFile({{"10.0.0.0", "10.255.255.255", 1},
                                   {"127.0.0.2", "127.0.0.2", 6},
                                   {"192.168.0.0", "192.168.1.255", 0x80000000}})}};
}

Seeds RegexRecordSeeds() {
  // The second file has several records, so that the fuzzer also starts from data where reading
  // must go on after the first one.
  return {{"one", RegexFile({"(?i)viagra"})},
          {"three", RegexFile({R"(\bfree\s+money\b)", "^[a-z]+$", "(a|b)*c{2,5}"})}};
}

Seeds TarSeeds() {
  // The target asks for the payload of "inventory", so a member needs that very name. The empty
  // member has no data blocks, so the next header or the end follows its own header directly.
  const std::string archive = TarMember("inventory", "core 2\n") +
                              TarMember("core/main.lua", "function main() end\n") +
                              TarMember("empty", "") + kTarEnd;
  return {{"tar", archive},
          {"tar.gz", Gzip(archive)},
          {"package.gz", PackageBuilder("core", 2)
                             .Manifest({{"script", "main.lua"}})
                             .Full("main.lua", "function main() end\n")
                             .Build()}};
}

Seeds UpdateAnswerSeeds() {
  const TestKeys keys;
  const std::string package = PackageBuilder("core", 2).Full("main.lua", "x = 1\n").Build();
  // This answer mixes a package with another attachment and a plain text part, so the decoder has
  // parts to tell apart. The failed answer has a status and no parts at all.
  return {{"packages", AnswerBuilder(keys, "X-ZO3-Status: 0\r\nX-ZO3-Period: 3600\r\n")
                           .Package("core", package)
                           .Attachment("other", "bytes", "X-Encrypted: yes\r\n")
                           .Part("Content-Type: text/plain\r\n", "note")
                           .Build()},
          {"not-modified", kNotModified},
          {"failed", AnswerBuilder(keys, "X-ZO3-Status: 3\r\n").Build()}};
}

Seeds PatchSeeds() {
  const std::string source =
      "function main(context)\n  local root = context:GetDecompositionRoot()\nend\n";
  // The target text keeps every line of the source and adds some before, between and after them,
  // so the edit has both common and new text.
  const std::string target =
      "-- new\nfunction main(context)\n  local root = context:GetDecompositionRoot()\n"
      "  return root\nend\nfunction other() end\n";
  // The source that is joined must be the one that the diff was made from. With an empty source
  // the input starts with two zero bytes and the rest is the diff.
  return {{"edit", JoinPatchInput(source, Diff::BinDiff::Create(source, target))},
          {"from-empty", JoinPatchInput("", Diff::BinDiff::Create("", target))},
          {"to-empty", JoinPatchInput(source, Diff::BinDiff::Create(source, ""))}};
}

}  // namespace
}  // namespace ZazeDovo::Engine::Fuzzing

int main(int argc, char** argv) {
  using namespace ZazeDovo::Engine::Fuzzing;
  if (argc != 2) {
    std::cerr << "Usage: fuzz_seeds FOLDER\n";
    return 2;
  }
  // The table holds functions, not seeds, so a target's seeds are made only when its turn comes.
  // Each name becomes a folder under the one given.
  const std::pair<const char*, Seeds (*)()> targets[] = {
      {"attachment", AttachmentSeeds},  {"hashlist", HashListSeeds},
      {"hiddenfile", HiddenFileSeeds},  {"ipv4list", IPv4ListSeeds},
      {"message", MessageSeeds},        {"patch", PatchSeeds},
      {"preferences", PreferenceSeeds}, {"regexrecord", RegexRecordSeeds},
      {"tarreader", TarSeeds},          {"updateanswer", UpdateAnswerSeeds},
  };
  for (const auto& [target, make] : targets) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
    // Folders that exist already are no error, so the program can run again over an old corpus: it
    // replaces files of the same names and leaves the others.
    std::filesystem::create_directories(folder);
    for (const auto& [name, content] : make()) {
      std::ofstream(folder / name, std::ios::binary) << content;
    }
  }
  return 0;
}
