/*
 * Checks how header text is cut into plain runs and encoded words, and how both are then turned
 * into UTF-8.
 */
#include "mime/text.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::Mime {
namespace {

using testing::FieldsAre;

TEST(Text, WordsAreDecodedButNotConverted) {
  // 0 marks plain text; a letter gives a word's encoding. In Q an underscore is a space, =5F a
  // real underscore, and the malformed =Z stays. Line breaks between two words disappear.
  EXPECT_THAT(ParseWords(" a \n b =?latin1?q?=e9_=5F=Z?=\n =?x?B?YQ?=c\"=?x?Q?\?=\" "),
              ElementsAre(FieldsAre(0, " a \n b"), FieldsAre('Q', "\xE9 _=Z"), FieldsAre('B', "a"),
                          FieldsAre(0, "c\""), FieldsAre('Q', ""), FieldsAre(0, "\" ")));
  EXPECT_THAT(ParseWords(""), IsEmpty());
}

TEST(Text, MalformedWordsArePlain) {
  for (const std::string text :
       {"=?", "=?x?Q", "=?x?Q?=", "=??Q?a?=", "=?x?Z?a?=", "=?x?Q?a b?=", "=?x?Q?a?b?="}) {
    EXPECT_THAT(ParseWords(text), ElementsAre(FieldsAre(0, text)));
  }
  EXPECT_THAT(ParseWords("=?=?x?Q?a?="), ElementsAre(FieldsAre(0, "=?"), FieldsAre('Q', "a")));
}

TEST(Text, EachWordIsConvertedFromItsOwnCharset) {
  CharsetConverter converter;
  // Plain \xFF passes through unconverted, whereas \xE9 in an unknown charset becomes a question
  // mark.
  EXPECT_EQ(DecodeToUtf8(" =?iso-8859-1?Q?=E9?=\n\t=?KOI8-R?B?wQ==?=  \xFF\n a =?none?Q?=E9?= ",
                         converter),
            " \u00E9\u0430  \xFF a ? ");
}

}  // namespace
}  // namespace ZazeDovo::Engine::Mime
