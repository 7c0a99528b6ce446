#include "hwaccess/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TextFile.h"

namespace {

using hwaccess::Tokenizer;
using flash_test::TextFile;

// Every token of the file, with "|" for each line end passed by NextLine.
std::vector<std::string> Tokens(std::string_view text, std::string_view delimiters) {
  TextFile file(text);
  Tokenizer tokenizer;
  tokenizer.SetDelimiters(delimiters);
  std::vector<std::string> tokens;
  for (;;) {
    while (const char* token = tokenizer.GetToken(file.get())) tokens.emplace_back(token);
    if (!tokenizer.NextLine(file.get())) return tokens;
    tokens.emplace_back("|");
  }
}

struct TokenCase {
  const char* text;
  const char* delimiters;
  std::vector<std::string> tokens;
};

class TokenizerCases : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, SplitsLinesIntoTokens) {
  EXPECT_EQ(Tokens(GetParam().text, GetParam().delimiters), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizerCases,
    testing::Values(
        TokenCase{"a(b,c)\n", "(),", {"a", "b", "c", "|"}},
        TokenCase{"a(b,c)\n", "", {"a(b,c)", "|"}},
        TokenCase{" \t\va \f b\r\n", "", {"a", "b", "|"}},
        // A quoted token keeps blanks and delimiters; the quote ends it.
        TokenCase{"x \"p (q), r\"s t\n", "(),", {"x", "p (q), r", "s", "t", "|"}},
        // An unclosed quote runs to the end of the line, not beyond.
        TokenCase{"\"open quote\nnext\n", "", {"open quote", "|", "next", "|"}},
        // Tokens never cross a line end; the last line needs no newline.
        TokenCase{"a\n\nb", "", {"a", "|", "|", "b"}},
        TokenCase{"", "", {}},
        // A quote inside an ordinary token is an ordinary character.
        TokenCase{"ab\"c d\n", "", {"ab\"c", "d", "|"}}));

TEST(Tokenizer, EmptyQuotedStringIsNoToken) {
  TextFile file("\"\" after\n");
  Tokenizer tokenizer;
  EXPECT_EQ(tokenizer.GetToken(file.get()), nullptr);
  // The rest of the line is still there.
  EXPECT_STREQ(tokenizer.GetToken(file.get()), "after");
}

TEST(Tokenizer, LongTokenIsCutAndItsRestConsumed) {
  const std::string longToken(200, 'x');
  TextFile file(longToken + " next\n");
  Tokenizer tokenizer;
  const char* token = tokenizer.GetToken(file.get());
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(std::string(token), std::string(127, 'x'));
  EXPECT_STREQ(tokenizer.GetToken(file.get()), "next");
}

TEST(Tokenizer, ReadTokenKeepsSizeMinusOneCharacters) {
  TextFile file("abcdef \"quoted text\"\n");
  Tokenizer tokenizer;
  char buffer[4];
  EXPECT_EQ(tokenizer.ReadToken(file.get(), buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(tokenizer.ReadToken(file.get(), buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "quo");
  EXPECT_EQ(tokenizer.ReadToken(file.get(), buffer, 0), 0u);
  EXPECT_EQ(tokenizer.ReadToken(file.get(), buffer, sizeof buffer), 0u);
}

TEST(Tokenizer, TracesTokensAndLineEnds) {
  TextFile file("one (two)\nthree");
  Tokenizer tokenizer;
  tokenizer.SetDelimiters("(),");
  std::string trace;
  tokenizer.SetTrace([&trace](std::string_view text) { trace += text; });
  while (tokenizer.GetToken(file.get())) {
  }
  tokenizer.NextLine(file.get());
  while (tokenizer.GetToken(file.get())) {
  }
  EXPECT_EQ(tokenizer.NextLine(file.get()), 0);
  EXPECT_EQ(trace, "one two \nthree ");
}

TEST(Tokenizer, DelimiterSetKeepsAtMost31Characters) {
  Tokenizer tokenizer;
  tokenizer.SetDelimiters(std::string(40, ','));
  EXPECT_EQ(std::string(tokenizer.Delimiters()), std::string(31, ','));
}

}  // namespace
