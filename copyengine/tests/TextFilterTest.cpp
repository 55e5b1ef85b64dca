#include "copyengine/TextFilter.h"
#include <gtest/gtest.h>

namespace {

struct FilterCase {
  bool fileFilter;
  TFilterMode mode;
  const wchar_t* filter;
  const wchar_t* stored;  // Filter() after setting it
  const wchar_t* name;
  bool passes;
};

std::string Describe(const FilterCase& c) {
  return testing::PrintToString(std::wstring(c.filter)) + " on " + testing::PrintToString(std::wstring(c.name)) +
         (c.fileFilter ? " (file filter)" : "");
}

}  // namespace

TEST(TextFilter, MaskLists) {
  const FilterCase cases[] = {
      {false, fmInclude, L"*.txt|*.doc", L"*.txt|*.doc", L"a.TXT", true},
      {false, fmInclude, L"*.txt|*.doc", L"*.txt|*.doc", L"b.Doc", true},
      {false, fmInclude, L"*.txt|*.doc", L"*.txt|*.doc", L"a.pdf", false},
      {false, fmExclude, L"*.txt|*.doc", L"*.txt|*.doc", L"a.pdf", true},
      {false, fmOff, L"*.txt", L"*.txt", L"a.pdf", true},
      // "+" needs every item
      {false, fmInclude, L"+a*|*.txt", L"+a*|*.txt", L"abc.txt", true},
      {false, fmInclude, L"+a*|*.txt", L"+a*|*.txt", L"abc.doc", false},
      {false, fmInclude, L"+a*|*.txt", L"+a*|*.txt", L"x.txt", false},
      {false, fmInclude, L"+a*|!*.tmp", L"+a*|!*.tmp", L"a.tmp", false},
      // "!" negates an item
      {false, fmInclude, L"!*.tmp", L"!*.tmp", L"x.doc", true},
      {false, fmInclude, L"!*.tmp", L"!*.tmp", L"x.TMP", false},
      {false, fmExclude, L"!*.tmp", L"!*.tmp", L"x.tmp", true},
      // "*." takes names without extension
      {true, fmInclude, L"*.", L"*.", L"README", true},
      {true, fmInclude, L"*.", L"*.", L"README.md", false},
      // an item without extension means any extension (the "." is literal)
      {true, fmInclude, L"readme|*.txt", L"readme.*|*.txt", L"README.txt", true},
      {true, fmInclude, L"readme|*.txt", L"readme.*|*.txt", L"README", false},
      {true, fmInclude, L"readme|*.txt", L"readme.*|*.txt", L"readme2", false},
      {true, fmInclude, L"a*", L"a*.*", L"abc", false},
      {true, fmInclude, L"a*", L"a*.*", L"abc.d", true},
      {true, fmInclude, L"!a*.", L"!a*.", L"abc", false},
      {true, fmInclude, L"sub\\x", L"sub\\x.*", L"sub\\x.log", true},
      {true, fmInclude, L"*.txt|", L"*.txt", L"a.doc", false},
      // an empty item leaves the result as it is: first in a list of any
      // matching item, it decides at once, and everything passes
      {false, fmInclude, L"|*.txt", L"|*.txt", L"a.doc", true},
      {false, fmInclude, L"|*.txt", L"|*.txt", L"README", true},
      {false, fmExclude, L"|*.tmp", L"|*.tmp", L"a.doc", false},
      {false, fmInclude, L"|", L"|", L"a.doc", true},
      // later, after items that did not match, it changes nothing
      {false, fmInclude, L"*.txt||*.doc", L"*.txt||*.doc", L"a.doc", true},
      {false, fmInclude, L"*.txt||*.doc", L"*.txt||*.doc", L"a.pdf", false},
      {false, fmInclude, L"*.txt|", L"*.txt|", L"a.pdf", false},
      // in all-mode too
      {false, fmInclude, L"+|a*", L"+|a*", L"abc", true},
      {false, fmInclude, L"+|a*", L"+|a*", L"xbc", false},
      {false, fmInclude, L"+a*||*.txt", L"+a*||*.txt", L"abc.doc", false},
      // a file filter turns an empty item into ".*": names beginning with "."
      {true, fmInclude, L"|*.txt", L".*|*.txt", L"a.doc", false},
      {true, fmInclude, L"|*.txt", L".*|*.txt", L"a.txt", true},
      {true, fmInclude, L"|*.txt", L".*|*.txt", L".profile", true},
      {true, fmInclude, L"|*.txt", L".*|*.txt", L"README", false},
      {true, fmExclude, L"|*.txt", L".*|*.txt", L"a.doc", true},
      {true, fmInclude, L"*.txt||*.doc", L"*.txt|.*|*.doc", L"a.doc", true},
      {true, fmInclude, L"*.txt||*.doc", L"*.txt|.*|*.doc", L"a.pdf", false},
      {true, fmInclude, L"|", L".*", L"a.doc", false},
      {true, fmInclude, L"|", L".*", L".git", true},
      // nothing at all lets everything pass
      {false, fmInclude, L"", L"*", L"a.doc", true},
      {true, fmInclude, L"", L"*", L"README", true},
      // case folding beyond ASCII
      {false, fmInclude, L"\u00C9t\u00E9*.JP\u00C9G", L"\u00C9t\u00E9*.JP\u00C9G", L"\u00e9T\u00c9 1.jp\u00e9g", true},
  };
  for (const auto& c : cases) {
    TTextFilter f(c.fileFilter, true);
    f.SetMode(c.mode);
    f.SetFilter(c.filter);
    EXPECT_EQ(f.Filter(), c.stored) << Describe(c);
    EXPECT_EQ(f.MatchesFilter(c.name), c.passes) << Describe(c);
  }
}

TEST(TextFilter, RegularExpressions) {
  struct Case {
    bool ignoreCase;
    const wchar_t* expr;
    const wchar_t* name;
    bool passes;
  } cases[] = {
      {true, L"\\.txt$", L"notes.TXT", true},
      {true, L"\\.txt$", L"notes.txt.bak", false},
      // searched anywhere in the name
      {true, L"ote", L"notes.txt", true},
      {true, L"^\u00C9T\u00C9", L"\u00e9t\u00e9.doc", true},
      {false, L"^\u00C9T\u00C9", L"\u00e9t\u00e9.doc", false},
      {true, L"^.$", L"\U0001F600", true},
      // a lone surrogate in a name is no match, not an error
      {true, L"x", L"a\xD800x", true},
      {true, L"^a.x$", L"a\xD800x", false},
  };
  for (const auto& c : cases) {
    TTextFilter f(false, c.ignoreCase);
    f.SetRegular(true);
    f.SetMode(fmInclude);
    f.SetFilter(c.expr);
    EXPECT_EQ(f.Filter(), c.expr);
    EXPECT_EQ(f.MatchesFilter(c.name), c.passes) << testing::PrintToString(std::wstring(c.expr)) << " on "
                                                 << testing::PrintToString(std::wstring(c.name));
  }
  TTextFilter f(false, true);
  f.SetRegular(true);
  f.SetFilter(L"");
  EXPECT_EQ(f.Filter(), L".");
}

TEST(TextFilter, InvalidFilterRaisesAndLetsEverythingPass) {
  struct Case {
    bool regular;
    TFilterMode mode;
    const wchar_t* filter;
    const wchar_t* message;
    const wchar_t* fallback;
  } cases[] = {
      {true, fmInclude, L"(abc", L"Illegal regular expression!", L"."},
      {true, fmExclude, L"a[b", L"Illegal regular expression!", L"."},
      {false, fmInclude, L"*.txt|[abc", L"Illegal mask!", L"*"},
      {false, fmExclude, L"[z-a]", L"Illegal mask!", L"*"},
  };
  for (const auto& c : cases) {
    TTextFilter f(true, true);
    f.SetRegular(c.regular);
    f.SetMode(c.mode);
    f.SetFilter(c.regular ? L"^zzz" : L"zzz");
    try {
      f.SetFilter(c.filter);
      ADD_FAILURE() << "no error for " << testing::PrintToString(std::wstring(c.filter));
    } catch (const EFilterError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(f.Filter(), c.fallback);
    EXPECT_EQ(f.Mode(), c.mode);
    EXPECT_EQ(f.Regular(), c.regular);
    EXPECT_EQ(f.MatchAll(), c.fallback);
    // include passes everything, exclude nothing
    EXPECT_EQ(f.MatchesFilter(L"anything.doc"), c.mode == fmInclude);
  }
}

TEST(TextFilter, ResetAssignAndSeparator) {
  TTextFilter regular(false, true);
  regular.SetRegular(true);
  regular.SetMode(fmExclude);
  regular.SetFilter(L"^a");
  regular.SetSeparator(L';');

  TTextFilter copy(false, true);
  copy.Assign(regular);
  EXPECT_TRUE(copy.Regular());
  EXPECT_EQ(copy.Mode(), fmExclude);
  EXPECT_EQ(copy.Separator(), L';');
  // the copy tests with the same expression
  EXPECT_EQ(copy.Filter(), L"^a");
  EXPECT_FALSE(copy.MatchesFilter(L"abc"));
  EXPECT_TRUE(copy.MatchesFilter(L"bcd"));

  copy.Reset();
  EXPECT_FALSE(copy.Regular());
  EXPECT_EQ(copy.Mode(), fmOff);
  EXPECT_EQ(copy.Filter(), L"*");
  EXPECT_EQ(copy.MatchAll(), L"*");

  // the list is cut at the separator in force
  copy.SetMode(fmInclude);
  copy.SetSeparator(L'|');
  copy.SetFilter(L"*.txt;*.doc");
  EXPECT_FALSE(copy.MatchesFilter(L"a.doc"));
  copy.SetSeparator(L';');
  EXPECT_TRUE(copy.MatchesFilter(L"a.doc"));
  EXPECT_TRUE(copy.MatchesFilter(L"a.txt"));
}

// PCRE2 gives up on this name at its match limit (after about 0.4 s): the
// name is taken in both modes and the failure is reported once per filter
// text, while other names are decided as usual.
TEST(TextFilter, UndecidedNamesAreTakenAndReportedOnce) {
  const std::wstring expr = L"(a+)+b|c$";
  const std::wstring hard = std::wstring(24, L'a') + L"c";
  for (TFilterMode mode : {fmInclude, fmExclude}) {
    SCOPED_TRACE(mode == fmInclude ? "include" : "exclude");
    TTextFilter f(true, true);
    f.SetRegular(true);
    f.SetMode(mode);
    f.SetFilter(expr);
    std::vector<std::wstring> reports;
    f.OnError = [&](const TTextFilter& Sender, const std::wstring& Message) {
      EXPECT_EQ(&Sender, &f);
      reports.push_back(Message);
    };
    const bool matching = mode == fmInclude;
    EXPECT_EQ(f.MatchesFilter(L"aab"), matching);
    EXPECT_EQ(f.MatchesFilter(L"x.C"), matching);
    EXPECT_EQ(f.MatchesFilter(L"x.txt"), !matching);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(f.LastError().empty());

    EXPECT_TRUE(f.MatchesFilter(hard));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], f.LastError());
    EXPECT_NE(reports[0].find(L"\"" + expr + L"\""), std::wstring::npos) << testing::PrintToString(reports[0]);
    EXPECT_NE(reports[0].find(L"\"" + hard + L"\""), std::wstring::npos);
    EXPECT_NE(reports[0].find(L"match limit"), std::wstring::npos);
    EXPECT_EQ(f.MatchesFilter(L"x.txt"), !matching);
    if (mode == fmExclude) continue;

    // once per filter text: not again for the same text, again once it is set anew
    EXPECT_TRUE(f.MatchesFilter(hard + L"c"));
    EXPECT_EQ(reports.size(), 1u);
    f.SetFilter(expr);
    EXPECT_TRUE(f.LastError().empty());
    EXPECT_TRUE(f.MatchesFilter(hard));
    EXPECT_EQ(reports.size(), 2u);
  }
}
