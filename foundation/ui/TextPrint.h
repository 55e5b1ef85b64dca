// The page layout of a printed text: lines wrapped to the width between
// the margins, each page headed by the title, its number and the file name.
// A pure function of the lines, the page, the texts and a width measure, so
// that the layout is tested with a measure of its own and the viewer only
// draws what it gives.
#pragma once
#include "platform/rtl/Types.h"
#include <functional>
#include <string>
#include <vector>

// One thing placed on a page, in tenths of a millimetre from the page's
// top-left corner: a text at (X, Y), or a rule from (X, Y) to (X2, Y).
struct TPrintItem {
  bool Rule = false;
  bool Bold = false;
  int X = 0, Y = 0, X2 = 0;
  std::wstring Text;
  bool operator==(const TPrintItem&) const = default;
};
using TPrintPage = std::vector<TPrintItem>;

struct TPrintLayout {
  int PageWidth = 2000, PageHeight = 2900;  // tenths of a millimetre
  TRect Margins{200, 150, 100, 150};        // left, top, right, bottom
  int FontHeight = 35;
  std::wstring Title;     // left in the header
  std::wstring FileName;  // "File: " line of the header
  std::wstring PageText;  // "Page: %u"
  std::wstring FileText;  // "File: "
};
// The width of a text in the print font (bold for the header).
using TPrintMeasure = std::function<int(const std::wstring& Text, bool Bold)>;

// Pages of Lines: each page starts with a bold header (title, page number
// right-aligned, file line) and a rule; lines too wide for the space
// between the margins break after " ", "\" or "}" (else between
// characters), the continuations starting with "* ". False, and no pages,
// when the width between the margins has no room for "* " and a character.
bool LayoutPrintPages(const std::vector<std::wstring>& Lines, const TPrintLayout& Layout,
                      const TPrintMeasure& Measure, std::vector<TPrintPage>& Pages);
