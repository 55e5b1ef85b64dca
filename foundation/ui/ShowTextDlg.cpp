/*
 * Decodes a file into UTF-16 text, shows it in a viewer window and lets the user search, trim,
 * delete or print it. ShowTextFileEx makes the viewer when there is none and calls Execute, which
 * arranges the tool row and stores the file name; showing the form then runs FormShow, which loads
 * the file through LoadText, LoadTextFile and the decoders. The find dialog object holds the
 * search text, direction and options, so the find window, F3 and the section and error jumps work
 * on one search state. LoadPrinterSettings has to run before the viewer is created if a stored
 * position and font are to apply, because the settings file name is read at that moment.
 */
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WindowPlace.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/Printers.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Looks the text up at each call. DN_ at the call sites only marks a literal for translation, so a
// marked text still has to pass through here to be shown translated.
std::wstring Dlg(const wchar_t* Text) { return dgettext(DialogsTextDomain, Text); }

const wchar_t ViewSection[] = L"View";

// ---- decoding ----

bool DecodeUtf16(std::string_view Bytes, bool BigEndian, std::wstring& Text) {
  // UTF-16 comes in pairs of bytes; 5 bytes, for example, are refused rather than cut to 2
  // characters.
  if (Bytes.size() % 2 != 0) return false;
  std::wstring t(Bytes.size() / 2, L'\0');
  for (size_t i = 0; i < t.size(); ++i) {
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the other
    // half. The bytes 41 00 in little-endian and 00 41 in big-endian both give lo = 0x41, hi = 0
    // and so U+0041. Surrogate pairs are copied as two units without a check.
    const auto lo = static_cast<unsigned char>(Bytes[2 * i + (BigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(Bytes[2 * i + (BigEndian ? 0 : 1)]);
    t[i] = static_cast<wchar_t>(lo | (hi << 8));
  }
  Text = std::move(t);
  return true;
}

// MultiByteToWideChar, strict where the code page allows it.
bool DecodeCodePage(std::string_view Bytes, UINT CodePage, bool Strict, std::wstring& Text) {
  // MultiByteToWideChar treats a length of 0 as an error, so an empty file is answered here. An
  // unknown code page still fails, and CP_ACP is let through by name because it stands for the
  // system's ANSI page.
  if (Bytes.empty()) {
    Text.clear();
    return IsValidCodePage(CodePage) || CodePage == CP_ACP;
  }
  DWORD flags = Strict ? MB_ERR_INVALID_CHARS : 0;
  const int len = static_cast<int>(Bytes.size());
  // No code page makes more characters than bytes: one pass into a buffer
  // of that size (a large log is decoded once, not counted first).
  std::wstring t(Bytes.size(), L'\0');
  int n = MultiByteToWideChar(CodePage, flags, Bytes.data(), len, t.data(), len);
  // Some code pages accept no flags at all and report ERROR_INVALID_FLAGS. They get a second try
  // without the strict flag, which means that invalid bytes in them are not reported as a failure.
  if (n == 0 && flags != 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    n = MultiByteToWideChar(CodePage, flags, Bytes.data(), len, t.data(), len);
  }
  if (n <= 0) return false;
  // The buffer was sized by bytes; a multi-byte text fills less of it. In UTF-8 the 2 bytes C3 84
  // become 1 character, so the unused tail has to go.
  t.resize(static_cast<size_t>(n));
  Text = std::move(t);
  return true;
}

// substr stops at the end of Bytes, so a file shorter than the mark simply compares unequal.
bool StartsWith(std::string_view Bytes, std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; }

const std::string_view Utf8Mark("\xEF\xBB\xBF", 3), Utf16LEMark("\xFF\xFE", 2), Utf16BEMark("\xFE\xFF", 2);

// Drops U+0000 and makes every line break CR LF. A text that has neither
// (a Windows log) passes as it is, without a second copy.
std::wstring CleanText(std::wstring&& Raw) {
  // The first pass only looks for something to change and stops at the first find. A CR LF pair is
  // stepped over as a whole; a zero, a lone CR or a lone LF sends the text to the rebuilding loop
  // below.
  bool clean = true;
  for (size_t i = 0; i < Raw.size() && clean; ++i) {
    const wchar_t c = Raw[i];
    if (c == L'\0') clean = false;
    else if (c == L'\n') clean = false;
    else if (c == L'\r') {
      if (i + 1 < Raw.size() && Raw[i + 1] == L'\n') ++i;
      else clean = false;
    }
  }
  if (clean) return std::move(Raw);
  std::wstring t;
  // Room for one added character per 32, so that a text with bare LF breaks and lines of ordinary
  // length seldom makes the string grow again.
  t.reserve(Raw.size() + Raw.size() / 32);
  for (size_t i = 0; i < Raw.size(); ++i) {
    const wchar_t c = Raw[i];
    if (c == L'\0') continue;
    if (c == L'\r') {
      t += L"\r\n";
      // CR, zeros, LF is one break.
      size_t j = i + 1;
      while (j < Raw.size() && Raw[j] == L'\0') ++j;
      // Jumping to the LF keeps it from being counted as a second break: CR, 0, LF yields one CR
      // LF. If no LF follows the zeros, i stays where it is and the next rounds drop the zeros one
      // by one.
      if (j < Raw.size() && Raw[j] == L'\n') i = j;
    } else if (c == L'\n') {
      t += L"\r\n";
    } else {
      t += c;
    }
  }
  return t;
}

// ---- search ----

const std::array<wchar_t, 65536>& FoldTable() {
  // Built once on first use and kept until the process ends. It maps each UTF-16 unit to its upper
  // case, so a comparison without case costs two lookups instead of a system call per character.
  // Entry 0 is left out of the conversion and maps to itself.
  static const auto* table = [] {
    auto* t = new std::array<wchar_t, 65536>;
    for (size_t i = 0; i < t->size(); ++i) (*t)[i] = static_cast<wchar_t>(i);
    CharUpperBuffW(t->data() + 1, static_cast<DWORD>(t->size() - 1));
    return t;
  }();
  return *table;
}

bool IsWordChar(wchar_t C) { return C == L'_' || IsCharAlphaNumericW(C); }

}  // namespace

TShowDlgButtons FlagSetOf(TShowDlgBtn);

void InitPrinterSettings(TPrinterSettings& Settings) { Settings = TPrinterSettings(); }

bool DecodeViewerText(std::string_view Bytes, int CodePage, std::wstring& Text) {
  // Decoding goes into a local string, and Text is assigned only after success. DecodeViewerTextOr
  // relies on this when it tries a second code page.
  std::wstring raw;
  bool ok;
  if (CodePage <= 0) {
    // In automatic mode the conversions are lenient: a damaged byte in a marked UTF-8 file or in
    // an ANSI file does not fail the load. Only a code page that was asked for explicitly is
    // checked strictly, further down.
    if (StartsWith(Bytes, Utf8Mark)) ok = DecodeCodePage(Bytes.substr(3), CP_UTF8, false, raw);
    else if (StartsWith(Bytes, Utf16LEMark)) ok = DecodeUtf16(Bytes.substr(2), false, raw);
    else if (StartsWith(Bytes, Utf16BEMark)) ok = DecodeUtf16(Bytes.substr(2), true, raw);
    else ok = DecodeCodePage(Bytes, CP_ACP, false, raw);
  } else if (CodePage == 1200) {
    // Only the mark of the chosen byte order is skipped. A file that starts with FE FF but is read
    // as 1200 keeps those two bytes as an ordinary character, U+FFFE.
    ok = DecodeUtf16(StartsWith(Bytes, Utf16LEMark) ? Bytes.substr(2) : Bytes, false, raw);
  } else if (CodePage == 1201) {
    ok = DecodeUtf16(StartsWith(Bytes, Utf16BEMark) ? Bytes.substr(2) : Bytes, true, raw);
  } else {
    const bool utf8 = CodePage == CP_UTF8;
    ok = DecodeCodePage(utf8 && StartsWith(Bytes, Utf8Mark) ? Bytes.substr(3) : Bytes, static_cast<UINT>(CodePage),
                        true, raw);
  }
  if (!ok) return false;
  Text = CleanText(std::move(raw));
  return true;
}

int DecodeViewerTextOr(std::string_view Bytes, int CodePage, int Fallback, std::wstring& Text) {
  // The return value tells the caller which page worked. LoadTextFile compares it with the page it
  // asked for to find out whether the fallback was used.
  if (DecodeViewerText(Bytes, CodePage, Text)) return CodePage;
  return DecodeViewerText(Bytes, Fallback, Text) ? Fallback : -1;
}

// With 10 lines, a start line of 1 gives 0 and 9 gives 8, while 0, -1 and 10 all give -1. The last
// line therefore counts as the end of the text.
int ViewerStartLine(int LPos, int LineCount) { return LPos > 0 && LPos < LineCount ? LPos - 1 : -1; }

ptrdiff_t FindInText(std::wstring_view Text, size_t SelStart, size_t SelEnd, std::wstring_view What, bool Down,
                     bool MatchCase, bool WholeWord) {
  // An empty search text would match everywhere, and a text shorter than What would make the
  // unsigned subtraction for last wrap around.
  if (What.empty() || Text.size() < What.size()) return -1;
  const auto& fold = FoldTable();
  auto same = [&](wchar_t A, wchar_t B) { return MatchCase ? A == B : fold[A] == fold[B]; };
  auto matchesAt = [&](size_t P) {
    for (size_t k = 0; k < What.size(); ++k)
      if (!same(Text[P + k], What[k])) return false;
    // Only the neighbours outside the match are tested, and the start or end of the text counts as
    // a word boundary. What itself may contain spaces or punctuation.
    if (WholeWord) {
      if (P > 0 && IsWordChar(Text[P - 1])) return false;
      if (P + What.size() < Text.size() && IsWordChar(Text[P + What.size()])) return false;
    }
    return true;
  };
  const size_t last = Text.size() - What.size();
  if (Down) {
    // Starting at the end of the selection keeps a repeated search from finding the match that is
    // still selected. The position is clamped because it may lie behind the end of the text.
    auto it = Text.begin() + static_cast<ptrdiff_t>(std::min(SelEnd, Text.size()));
    while (true) {
      it = std::search(it, Text.end(), What.begin(), What.end(), same);
      if (it == Text.end()) return -1;
      const size_t p = static_cast<size_t>(it - Text.begin());
      // std::search knows nothing of whole words, so each hit is tested again. In "cat concat cat"
      // with SelEnd = 3, the hit at 7 is refused because an "n" stands before it; the search moves
      // on by one character and returns 11.
      if (matchesAt(p)) return static_cast<ptrdiff_t>(p);
      ++it;
    }
  }
  // Nothing can start before position 0, and SelStart - 1 below would wrap around.
  if (SelStart == 0) return -1;
  // Counts down from the nearest possible start. With 10 characters of text and 3 in What, last is
  // 7: SelStart = 10 starts testing at 7, SelStart = 5 at 4. The test-then-decrement form lets the
  // unsigned p reach 0 and still end the loop.
  for (size_t p = std::min(SelStart - 1, last) + 1; p-- > 0;)
    if (matchesAt(p)) return static_cast<ptrdiff_t>(p);
  return -1;
}

// ---- the viewer ----

namespace {

// Owns the one viewer. ShowTextFileEx creates it and FreeSharedTextViewer deletes it; other code
// gets the bare pointer from SharedTextViewer and must not keep it beyond a modal call, which
// frees the viewer.
TShowTextDialog* Viewer = nullptr;
std::wstring ViewerIniName;

// Objects of a file are destroyed in reverse order of their definition. As this one is defined
// after ViewerIniName, the string still exists when the destructor clears it.
struct TViewerIniReset {
  ~TViewerIniReset() { ViewerIniName.clear(); }
} ViewerIniReset;

// Parent owns the button. The left position of 2 is provisional for the tool buttons: Execute
// moves the visible ones into a row.
TButton* ToolButton(TPanel* Parent, int Width, const std::wstring& Caption, const std::wstring& Hint) {
  auto* b = new TButton(Parent);
  b->SetBounds(2, 8, Width, 30);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  return b;
}

}  // namespace

TShowTextDialog::TShowTextDialog() {
  SetCaption(DN_(L"Show text file"));
  SetClientSize(845, 512);
  DefaultMonitor = dmDesktop;
  KeyPreview = true;
  HintKey = true;

  pnTop = new TPanel(this);
  pnTop->BevelOuter = bvNone;
  pnTop->SetHeight(46);
  pnTop->SetAlign(alTop);
  OpenBtn = ToolButton(pnTop, 101, DN_(L"&Open"), DN_(L"Open another file"));
  UpdateBtn = ToolButton(pnTop, 36, L"", DN_(L"Update"));
  FontBtn = ToolButton(pnTop, 36, L"", DN_(L"Select font"));
  EncBtn = ToolButton(pnTop, 36, L"", DN_(L"Select codepage"));
  PrintBtn = ToolButton(pnTop, 101, DN_(L"&Print"), DN_(L"Print text"));
  DeleteBtn = ToolButton(pnTop, 101, DN_(L"&Delete"), DN_(L"Delete file or selected text"));
  SearchBtn = ToolButton(pnTop, 101, DN_(L"&Search"), DN_(L"Search text"));
  PrevSectBtn = ToolButton(pnTop, 36, L"", DN_(L"Go to previous section"));
  NextSectBtn = ToolButton(pnTop, 36, L"", DN_(L"Go to next section"));
  PrevErrBtn = ToolButton(pnTop, 36, L"", DN_(L"Go to previous error"));
  NextErrBtn = ToolButton(pnTop, 36, L"", DN_(L"Go to next error"));
  EndeBtn = ToolButton(pnTop, 131, DN_(L"Close"), L"");
  EndeBtn->SetBounds(845 - 131 - 6, 8, 131, 30);
  EndeBtn->SetAnchors(akTop | akRight);
  // Cancel and ModalResult let this button end a modal viewer without further code. A modeless one
  // does not react to ModalResult, so EndeBtnClick closes it.
  EndeBtn->SetCancel(true);
  EndeBtn->ModalResult = mrCancel;

  StatusBar = new TStatusBar(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->AddPanel(200);
  StatusBar->AddPanel(50);
  Memo = new TTextView(this);
  Memo->SetAlign(alClient);
  TFont font = Memo->Font();
  font.Name = L"Courier New";
  font.SetSize(10);
  Memo->SetFont(font);

  PrintDialog = new TPrintDialog(this);
  FindDialog = new TFindDialog(this);
  OpenDialog = new TOpenDialog(this);
  OpenDialog->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
  FontDialog = new TFontDialog(this);
  FontDialog->Options = fdFixedPitchOnly | fdNoSimulations | fdNoVectorFonts | fdLimitSize;
  FontDialog->MinFontSize = 6;
  FontDialog->MaxFontSize = 24;
  ListSelectDialog = MakeForm<TListSelectDialog>();

  UpdateBtn->OnClick = [this](TObject*) { LoadText(L""); };
  OpenBtn->OnClick = Bind(this, &TShowTextDialog::OpenBtnClick);
  FontBtn->OnClick = Bind(this, &TShowTextDialog::FontBtnClick);
  EncBtn->OnClick = Bind(this, &TShowTextDialog::EncBtnClick);
  PrintBtn->OnClick = Bind(this, &TShowTextDialog::PrintBtnClick);
  DeleteBtn->OnClick = Bind(this, &TShowTextDialog::DeleteBtnClick);
  SearchBtn->OnClick = [this](TObject*) { ShowFindDialog(); };
  PrevSectBtn->OnClick = [this](TObject*) { PrevSection(); };
  NextSectBtn->OnClick = [this](TObject*) { NextSection(); };
  PrevErrBtn->OnClick = [this](TObject*) { PrevError(); };
  NextErrBtn->OnClick = [this](TObject*) { NextError(); };
  EndeBtn->OnClick = Bind(this, &TShowTextDialog::EndeBtnClick);
  FindDialog->OnFind = [this](TObject*) { SearchNext(false); };
  Memo->OnChange = [this](TObject*) { UpdateStatus(); };
  Memo->OnKeyUp = Bind(this, &TShowTextDialog::MemoKeyUp);
  Memo->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { UpdateStatus(); };
  Memo->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { UpdateStatus(); };
  OnCreate = Bind(this, &TShowTextDialog::FormCreate);
  OnShow = Bind(this, &TShowTextDialog::FormShow);
  OnClose = Bind(this, &TShowTextDialog::FormClose);
  OnDestroy = Bind(this, &TShowTextDialog::FormDestroy);
  OnKeyDown = Bind(this, &TShowTextDialog::FormKeyDown);
  // The remembered width follows the resolution, as the window does.
  OnAfterMonitorDpiChanged = [this](TObject*, int Old, int New) {
    // A width of 900 at 96 dpi becomes 1350 at 144 dpi. Without this, FormShow would apply the
    // width of the old resolution. Zero means that no width is remembered yet.
    if (LWidth > 0) LWidth = MulDiv(LWidth, New, Old);
  };
  OnActivate = [this](TObject*) {
    if (Memo->CanFocus()) Memo->SetFocus();
  };
}

void TShowTextDialog::FormCreate(TObject*) {
  // A first value, so that the width is known before any settings are read; LoadViewSettings
  // replaces it with the stored one.
  LWidth = Width();
  // Symbols in place of glyphs; set after the translation of the texts.
  UpdateBtn->SetCaption(L"\u21BB");
  FontBtn->SetCaption(L"F");
  EncBtn->SetCaption(L"\u00C4");
  PrevSectBtn->SetCaption(L"\u25B2");
  NextSectBtn->SetCaption(L"\u25BC");
  PrevErrBtn->SetCaption(L"\u25B3");
  NextErrBtn->SetCaption(L"\u25BD");
}

std::wstring TShowTextDialog::NoSectionsText() const { return Dlg(DN_(L"No further sections!")); }
std::wstring TShowTextDialog::NoErrorsText() const { return Dlg(DN_(L"No further errors!")); }

void TShowTextDialog::Execute(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
                              const std::wstring& NextCap1, const std::wstring& SrchText1,
                              const std::wstring& PrevCap2, const std::wstring& NextCap2,
                              const std::wstring& SrchText2, const std::wstring& Filter, TPoint APos, int Line,
                              TShowDlgType DlgType, TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings,
                              int CodePage) {
  // Stored ahead of the shared part because FormShow, which runs inside it, picks the printer from
  // these settings. It also takes effect when the viewer is already on screen.
  PrinterSettings = PrtSettings;
  Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, APos, Line,
          DlgType, Buttons, CodePage);
}

void TShowTextDialog::Execute(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
                              const std::wstring& NextCap1, const std::wstring& SrchText1,
                              const std::wstring& PrevCap2, const std::wstring& NextCap2,
                              const std::wstring& SrchText2, const std::wstring& Filter, TPoint APos, int Line,
                              TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage) {
  // A viewer that is on screen keeps its title, buttons, search texts and start line; of the
  // arguments only the file name is used. A missing file leaves the old text in place and just
  // brings the window forward.
  if (Showing()) {
    if (FileExists(TextDatei)) LoadText(TextDatei);
    BringToFront();
    return;
  }
  // A position from the settings file wins over APos.
  if (!PosFromIni) PlaceForm(*Screen, this, APos, false);
  FTitle = Title;
  SetCaption(Title + L" [" + TextDatei + L"]");
  FFilter = Filter;
  LPos = Line;
  FButtons = Buttons;
  int x = 2;
  // Sets one button's visibility and advances x only for a shown one, so hidden buttons leave no
  // gap. The step is one pixel less than the width to make neighbouring borders overlap: at 96 dpi
  // Open starts at 2, Update at 102 and the next at 137.
  auto place = [&x, Buttons](TButton* B, TShowDlgBtn Member) {
    const bool Show = static_cast<bool>(Buttons & Member);
    B->SetVisible(Show);
    if (!Show) return;
    B->SetLeft(x);
    x += B->Width() - 1;
  };
  place(OpenBtn, sbOpen);
  place(UpdateBtn, sbOpen);
  place(FontBtn, sbFont);
  place(EncBtn, sbCodepage);
  place(PrintBtn, sbPrint);
  place(DeleteBtn, sbErase);
  place(SearchBtn, sbSearch);
  place(PrevSectBtn, sbSection);
  place(NextSectBtn, sbSection);
  if (Buttons & sbSection) {
    SectText = SrchText1;
    PrevSectBtn->SetHint(PrevCap1);
    NextSectBtn->SetHint(NextCap1);
  }
  place(PrevErrBtn, sbError);
  place(NextErrBtn, sbError);
  // Shrunk by the user, the tool row keeps clear of the close button and a
  // few lines of text stay in view.
  SetMinClientSize(x + MulDiv(12, PixelsPerInch(), 96) + EndeBtn->Width() + (ClientWidth() - EndeBtn->Left() - EndeBtn->Width()),
                   pnTop->Height() + StatusBar->Height() + MulDiv(80, PixelsPerInch(), 96));
  if (Buttons & sbError) {
    ErrText = SrchText2;
    PrevErrBtn->SetHint(PrevCap2);
    NextErrBtn->SetHint(NextCap2);
  }
  // Filled once, on the first call that offers the choice, and kept as long as the viewer lives.
  if ((Buttons & sbCodepage) && CodePageList.Count() == 0) GetCodePageList(CodePageList, Dlg(DN_(L"Automatic")));
  // A page chosen earlier, by the user or by the fallback in LoadTextFile, survives later calls on
  // the same viewer. The argument counts only while the page is still 0, the automatic mode.
  if (FCodePage == 0) FCodePage = CodePage;
  FDlgType = DlgType;
  if (FileExists(TextDatei)) {
    // Must be set before the form is shown, because FormShow loads with an empty name, which means
    // TextName. ShowModal returns only after the viewer has been closed.
    TextName = TextDatei;
    if (DlgType == stModal) ShowModal();
    else Show();
  } else {
    ErrorDialog(Dlg(DN_(L"File: ")) + SafeFormat(Dlg(DN_(L"\"%s\" not found!")), {TextDatei}), 0);
  }
}

void TShowTextDialog::FormShow(TObject*) {
  ListSelectDialog->SetSorted(false);
  ListSelectDialog->SetWidth(ClientWidth() / 4);
  ListSelectDialog->OnSelect = Bind(this, &TShowTextDialog::SetCodePage);
  try {
    // Looks for the wanted printer by name, ignoring case; an unknown name leaves the index at -1.
    // The name is then read back, so PrtName holds what the printer object really selected. Any
    // exception on the way counts as having no printer and disables the print button instead of
    // keeping the viewer from opening.
    const std::vector<std::wstring> names = Printer().Printers();
    if (names.empty()) {
      PrinterSettings.PrtName.clear();
    } else {
      int index = -1;
      for (size_t i = 0; i < names.size(); ++i)
        if (CompareText(names[i], PrinterSettings.PrtName) == 0) index = static_cast<int>(i);
      Printer().SetPrinterIndex(index);
      PrinterSettings.PrtName = Printer().PrinterName();
    }
  } catch (...) {
    PrinterSettings.PrtName.clear();
  }
  PrintBtn->SetEnabled(!PrinterSettings.PrtName.empty());
  if (LWidth > 0) SetWidth(LWidth);
  // The file is read again each time the form is shown, so a hidden modeless viewer never
  // reappears with old text.
  LoadText(L"");
  BringToFront();
}

// A modeless viewer is only hidden on closing; FormShow applies this width when it is shown again.
void TShowTextDialog::FormClose(TObject*, TCloseAction&) { LWidth = Width(); }

void TShowTextDialog::FormDestroy(TObject*) {
  // FIniName is set only when LoadViewSettings found its file, so a viewer opened without settings
  // writes none, and a file deleted in the meantime is not created again.
  if (FIniName.empty() || !FileExists(FIniName)) return;
  try {
    TMemIniFile ini(FIniName);
    ini.WriteInteger(ViewSection, L"Top", Top());
    ini.WriteInteger(ViewSection, L"Left", Left());
    // Height and width are stored together with the resolution they were measured at, to fit a
    // screen with another scaling later; Top and Left are stored as they are.
    WriteSizeAt96(ini, ViewSection, L"Height", Height(), PixelsPerInch());
    WriteSizeAt96(ini, ViewSection, L"Width", Width(), PixelsPerInch());
    ini.WriteString(ViewSection, L"FontName", Memo->Font().Name);
    ini.WriteInteger(ViewSection, L"FontSize", Memo->Font().Size());
    ini.WriteInteger(ViewSection, L"FontStyle", Memo->Font().Style.Bits());
    // TMemIniFile collects the values in memory, and nothing reaches the disk before this call.
    // Failures are swallowed since the form is being destroyed and losing the view settings must
    // not disturb that.
    ini.UpdateFile();
  } catch (...) {
  }
}

void TShowTextDialog::LoadViewSettings(const std::wstring& AIniName) {
  if (!FileExists(AIniName)) return;
  FIniName = AIniName;
  // Set as soon as the file exists, even if it lacks the section. Missing position and size keys
  // fall back to the form's current values, and Execute then no longer places the window by APos.
  PosFromIni = true;
  TMemIniFile ini(AIniName);
  const int top = ini.ReadInteger(ViewSection, L"Top", Top());
  const int left = ini.ReadInteger(ViewSection, L"Left", Left());
  const int height = ReadSizeAt96(ini, ViewSection, L"Height", Height(), PixelsPerInch());
  const int width = ReadSizeAt96(ini, ViewSection, L"Width", Width(), PixelsPerInch());
  SetBounds(left, top, width, height);
  // FormShow sets the width from LWidth, so without this line it would undo the stored width just
  // applied.
  LWidth = width;
  TFont font = Memo->Font();
  font.Name = ini.ReadString(ViewSection, L"FontName", font.Name);
  font.SetSize(ini.ReadInteger(ViewSection, L"FontSize", font.Size()));
  font.Style = TFontStyles::FromBits(static_cast<uint8_t>(ini.ReadInteger(ViewSection, L"FontStyle", 0)));
  Memo->SetFont(font);
}

int TShowTextDialog::LineCount() const {
  int n = AllLines();
  // The view counts an empty line after a final break. In "a\r\nb\r\n" the lines start at 0, 3 and
  // 6, and 6 is also the text's length, so the count drops from 3 to 2. "a\r\nb" keeps its 2
  // lines.
  if (n > 0 && Memo->LineStart(n - 1) == Memo->Content().size()) --n;
  return n;
}

void TShowTextDialog::UpdateStatus() {
  const int line = Memo->CaretLine();
  StatusBar->SetPanelText(0, SafeFormat(Dlg(DN_(L" Line: %u of %u")),
                                        {static_cast<unsigned>(line + 1), static_cast<unsigned>(LineCount() + 1)}));
}

bool TShowTextDialog::LoadTextFile(const std::wstring& FileName) {
  // TextName changes before anything can fail. After a failed load, the error line, the caption
  // and the next reload therefore all refer to the file that was asked for.
  if (!FileName.empty()) TextName = FileName;
  if (!FileExists(TextName)) return false;
  std::string bytes;
  {
    // Sharing read, write and delete lets a log be opened while another process still writes it,
    // and does not stop that process from renaming or deleting it. The enclosing block closes the
    // handle before decoding and before an error dialog might wait for the user.
    TFileHandle file(CreateFileW(TextName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    // Reads at most 16 MiB per call, so 40 MiB take 16, 16 and 8. The size is the one taken at
    // opening: what a writer appends later is left for the next reload. If the file shrinks or a
    // read fails, the loop ends and the bytes received so far are used.
    while (got < bytes.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 24));
      if (!ReadFile(file.get(), bytes.data() + got, want, &n, nullptr) || n == 0) break;
      got += n;
    }
    bytes.resize(got);
  }
  std::wstring text;
  const int windowsDefault = static_cast<int>(GetACP());
  const int used = DecodeViewerTextOr(bytes, FCodePage, windowsDefault, text);
  // Storing the default after the message keeps later reloads of the same viewer from failing on
  // the same page and asking for attention again.
  if (used != FCodePage) {
    ErrorDialogPos(GetBottomRightPos(EncBtn), Dlg(DN_(L"Invalid code page - Windows default is used!")), dmActiveForm);
    FCodePage = windowsDefault;
  }
  if (used < 0) return false;
  // The view takes the text over: it is held once.
  std::string().swap(bytes);
  Memo->TakeText(std::move(text));
  return true;
}

void TShowTextDialog::ShowLoadError(const std::wstring& FileName) {
  Memo->SetCaption(L"*** " + SafeFormat(Dlg(DN_(L"Error loading file: \"%s\"")), {FileName.empty() ? TextName : FileName}));
}

void TShowTextDialog::LoadText(const std::wstring& FileName) {
  if (!LoadTextFile(FileName)) {
    ShowLoadError(FileName);
  } else {
    // The start line is applied on every load, not just the first, so Update returns the caret to
    // that line or to the end.
    const int line = ViewerStartLine(LPos, LineCount());
    if (line >= 0) {
      CaretToLine(line, true);
    } else {
      Memo->ScrollToEnd();
    }
  }
  UpdateStatus();
  // Makes the next search run upwards. This suits a log viewed from its end, where a downward
  // search would find nothing.
  FindDialog->Options = FindDialog->Options & ~TFindOptions(frDown);
}

void TShowTextDialog::ReloadText() {
  if (Showing()) LoadText(L"");
}

void TShowTextDialog::CaretToLine(int Line, bool Scroll) {
  // Line counts from 0. Start and end of the selection are equal, so the caret moves without
  // marking text and a following search starts from there.
  const size_t p = Memo->LineStart(Line);
  Memo->SetSel(p, p);
  if (Scroll) Memo->ScrollCaret();
}

bool TShowTextDialog::SearchMemo(bool ScrollAhead, const std::wstring& Text, bool Backwards) {
  if (Text.empty()) return false;
  const std::wstring& all = Memo->Content();
  if (all.empty()) return false;
  // Backwards reverses the direction set in the find dialog instead of meaning "up": with frDown
  // set, Shift+F3 goes up; with it cleared, Shift+F3 goes down.
  const bool down = ((FindDialog->Options & frDown) != 0) != Backwards;
  const ptrdiff_t p = FindInText(all, Memo->SelStartPos(), Memo->SelEndPos(), Text, down,
                                 (FindDialog->Options & frMatchCase) != 0, (FindDialog->Options & frWholeWord) != 0);
  if (p < 0) return false;
  // Selecting the match is what makes a repeated search advance, since the next one starts from
  // the ends of this selection.
  Memo->SetSel(static_cast<size_t>(p), static_cast<size_t>(p) + Text.size());
  Memo->ScrollCaret();
  if (ScrollAhead) {
    const int line = Memo->LineOfChar(static_cast<size_t>(p));
    // Brings two more lines into view below a match reached downwards, for example the first lines
    // of a section. When the match stands in the topmost visible line, nothing is scrolled.
    if (Memo->FirstVisibleLine() < line) Memo->ScrollLines(2);
  }
  return true;
}

void TShowTextDialog::SearchNext(bool Backwards) {
  if (SearchMemo(false, FindDialog->FindText, Backwards)) {
    UpdateStatus();
  } else {
    ErrorDialog(SafeFormat(Dlg(DN_(L"\"%s\" not found!")), {FindDialog->FindText}), 0);
  }
}

void TShowTextDialog::Navigate(const std::wstring& Text, bool Down, bool Scroll, const std::wstring& MissText) {
  // Text and direction are left in the find dialog on purpose of use by F3, which then continues
  // the section or error jump just made.
  FindDialog->FindText = Text;
  if (Down) FindDialog->Options = FindDialog->Options | frDown;
  else FindDialog->Options = FindDialog->Options & ~TFindOptions(frDown);
  if (SearchMemo(Down, Text, false)) {
    StatusBar->SetPanelText(1, L"");
  } else {
    // A miss moves the caret to the end the search ran towards, and the status bar tells why, with
    // no dialog to confirm. Scroll matters only for a downward miss; going up always scrolls to
    // the start. An empty Text counts as a miss.
    if (Down) {
      CaretToLine(std::max(AllLines() - 1, 0), Scroll);
    } else {
      Memo->SetSel(0, 0);
      Memo->ScrollCaret();
    }
    StatusBar->SetPanelText(1, MissText);
  }
  UpdateStatus();
}

void TShowTextDialog::ShowFindDialog() {
  FindDialog->Position = GetTopRightPos(SearchBtn);
  FindDialog->Execute();
}

void TShowTextDialog::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if ((Key == 70 || Key == 102) && Shift == TShiftState(ssCtrl)) {
    ShowFindDialog();
    // Clearing Key marks it as handled. KeyPreview gives the form the key first, and the text view
    // would otherwise process it too.
    Key = 0;
  } else if (Key == VK_F3 && Shift == TShiftState()) {
    SearchNext(false);
    Key = 0;
  } else if (Key == VK_F3 && Shift == TShiftState(ssShift)) {
    SearchNext(true);
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    // A modal form ends through ModalResult, a modeless one needs Close. Both Escape and the close
    // button follow this distinction.
    if (Modal()) {
      ModalResult = mrCancel;
    } else {
      Close();
    }
    Key = 0;
  }
}

void TShowTextDialog::MemoKeyUp(TObject*, WORD& Key, TShiftState) {
  // The key obeys the same permission as the Delete button and, unlike it, never deletes the file:
  // without a selection nothing happens.
  if (Key == VK_DELETE && (FButtons & sbErase) && Memo->SelEndPos() > Memo->SelStartPos()) DeleteSelection();
  UpdateStatus();
}

void TShowTextDialog::DeleteSelection() {
  if (!ConfirmDialogPos(TPoint(Left() + 200, Top() + 100), Dlg(DN_(L"Delete selected text?")), mbYes)) return;
  Memo->DeleteSelection();
  const std::wstring& text = Memo->Content();
  std::string bytes = EncodeText(text, teUTF8);
  // The saved file gets a final line break if the remaining text lacks one, so "a" is written as
  // "a" CR LF; the view itself is not changed. An empty text stays empty. The size test protects
  // the subtraction for texts of a single character.
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, L"\r\n") != 0)) bytes += "\r\n";
  try {
    WriteFileReplacing(TextName, bytes);
  } catch (const std::exception&) {
    Application->HandleException(std::current_exception());
  }
  UpdateStatus();
}

void TShowTextDialog::DeleteBtnClick(TObject*) {
  // A selection takes precedence: the button then removes only that text, and the question about
  // the whole file is not asked.
  if (Memo->SelEndPos() > Memo->SelStartPos()) {
    DeleteSelection();
    return;
  }
  if (ConfirmDialogPos(TPoint(Left() + 200, Top() + 100), SafeFormat(Dlg(DN_(L"Delete file \"%s\"?")), {TextName}),
                       mbYes)) {
    std::wstring error;
    if (DeleteFileReporting(TextName, error)) Memo->SetCaption(L"");
    else ErrorDialog(error, 0);
  }
  ModalResult = mrCancel;
}

void TShowTextDialog::EndeBtnClick(TObject*) {
  if (!Modal()) Close();
}

void TShowTextDialog::OpenBtnClick(TObject*) {
  OpenDialog->InitialDir = TextName.empty() ? L"" : ExtractFilePath(TextName);
  OpenDialog->Title = FTitle;
  OpenDialog->Filter = FFilter;
  OpenDialog->FileName.clear();
  if (!OpenDialog->Execute()) return;
  // Uses LoadTextFile directly instead of LoadText: the start line belongs to the file given to
  // Execute, so neither caret nor search direction is set for a file picked here.
  if (!LoadTextFile(OpenDialog->FileName)) ShowLoadError(OpenDialog->FileName);
  SetCaption(FTitle + L" [" + TextName + L"]");
  UpdateStatus();
}

void TShowTextDialog::FontBtnClick(TObject*) {
  FontDialog->Font = Memo->Font();
  if (!FontDialog->Execute()) return;
  // Starts from the view's own font and takes over only name, height and style, so the other
  // attributes in the dialog's font do not reach the view.
  TFont font = Memo->Font();
  font.Name = FontDialog->Font.Name;
  font.Height = FontDialog->Font.Height;
  font.Style = FontDialog->Font.Style;
  Memo->SetFont(font);
}

void TShowTextDialog::EncBtnClick(TObject*) {
  int index = -1;
  // The list keeps each code page number in the object slot of its entry, not in the text. If the
  // current page is not listed, index stays -1.
  for (int i = 0; i < CodePageList.Count(); ++i)
    if (reinterpret_cast<intptr_t>(CodePageList.Objects(i)) == FCodePage) index = i;
  ListSelectDialog->Assign(CodePageList, index);
  ListSelectDialog->ShowList(GetBottomLeftPosOffset(EncBtn, TPoint(0, 2)), Memo->Height());
}

void TShowTextDialog::SetCodePage(int CodePage) {
  FCodePage = CodePage;
  // The bytes are read and decoded anew, since the text in the view no longer holds them. If they
  // are invalid in the chosen page, LoadTextFile replaces the choice with the Windows default.
  LoadText(L"");
}

void TShowTextDialog::PrintBtnClick(TObject*) {
  if (Printer().Printing()) return;
  bool selected = false;
  if (Memo->SelEndPos() > Memo->SelStartPos()) selected = ConfirmDialog(Dlg(DN_(L"Print selected lines?")));
  PrintText(selected);
  if (Memo->CanFocus()) Memo->SetFocus();
}

void TShowTextDialog::PrintText(bool Selected) {
  if (!PrintDialog->Execute()) return;
  TPrinter& prn = Printer();
  const TCursor oldCursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  // Restores the cursor on every way out: the normal end, the return after a failed layout and an
  // exception from the printer.
  struct TRestore {
    TCursor C;
    ~TRestore() { Screen->SetCursor(C); }
  } restore{oldCursor};
  // If the printer list cannot be read, printing goes on with the printer selected so far.
  try {
    if (!PrintDialog->PrinterName.empty()) {
      const std::vector<std::wstring> names = prn.Printers();
      for (size_t i = 0; i < names.size(); ++i)
        if (CompareText(names[i], PrintDialog->PrinterName) == 0) prn.SetPrinterIndex(static_cast<int>(i));
    }
  } catch (...) {
  }

  std::vector<std::wstring> lines;
  int first = 0, last = AllLines() - 1;
  if (Selected) {
    first = Memo->LineOfChar(Memo->SelStartPos());
    last = Memo->LineOfChar(Memo->SelEndPos());
  } else {
    last = LineCount() - 1;
  }
  for (int i = first; i <= last; ++i) lines.push_back(Memo->Line(i));

  // The orientation has to be set before the document begins and before the page size is read, as
  // it decides which side is the width.
  prn.Orientation = PrinterSettings.Orientation;
  prn.Title = Caption();
  prn.BeginDoc();
  TPrintLayout layout;
  const TSize mm = prn.PageSizeMM();
  // Converts to tenths of a millimetre, the unit of the margins and of the canvas below: 297 mm
  // become 2970. A driver that reports no size gets 290 by 200 mm.
  layout.PageHeight = mm.cy > 0 ? mm.cy * 10 : 2900;
  layout.PageWidth = mm.cx > 0 ? mm.cx * 10 : 2000;
  layout.Margins = PrinterSettings.Margins;
  // One point is about 0.353 mm, or 3.53 tenths; 10 points give 35.3, rounded to 35.
  layout.FontHeight = static_cast<int>(std::lround(PrinterSettings.FontSize * 3.53));
  layout.Title = FTitle;
  layout.FileName = TextName;
  layout.PageText = Dlg(DN_(L"Page: %u"));
  layout.FileText = Dlg(DN_(L"File: "));

  // Tenths of a millimetre, y growing downward.
  auto setUp = [&](TCanvas& C) {
    // MM_LOMETRIC supplies the right scale for the device but has y growing upward. Its extents
    // are read, the mode is changed to MM_ANISOTROPIC, where extents may be set freely, and the
    // vertical one is put back with its sign reversed. The order matters, because in MM_LOMETRIC
    // the set calls have no effect.
    HDC dc = C.Handle();
    SetMapMode(dc, MM_LOMETRIC);
    SIZE vp{}, win{};
    GetViewportExtEx(dc, &vp);
    GetWindowExtEx(dc, &win);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, win.cx, win.cy, nullptr);
    SetViewportExtEx(dc, vp.cx, -vp.cy, nullptr);
    C.Font.Name = PrinterSettings.FontName;
    C.Font.Style = PrinterSettings.FontStyle;
    C.Font.Height = layout.FontHeight;
    C.BrushColor = clWhite;
    C.PenColor = clBlack;
  };
  TCanvas& canvas = prn.Canvas();
  setUp(canvas);
  const TFontStyles normal = PrinterSettings.FontStyle;
  // Measures on the real printer canvas, so it works only after BeginDoc and setUp; widths then
  // come out in the layout's unit. Bold text is wider and is measured as such, and the normal
  // style is restored for the next call.
  TPrintMeasure measure = [&](const std::wstring& Text, bool Bold) {
    canvas.Font.Style = Bold ? normal | fsBold : normal;
    const int w = canvas.TextWidth(Text);
    canvas.Font.Style = normal;
    return w;
  };
  std::vector<TPrintPage> pages;
  if (!LayoutPrintPages(lines, layout, measure, pages)) {
    // The document was already begun for measuring, so it has to be aborted here rather than just
    // left.
    prn.Abort();
    ErrorDialog(Dlg(DN_(L"The margins leave no room for the text!")), 0);
    return;
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) {
      prn.NewPage();
      // Mapping, font and colours are set again for each further page, so that the output does not
      // depend on what NewPage leaves in the canvas.
      setUp(prn.Canvas());
    }
    TCanvas& c = prn.Canvas();
    for (const TPrintItem& item : pages[p]) {
      if (item.Rule) {
        c.MoveTo(item.X, item.Y);
        c.LineTo(item.X2, item.Y);
        continue;
      }
      c.Font.Style = item.Bold ? normal | fsBold : normal;
      c.TextOut(item.X, item.Y, item.Text);
    }
  }
  prn.EndDoc();
}

// ---- creators ----

TShowTextDialog* SharedTextViewer() { return Viewer; }

void FreeSharedTextViewer() {
  if (!Viewer) return;
  TShowTextDialog* v = Viewer;
  // The pointer is cleared before the form is deleted. Code that runs during the destruction then
  // sees no viewer, and a nested call returns at once.
  Viewer = nullptr;
  TFormDeleter()(v);
}

void ShowTextFileEx(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
                    const std::wstring& NextCap1, const std::wstring& SrchText1, const std::wstring& PrevCap2,
                    const std::wstring& NextCap2, const std::wstring& SrchText2, const std::wstring& Filter,
                    TPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                    const TPrinterSettings& PrtSettings, int CodePage) {
  if (!Viewer) {
    Viewer = new TShowTextDialog;
    Viewer->AfterConstruction();
    // An APos of (0, -1) means that the stored position, size and font are not used. The settings
    // are read only when the viewer is created, and before Execute, which checks whether a
    // position was loaded.
    if (!(APos.X == 0 && APos.Y == -1)) Viewer->LoadViewSettings(ViewerIniName);
  }
  // Has to be read before Execute, since a modal viewer is no longer showing when that returns.
  // The copy v serves the check afterwards: if the viewer was freed while it ran modally, it must
  // not be freed again.
  const bool wasShowing = Viewer->Showing();
  TShowTextDialog* v = Viewer;
  v->Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, APos, Line,
             DlgType, Buttons, PrtSettings, CodePage);
  // Only the viewer this call ran modally goes; a modeless one that showed
  // before merely loaded the file.
  if (DlgType == stModal && !wasShowing && Viewer == v) FreeSharedTextViewer();
}

void ShowTextFile(const std::wstring& Title, const std::wstring& FileName, TPoint APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage) {
  ShowTextFileEx(Title, FileName, L"", L"", L"", L"", L"", L"", L"", APos, AtEnd ? -1 : 1, DlgType, Buttons,
                 PrtSettings, CodePage);
}

void LoadPrinterSettings(const std::wstring& IniName, const std::wstring& Section, TPrinterSettings& Settings) {
  // Stored before the check, so a call with an empty Section still names the file for the view
  // settings, and an empty IniName switches them off for the next viewer.
  ViewerIniName = IniName;
  if (IniName.empty() || Section.empty()) return;
  TMemIniFile ini(IniName);
  Settings.PrtName = ini.ReadString(Section, L"Printer", L"");
  // Margins are tenths of a millimetre, as PrintText hands them unconverted to a layout in that
  // unit: 150 is 15 mm.
  Settings.Margins.Top = ini.ReadInteger(Section, L"TopMargin", 150);
  Settings.Margins.Bottom = ini.ReadInteger(Section, L"BottomMargin", 150);
  Settings.Margins.Left = ini.ReadInteger(Section, L"LeftMargin", 200);
  Settings.Margins.Right = ini.ReadInteger(Section, L"RightMargin", 100);
  Settings.FontName = ini.ReadString(Section, L"FontName", L"Courier New");
  Settings.FontSize = ini.ReadInteger(Section, L"FontSize", 10);
  Settings.FontStyle = TFontStyles::FromBits(static_cast<uint8_t>(ini.ReadInteger(Section, L"FontStyle", 0)));
  const int orientation = ini.ReadInteger(Section, L"Orientation", 0);
  // Only 1 means landscape; any other number in the file gives portrait.
  Settings.Orientation = orientation == 1 ? poLandscape : poPortrait;
}
