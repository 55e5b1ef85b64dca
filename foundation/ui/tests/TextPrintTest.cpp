/*
 * Lays out lines of text on a small page with LayoutPrintPages and checks the resulting items,
 * without a printer or a real font. SmallPage gives the paper and the header texts, and FixedWidth
 * does the measuring, so breaks can be worked out by counting characters. Texts then separates a
 * page's bold header from its plain body. A layout without enough room returns false and gives no
 * pages.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/TextPrint.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every character 10 units wide; bold ones 12.
int FixedWidth(const std::wstring& Text, bool Bold) { return static_cast<int>(Text.size()) * (Bold ? 12 : 10); }

TPrintLayout SmallPage() {
  TPrintLayout l;
  l.PageWidth = 400;  // usable 400 - 20 - 20 = 360: lines narrower than 36 characters
  l.PageHeight = 250;
  l.Margins = TRect(20, 10, 20, 10);
  l.FontHeight = 17;  // step 20
  l.Title = L"Log";
  l.FileName = L"C:\\logs\\run.log";
  l.PageText = L"Page: %u";
  l.FileText = L"File: ";
  return l;
}

// Header texts are bold and body lines are not, so Bold chooses between the two. The rule below
// the header is left out, and the order on the page is kept.
std::vector<std::wstring> Texts(const TPrintPage& Page, bool Bold) {
  std::vector<std::wstring> t;
  for (const TPrintItem& i : Page)
    if (!i.Rule && i.Bold == Bold) t.push_back(i.Text);
  return t;
}

TEST(PrintLayout, WrapsAndBreaksPages) {
  // A line must stay below 360 units, so it holds at most 35 characters (350). A continuation
  // starts with "* ", which counts towards its width. Fifty times x gives 35 in the first line and
  // the other 15 after the mark. A blank or backslash at the break stays on the upper line.
  const struct {
    const char* Name;
    std::vector<std::wstring> Lines;
    std::vector<std::vector<std::wstring>> Pages;  // the body lines of each page
  } cases[] = {
      {"short lines", {L"one", L"two"}, {{L"one", L"two"}}},
      {"path breaks after backslashes",
       {L"C:\\Program Files\\Backup tools\\logs\\very long name.txt"},
       {{L"C:\\Program Files\\Backup tools\\logs\\", L"* very long name.txt"}}},
      {"text breaks after blanks",
       {L"the quick brown fox jumps over the lazy dog again and again"},
       {{L"the quick brown fox jumps over the ", L"* lazy dog again and again"}}},
      {"no break character: by characters",
       {std::wstring(50, L'x')},
       {{std::wstring(35, L'x'), L"* " + std::wstring(15, L'x')}}},
      {"a first word too wide: by characters",
       {std::wstring(40, L'y') + L" z"},
       {{std::wstring(35, L'y'), L"* yyyyy z"}}},
      // 250 - 10 = 240 is the bottom edge: 10 + 20 + 20 + 20 = 70 for the
      // header, lines at 70, 90, ..., 230 (9 lines) on each page.
      {"page break",
       {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11"},
       {{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"}, {L"10", L"11"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TPrintPage> pages;
    ASSERT_TRUE(LayoutPrintPages(c.Lines, SmallPage(), FixedWidth, pages));
    ASSERT_EQ(pages.size(), c.Pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(Texts(pages[p], false), c.Pages[p]) << "page " << p + 1;
      // The header of every page.
      const std::wstring number = L"Page: " + std::to_wstring(p + 1);
      EXPECT_EQ(Texts(pages[p], true), (std::vector<std::wstring>{L"Log", number, L"File: C:\\logs\\run.log"}));
      // The right edge is 400 - 20 = 380. "Page: 1" has 7 bold characters, 7 * 12 = 84 units, and
      // so starts at 296.
      EXPECT_EQ(pages[p][1].X, 380 - FixedWidth(number, true)) << "page number right-aligned";
      EXPECT_EQ(pages[p][0].Y, 10);
      EXPECT_EQ(pages[p][2].Y, 30);
      EXPECT_TRUE(pages[p][3].Rule);
      EXPECT_EQ(pages[p][3].Y, 50);
      EXPECT_EQ(pages[p][3].X2, 380);
      EXPECT_EQ(pages[p][4].Y, 70) << "first body line";
      for (const TPrintItem& i : pages[p]) {
        EXPECT_LT(FixedWidth(i.Text, i.Bold), 361) << "fits: " << testing::PrintToString(i.Text);
        EXPECT_LT(i.Y, 240);
      }
    }
  }
}

TEST(PrintLayout, NoRoomPrintsNothing) {
  std::vector<TPrintPage> pages;
  TPrintLayout l = SmallPage();
  l.Margins = TRect(200, 10, 180, 10);  // usable 20: not even "* W"
  EXPECT_FALSE(LayoutPrintPages({L"text"}, l, FixedWidth, pages));
  EXPECT_TRUE(pages.empty());
  l.Margins = TRect(200, 10, 170, 10);  // 30: "* W" is 30, still too wide
  EXPECT_FALSE(LayoutPrintPages({L"text"}, l, FixedWidth, pages));
  l.Margins = TRect(200, 10, 169, 10);  // 31: one character a line
  ASSERT_TRUE(LayoutPrintPages({L"abcdef"}, l, FixedWidth, pages));
  ASSERT_EQ(pages.size(), 1u);
  // The first line carries no mark and holds three characters, 30 units; the later ones spend two
  // on "* " and have room for one.
  EXPECT_EQ(Texts(pages[0], false), (std::vector<std::wstring>{L"abc", L"* d", L"* e", L"* f"}));
}

}  // namespace
