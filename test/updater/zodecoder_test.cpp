#include "updater/zodecoder.h"

#include "support/answerbuilder.h"
#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using testing::Pair;

class Decoding : public testing::Test {
 protected:
  ZoDecoder Decode(std::string_view answer) {
    m_failures.clear();
    return {answer, [this](vorn_result code, const char*, const std::string& name) {
              m_failures.emplace_back(name, code);
            }};
  }

  std::string Sealed(std::string_view package) const { return m_keys.Sign(m_keys.Hide(package)); }

  TestKeys m_keys;
  ScopedConfig m_config{m_keys.GetConfig()};
  std::vector<std::pair<std::string, vorn_result>> m_failures;
};

TEST_F(Decoding, TakesOnlyBinaryAttachments) {
  const std::string bytes = "\r\n\0\n\r"s;
  const std::string answer =
      AnswerBuilder(m_keys)
          .Package("core\0rest"s, bytes)
          .Part(
              "content-disposition: Attachment; filename=x\r\n"
              "CONTENT-TRANSFER-ENCODING: BINARY\r\nx-zo3-component-name: cased\r\n",
              Sealed("cased"))
          .Part("Content-Disposition: inline\r\nContent-Transfer-Encoding: binary\r\n", Sealed("a"))
          .Part("Content-Disposition: attachment\r\nContent-Transfer-Encoding: base64\r\n", "")
          .Attachment("marked", m_keys.Sign(m_keys.Hide("marked", false)), "X-Encrypted:  YES \r\n")
          .Build();
  EXPECT_THAT(Decode(answer).GetZoFiles(),
              ElementsAre(Pair("cased", "cased"), Pair("core", bytes), Pair("marked", "marked")));
  EXPECT_THAT(m_failures, IsEmpty());
}

TEST_F(Decoding, ASignatureMayEndInALineEnd) {
  AnswerBuilder answer(m_keys);
  for (const char last : {'\r', '\n'}) {
    std::string sealed;
    for (int attempt = 0; !sealed.ends_with(last); ++attempt) {
      sealed = Sealed(std::to_string(attempt));
    }
    answer.Attachment(std::to_string(last), sealed);
  }
  EXPECT_EQ(Decode(answer.Build()).GetZoFiles().size(), 2u);
}

TEST_F(Decoding, ReportsEachBadPartAndGoesOn) {
  std::string altered = Sealed("package");
  altered[5] ^= 1;
  const std::string withoutKeyCheck = m_keys.Sign(m_keys.Hide("package", false));
  const std::string answer =
      AnswerBuilder(m_keys)
          .Package("good", "first")
          .Package("good", "second")
          .Attachment("empty", "")
          .Attachment("altered", altered)
          .Attachment("marked", altered, "X-Encrypted: yes\r\n")
          .Attachment("foreign", TestKeys().Sign(m_keys.Hide("package")))
          .Attachment("unmarked", withoutKeyCheck, "X-Encrypted: yes sir\r\n")
          .Attachment("overlong", m_keys.Sign("\x40\0\0\0"s))
          .Attachment("negative", m_keys.Sign("\xFF\xFF\xFF\xFF 8 bytes"))
          .Package("last", "last")
          .Build();
  EXPECT_THAT(Decode(answer).GetZoFiles(),
              ElementsAre(Pair("good", "first"), Pair("last", "last")));
  EXPECT_THAT(
      m_failures,
      ElementsAre(Pair("good", VORN_E_UNEXPECTED), Pair("empty", VORN_E_CRYPTO_IO),
                  Pair("altered", VORN_E_SIGNATURE_MISMATCH),
                  Pair("marked", VORN_E_SIGNATURE_MISMATCH), Pair("foreign", VORN_E_DECRYPT),
                  Pair("unmarked", VORN_E_UNEXPECTED), Pair("overlong", VORN_E_CRYPTO_IO),
                  Pair("negative", VORN_E_STD_EXCEPTION)));
  EXPECT_EQ(ZoDecoder(answer, {}).GetZoFiles().size(), 2u);
}

TEST_F(Decoding, NothingPassesWithoutAUsableKey) {
  const std::string answer = AnswerBuilder(m_keys).Package("core", "package").Build();
  m_keys.GetFolder().Write("public.key", std::string(140, '\0'));
  EXPECT_THAT(Decode(answer).GetZoFiles(), IsEmpty());
  EXPECT_THAT(m_failures, ElementsAre(Pair("core", VORN_E_DECRYPT)));

  const ScopedConfig noKeys("");
  EXPECT_THAT(Decode(answer).GetZoFiles(), IsEmpty());
  EXPECT_THAT(m_failures, ElementsAre(Pair("core", VORN_E_CRYPTO_IO)));
}

TEST_F(Decoding, StatusLinesCountOnlyAheadOfTheBody) {
  AnswerBuilder answer(m_keys, "X-ZO3-Status: 0\r\nX-Note: HTTP/1.1 304 Not Modified\r\n");
  answer.Part("", "HTTP/1.1 304 Not Modified\r\n\r\nHTTP/1.1 500 Oops\r\n").Package("core", "x");
  const struct {
    std::string_view statusLines;
    vorn_result code;
    std::size_t files;
  } cases[] = {
      {"", VORN_OK, 1},
      {"HTTP/1.1 299\r\n", VORN_OK, 1},
      {"HTTP/1.0 200 Connected\r\nVia: proxy\r\n\r\nHTTP/1.1 200 OK\r\n", VORN_OK, 1},
      {"HTTP/1.1 304 Not Modified\r\n\r\nHTTP/1.1 200 OK\r\n", VORN_OK, 0},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", VORN_E_SERVER_ANSWER, 0},
      {"HTTP/1.1 404 Not Found\r\n", VORN_E_SERVER_ANSWER, 0},
  };
  for (const auto& test : cases) {
    std::size_t files = 0;
    EXPECT_RAISES(test.code, files = Decode(answer.Build(test.statusLines)).GetZoFiles().size());
    EXPECT_EQ(files, test.files) << test.statusLines;
  }
}

TEST_F(Decoding, StatusAndPeriodAreWholeIntegers) {
  const struct {
    std::string text;
    vorn_result asStatus;
    int asPeriod;
  } cases[] = {
      {"0", VORN_OK, 0},
      {" \t+5", VORN_E_SERVER_STATUS(5), 5},
      {"30", VORN_E_SERVER_STATUS(30), 30},
      {"32", VORN_E_SERVER_ANSWER, 32},
      {"-2", VORN_E_SERVER_ANSWER, -2},
      {"4294967296", VORN_E_SERVER_ANSWER, -1},
      {"+-0", VORN_E_SERVER_ANSWER, -1},
      {"0 ", VORN_E_SERVER_ANSWER, -1},
      {"", VORN_E_SERVER_ANSWER, -1},
  };
  for (const auto& test : cases) {
    EXPECT_RAISES(test.asStatus, Decode("X-ZO3-Status: " + test.text + "\r\n\r\n")) << test.text;
    const std::string answer = "X-ZO3-Status: 0\r\nX-ZO3-Update-Period: " + test.text + "\r\n\r\n";
    EXPECT_EQ(Decode(answer).GetUpdatePeriod(), test.asPeriod) << test.text;
  }
}

TEST_F(Decoding, APackageWithoutANameFailsTheAnswer) {
  AnswerBuilder answer(m_keys);
  answer.Package("core", "package")
      .Part("Content-Disposition: attachment\r\nContent-Transfer-Encoding: binary\r\n", "");
  EXPECT_RAISES(VORN_E_UNEXPECTED, Decode(answer.Build()));
}

TEST_F(Decoding, ACutAnswerNeverGivesACutPackage) {
  const std::string answer = AnswerBuilder(m_keys).Package("core", "package").Build();
  for (std::size_t size = 0; size < answer.size(); ++size) {
    ResultOf([&] {
      EXPECT_THAT(Decode(answer.substr(0, size)).GetZoFiles(),
                  testing::Each(Pair("core", "package")));
    });
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
