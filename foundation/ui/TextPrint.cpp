/*
 * Breaks text lines into pieces that fit between the margins and places them, with a header per
 * page, as items with coordinates. One vertical position, y, is shared by the helper lambdas:
 * print moves it down, and pageCheck opens a page when it stands at the top or has reached the
 * bottom. Pages are opened only when a line is about to be printed, so empty input succeeds with
 * no pages.
 */
#include "foundation/ui/TextPrint.h"
#include "foundation/PathUtils.h"
#include "platform/rtl/SysUtils.h"

bool LayoutPrintPages(const std::vector<std::wstring>& Lines, const TPrintLayout& Layout,
                      const TPrintMeasure& Measure, std::vector<TPrintPage>& Pages) {
  Pages.clear();
  const int left = Layout.Margins.Left, top = Layout.Margins.Top;
  const int right = Layout.PageWidth - Layout.Margins.Right;
  const int bottom = Layout.PageHeight - Layout.Margins.Bottom;
  const int usable = right - left;
  const int step = Layout.FontHeight + 3;
  const std::wstring cont = L"* ";
  if (usable <= 0 || Measure(cont + L"W", false) >= usable) return false;
  // A page must hold its header and at least one line.
  if (top + 2 * step + 20 + step > bottom) return false;

  int y = top;
  auto newPage = [&] {
    // Added before the number is formatted, so the size is already this page's number, counting
    // from 1.
    Pages.emplace_back();
    TPrintPage& page = Pages.back();
    const std::wstring number = Format(Layout.PageText, {static_cast<unsigned>(Pages.size())});
    page.push_back({false, true, left, y, 0, Layout.Title});
    page.push_back({false, true, right - Measure(number, true), y, 0, number});
    y += step;
    page.push_back({false, true, left, y, 0,
                    Layout.FileText + ShortenPath(Layout.FileName, 80 - static_cast<int>(Layout.FileText.size()))});
    y += step;
    page.push_back({true, false, left, y, right, L""});
    y += 20;
  };
  auto pageCheck = [&] {
    // y == top means that a page is due. With the default layout text starts at 150 + 2 * 38 + 20
    // = 246; the 66th line stands at 2716, and the next, at 2754, passes 2750 and opens a page.
    if (y >= bottom) y = top;
    if (y == top) newPage();
  };
  auto print = [&](const std::wstring& Text) {
    Pages.back().push_back({false, false, left, y, 0, Text});
    y += step;
  };
  for (const std::wstring& line : Lines) {
    pageCheck();
    std::wstring prefix, rest = line;
    while (Measure(prefix + rest, false) >= usable) {
      std::wstring piece;
      while (true) {
        // Takes chunks up to and including a break character while they fit. With a limit of 10
        // and one unit per character, "alpha beta gamma" becomes "alpha ", "* beta " and "*
        // gamma".
        const size_t p = rest.find_first_of(L" \\}");
        if (p == std::wstring::npos) break;
        const std::wstring chunk = rest.substr(0, p + 1);
        if (Measure(prefix + piece + chunk, false) >= usable) break;
        piece += chunk;
        rest.erase(0, p + 1);
      }
      if (piece.empty()) {
        // At least one character is taken even if it is too wide, so that rest shrinks on each
        // pass and the loop ends.
        size_t n = 1;
        while (n < rest.size() && Measure(prefix + rest.substr(0, n + 1), false) < usable) ++n;
        piece = rest.substr(0, n);
        rest.erase(0, n);
      }
      print(prefix + piece);
      prefix = cont;
      pageCheck();
    }
    print(prefix + rest);
  }
  return true;
}
