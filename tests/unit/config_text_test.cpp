// The dialog's text rules: the download-time field, the shown web address, the web-movie test,
// the banner's address and the readme's line breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/config_text.h"

namespace flashsaver {
namespace {

TEST(DownloadTime, FieldValuesStayWithinOneToTenThousand) {
  const struct {
    int64_t stored;
    int32_t shown;
  } cases[] = {{0, 1},         {-5, 1},        {1, 1},         {20, 20},
               {10000, 10000}, {10001, 10000}, {99999, 10000}, {int64_t{1} << 40, 10000}};
  for (const auto& c : cases) EXPECT_EQ(ClampDownloadTime(c.stored), c.shown) << c.stored;
}

TEST(DownloadTime, TextThatIsNoIntegerGivesOne) {
  const struct {
    const char* text;
    int32_t seconds;
  } cases[] = {
      {"20", 20},       {"1", 1},
      {"10000", 10000}, {"10001", 10000},
      {"0", 1},         {"-3", 1},
      {"+7", 7},        {" 42", 42},
      {"", 1},          {"abc", 1},
      {"12a", 1},       {"4 2", 1},
      {"-", 1},         {"99999999999999999999999", 10000},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadTimeFromText(c.text), c.seconds) << c.text;
}

TEST(ShownWebsite, CutsHttpInAnyCaseAndKeepsAHundredCharacters) {
  const std::string long_host(150, 'a');
  const struct {
    std::string website;
    std::string shown;
  } cases[] = {
      {"http://www.example.com", "www.example.com"},
      {"HTTP://www.example.com", "www.example.com"},
      {"Http://x", "x"},
      {"https://www.example.com", "https://www.example.com"},
      {"www.example.com", "www.example.com"},
      {"http://", ""},
      {"http:/", "http:/"},
      {"", ""},
      {"http://" + long_host, long_host.substr(0, 100)},
      {long_host, long_host},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownWebsite(c.website), c.shown) << c.website;
}

TEST(ListMentionsWeb, AnyItemWithHttpInAnyCase) {
  const struct {
    std::vector<std::string> items;
    bool web;
  } cases[] = {
      {{}, false},
      {{"movie1.swf", "(File) C:\\intro.swf"}, false},
      {{"movie1.swf", "(URL) HTTP://example.com/a.swf"}, true},
      {{"http://example.com/a.swf"}, true},
      {{"https://example.com/a.swf"}, false},
      {{"movie_http:", "//x"}, false},  // the line break between items breaks the word
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListMentionsWeb(c.items), c.web) << (c.items.empty() ? "" : c.items.back());
  }
}

TEST(BannerAddress, SchemeAddedWhenMissing) {
  EXPECT_EQ(BannerAddress(""), "");
  EXPECT_EQ(BannerAddress("www.example.com"), "http://www.example.com");
  EXPECT_EQ(BannerAddress("http://www.example.com"), "http://www.example.com");
  EXPECT_EQ(BannerAddress("ftp://files.example.com"), "ftp://files.example.com");
  EXPECT_EQ(BannerAddress("mailto:someone@example.com"), "http://mailto:someone@example.com");
}

TEST(TextWithWindowsLineBreaks, EveryBreakBecomesCrLf) {
  EXPECT_EQ(TextWithWindowsLineBreaks("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(TextWithWindowsLineBreaks("\n\n"), "\r\n\r\n");
  EXPECT_EQ(TextWithWindowsLineBreaks("\r\n\r"), "\r\n\r\n");
  EXPECT_EQ(TextWithWindowsLineBreaks(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(TextWithWindowsLineBreaks(""), "");
}

}  // namespace
}  // namespace flashsaver
