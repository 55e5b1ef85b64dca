/*
 * Positions forms on a monitor, measures text for sizing them, and enlarges pictures and list
 * items when the resolution changes. The placement functions work out a corner and size and mostly
 * pass them through FitIntoWorkArea before setting the bounds; centring skips that step. The
 * measuring functions build on SplitLines, so width and line count agree on what a line is. The
 * rescaling functions change objects in place from their current size, so each should run once per
 * change of resolution.
 */
#include "foundation/ui/WinPlacement.h"
#include "platform/rtl/Handles.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

const TPoint DefaultDialogPos(-1, -1);

// ---- placement ----

void FitIntoWorkArea(const TScreen& Scr, int& Left, int& Top, int Height, int Width) {
  const TMonitor m = Scr.MonitorFromPoint(TPoint(Left, Top));
  const TRect& area = m.WorkareaRect;
  auto scale = [&m](int V) { return MulDiv(V, m.PixelsPerInch, 96); };
  // The margin applies only when the rectangle sticks out. With a work area of 0 to 1920 at 96
  // dpi, left 1800 and width 400 give 1920 - 400 - 20 = 1500.
  if (Left + Width > area.Right) Left = area.Right - Width - scale(20);
  // Checked after the right edge, so that a rectangle too wide for the area keeps its left side
  // visible; the vertical pair below does the same for the top.
  if (Left < area.Left) Left = area.Left + scale(20);
  if (Top + Height > area.Bottom) Top = area.Bottom - Height - scale(30);
  if (Top < area.Top) Top = area.Top + scale(20);
}

void FitFormIntoWorkArea(const TScreen& Scr, TForm* Form) {
  TRect r = Form->BoundsRect();
  int left = r.Left, top = r.Top;
  // The height comes before the width in this call, unlike in SetBounds.
  FitIntoWorkArea(Scr, left, top, r.Height(), r.Width());
  if (left != r.Left || top != r.Top) Form->SetBounds(left, top, r.Width(), r.Height());
}

void PlaceForm(const TScreen& Scr, TForm* Form, TPoint APos, bool Above) {
  TRect r = Form->BoundsRect();
  const int w = r.Width(), h = r.Height();
  Form->Position = poDesigned;
  auto centreIn = [&](const TRect& Area) {
    Form->SetBounds(Area.Left + (Area.Width() - w) / 2, Area.Top + (Area.Height() - h) / 2, w, h);
  };
  // Only these two pairs are markers; with X = -1 and Y = 50 the form keeps its own left and takes
  // 50 as top.
  if (APos.X == -1 && (APos.Y == 0 || APos.Y == -1)) {
    TForm* main = Application->MainForm();
    // If the main form is missing, hidden or the form being placed, the code goes on to centre on
    // a monitor instead.
    if (APos.Y == -1 && main && main != Form && main->Showing()) {
      centreIn(main->BoundsRect());
      return;
    }
    // The form's own monitor is the starting choice and stays for dmDesktop, or when no other form
    // can serve as reference.
    TMonitor mon = Scr.MonitorFromWindow(Form->Handle());
    if (Form->DefaultMonitor == dmPrimary) {
      mon = Scr.PrimaryMonitor();
    } else if (Form->DefaultMonitor != dmDesktop) {
      TForm* ref = Form->DefaultMonitor == dmMainForm ? main : Scr.ActiveForm();
      if (!ref) ref = main;
      if (ref && ref != Form) mon = Scr.MonitorFromWindow(ref->Handle());
    }
    centreIn(mon.WorkareaRect);
    return;
  }
  int left = APos.X >= 0 ? APos.X : r.Left;
  int top = APos.Y >= 0 ? APos.Y : r.Top;
  // Moved up before fitting, so the final position is what gets checked: Y = 500 and height 200
  // give top 300.
  if (Above) top -= h;
  FitIntoWorkArea(Scr, left, top, h, w);
  Form->SetBounds(left, top, w, h);
}

void PlaceMainForm(const TScreen& Scr, TForm* Form, const TWindowPlace& Place, bool WithSize) {
  // Must precede the reading of Width and Height below, which then include the frame around the
  // stored client size.
  if (WithSize)
    Form->SetClientSize(Place.Width > 0 ? Place.Width : Form->ClientWidth(),
                        Place.Height > 0 ? Place.Height : Form->ClientHeight());
  int left = Place.Left, top = Place.Top, width = Form->Width(), height = Form->Height();
  const TFormBorderStyle border = Form->BorderStyle();
  if (border == bsSizeable || border == bsSizeToolWin) {
    const TMonitor m = Scr.MonitorFromPoint(TPoint(left, top));
    const TRect& area = m.WorkareaRect;
    auto scale = [&m](int V) { return MulDiv(V, m.PixelsPerInch, 96); };
    // Leaves room for the margins on both sides before fitting: in a 1920 x 1040 area at 96 dpi
    // the form gets at most 1880 x 990. Forms with other borders keep their size.
    width = std::min(width, area.Width() - 2 * scale(20));
    height = std::min(height, area.Height() - scale(20) - scale(30));
  }
  FitIntoWorkArea(Scr, left, top, height, width);
  Form->SetBounds(left, top, width, height);
}

TWindowPlace MainFormPlace(const TForm& Form) {
  // Outer position but client size, the same mix that PlaceMainForm takes back when called with
  // WithSize.
  return TWindowPlace{Form.Left(), Form.Top(), Form.ClientWidth(), Form.ClientHeight()};
}

// MulDiv rounds to the nearest integer: 5 at 144 dpi is 7.5 and becomes 8.
int ScaleToFormDpi(int Value, const TForm* Form) { return MulDiv(Value, Form->Monitor().PixelsPerInch, 96); }
int ScaleToMonitorDpi(int Value, const TMonitor& Monitor) { return MulDiv(Value, Monitor.PixelsPerInch, 96); }

// ---- measuring ----

namespace {
// Splits only at CR LF; a lone line feed stays inside its line. The result is never empty: ""
// gives one empty line, and "a\r\nb\r\n" gives three, the last one empty.
std::vector<std::wstring> SplitLines(const std::wstring& Text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (true) {
    size_t p = Text.find(L"\r\n", start);
    if (p == std::wstring::npos) {
      lines.push_back(Text.substr(start));
      return lines;
    }
    lines.push_back(Text.substr(start, p - start));
    start = p + 2;
  }
}
}  // namespace

int CountLines(const std::wstring& Text) { return static_cast<int>(SplitLines(Text).size()); }

int GetMaxTextWidth(const std::wstring& Text, TCanvas& Canvas) {
  int w = 0;
  for (const auto& line : SplitLines(Text)) w = std::max(w, Canvas.TextWidth(line));
  return w;
}

int GetTextWidth(const std::wstring& Text, const TFont& Font) {
  TMeasureCanvas c;
  c.Font = Font;
  return c.TextWidth(Text);
}

int GetMaxTextWidthFont(const std::wstring& Text, const TFont& Font) {
  TMeasureCanvas c;
  c.Font = Font;
  return GetMaxTextWidth(Text, c);
}

int GetMaxListWidth(const TStringList& Strings, const TFont& Font) {
  TMeasureCanvas c;
  c.Font = Font;
  int w = 0;
  // Each entry is measured whole, without splitting at line breaks; an empty list gives 0.
  for (int i = 0; i < Strings.Count(); ++i) w = std::max(w, c.TextWidth(Strings[i]));
  return w;
}

TSize GetTextSize(const std::wstring& Text, const TFont& Font) {
  TMeasureCanvas c;
  c.Font = Font;
  // The height of "X" stands for every line, so an empty text is still one line high.
  return TSize{GetMaxTextWidth(Text, c), c.TextHeight(L"X") * CountLines(Text)};
}

// ---- rescaling ----

namespace {
// The pictures of a form grow from 120 % on; they never shrink here (their
// resolution goes along, so the buttons paint them at the form's size).
bool GrowsPictures(int OldDpi, int NewDpi) { return OldDpi > 0 && MulDiv(100, NewDpi, OldDpi) >= 120; }

void ScaleGlyph(TBitmap& Glyph, int OldDpi, int NewDpi) {
  if (Glyph.Empty()) return;
  // The copy is the source for the stretching, because the glyph itself is resized below.
  TBitmap old;
  old.Assign(Glyph);
  const int w = MulDiv(old.Width(), NewDpi, OldDpi), h = MulDiv(old.Height(), NewDpi, OldDpi);
  // GDI may batch drawing calls; flushing completes them before the pixels are read directly from
  // memory.
  GdiFlush();
  // The bottom-left pixel is the glyph's transparent colour; the new
  // background takes it so that transparency survives.
  const uint32_t key = old.Pixels()[(old.Height() - 1) * old.Width()];
  Glyph.SetSize(w, h);
  Glyph.PixelsPerInch = MulDiv(old.PixelsPerInch, NewDpi, OldDpi);
  TCanvas& c = Glyph.Canvas();
  // The pixel holds red in its high colour byte, a COLORREF in its low one: 0x00FF8000 becomes
  // RGB(255, 128, 0).
  c.BrushColor = RGB((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF);
  c.FillRect(TRect(0, 0, w, h));
  c.StretchDraw(TRect(0, 0, w, h), old);
}
}  // namespace

void ScaleGlyphs(TControl* Control, int OldDpi, int NewDpi) {
  // The ratio is rounded to whole percent: 96 to 120 dpi is 125 and scales, 144 to 168 is 117 and
  // does not.
  if (!GrowsPictures(OldDpi, NewDpi)) return;
  for (TControl* c : Control->Controls()) {
    if (auto* b = dynamic_cast<TBitBtn*>(c); b && !b->Glyph().Empty()) {
      ScaleGlyph(b->Glyph(), OldDpi, NewDpi);
      b->GlyphChanged();
    }
    // Outside the test above, so that buttons nested in panels or other containers are reached
    // too.
    ScaleGlyphs(c, OldDpi, NewDpi);
  }
}

void ScaleImageList(TImageList& ImageList, int OldDpi, int NewDpi) {
  if (!GrowsPictures(OldDpi, NewDpi)) return;
  const int w = MulDiv(ImageList.Width(), NewDpi, OldDpi), h = MulDiv(ImageList.Height(), NewDpi, OldDpi);
  HIMAGELIST scaled = StretchImageList(ImageList.Handle(), w, h);
  // On failure the list keeps its old images, size and resolution.
  if (!scaled) return;
  const int ppi = MulDiv(ImageList.PixelsPerInch, NewDpi, OldDpi);
  ImageList.SetHandle(scaled, w, h);
  ImageList.PixelsPerInch = ppi;
}

void ScaleComboItemHeights(TControl* Control, int OldDpi, int NewDpi) {
  // There is no 120 % threshold here, and heights can shrink as well. Each call multiplies the
  // current height: 16 becomes 24 from 96 to 144 dpi, and a repeated call would make it 36.
  if (OldDpi == NewDpi || OldDpi <= 0) return;
  for (TControl* c : Control->Controls()) {
    if (auto* cb = dynamic_cast<TComboBox*>(c);
        cb && (cb->Style() == csOwnerDrawFixed || cb->Style() == csOwnerDrawVariable))
      cb->SetItemHeight(MulDiv(cb->ItemHeight(), NewDpi, OldDpi));
    ScaleComboItemHeights(c, OldDpi, NewDpi);
  }
}

