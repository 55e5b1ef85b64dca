/*
 * Each Execute copies the dialog object's fields into the matching Windows structure, runs the
 * system dialog and copies the answer back only after it is confirmed, so a cancelled dialog
 * leaves the fields as they were. ExecuteHook is asked first and replaces all of this. The find
 * dialog differs: Execute only opens a modeless window, and results arrive later through
 * HandleAppMessage, which looks up the object in a list shared by all find dialogs. That window
 * works on the object's own FData and FBuffer, so they must outlive it.
 */
#include "platform/forms/Dialogs.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

std::function<bool(TCommonDialog& Dialog)> TCommonDialog::ExecuteHook;

// Walks up the owner chain to the first control that sits on a form. Without one it takes the
// active form, then the main form, and null (no owner window) when there is neither.
HWND TCommonDialog::OwnerWindow() const {
  for (TComponent* c = Owner(); c; c = c->Owner()) {
    if (auto* ctl = dynamic_cast<TControl*>(c)) {
      if (TForm* f = ctl->ParentForm()) return f->Handle();
    }
  }
  if (TForm* f = Screen->ActiveForm()) return f->Handle();
  return Application->MainForm() ? Application->MainForm()->Handle() : nullptr;
}

// ---- open and save ----

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool Save) {
  if (ExecuteHook) return ExecuteHook(*this);
  std::wstring filter = Filter;
  // Windows wants NUL-separated pairs closed by an empty string: "Text|*.txt" becomes "Text", NUL,
  // "*.txt", and the two NULs appended next end the last string and the list.
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.append(2, L'\0');
  // The buffer is both input and output, and large because a multiple choice returns all names in
  // it. The copy below stops one short of its size, keeping a terminator.
  std::vector<wchar_t> buffer(65536, L'\0');
  std::copy(FileName.begin(), FileName.begin() + std::min<size_t>(FileName.size(), buffer.size() - 1), buffer.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow();
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  ofn.Flags = OFN_EXPLORER;
  if (Options & ofAllowMultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (Options & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;
  if (Options & ofNoChangeDir) ofn.Flags |= OFN_NOCHANGEDIR;
  const BOOL ok = Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) return false;
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  Files.clear();
  // Multi-select: folder, NUL, names, NUL NUL; a single file is one path.
  std::wstring first(buffer.data());
  // Steps past the first NUL. Another string there means several files: "C:\d", "a.txt", "b.txt"
  // gives "C:\d\a.txt" and "C:\d\b.txt". An empty one means the first string is already the full
  // path.
  const wchar_t* p = buffer.data() + first.size() + 1;
  if ((Options & ofAllowMultiSelect) && *p) {
    std::wstring dir = first;
    // A drive root such as "C:\" already ends in a backslash.
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    for (; *p; p += wcslen(p) + 1) Files.push_back(dir + p);
  } else {
    Files.push_back(first);
  }
  FileName = Files.front();
  return true;
}

// ---- font ----

bool TFontDialog::Execute() {
  if (ExecuteHook) return ExecuteHook(*this);
  LOGFONTW lf{};
  lf.lfHeight = Font.Height;
  lf.lfWeight = (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Font.Style & fsItalic) ? 1 : 0;
  lf.lfUnderline = (Font.Style & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (Font.Style & fsStrikeOut) ? 1 : 0;
  lstrcpynW(lf.lfFaceName, Font.Name.c_str(), LF_FACESIZE);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow();
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_EFFECTS;
  if (Options & fdFixedPitchOnly) cf.Flags |= CF_FIXEDPITCHONLY;
  if (Options & fdNoSimulations) cf.Flags |= CF_NOSIMULATIONS;
  if (Options & fdNoVectorFonts) cf.Flags |= CF_NOVECTORFONTS;
  if (Options & fdLimitSize) {
    cf.Flags |= CF_LIMITSIZE;
    cf.nSizeMin = MinFontSize;
    cf.nSizeMax = MaxFontSize;
  }
  // The default colour is a marker without an RGB value of its own, so the dialog starts from
  // black. After a confirmation Font.Color holds a concrete RGB value instead.
  cf.rgbColors = Font.Color == clDefaultColor ? 0 : ColorToRGB(Font.Color);
  if (!ChooseFontW(&cf)) return false;
  Font.Name = lf.lfFaceName;
  Font.Height = lf.lfHeight;
  Font.Style = 0;
  // Weights from 700 up count as bold; a semibold 600 comes back as normal.
  if (lf.lfWeight >= FW_BOLD) Font.Style.Include(fsBold);
  if (lf.lfItalic) Font.Style.Include(fsItalic);
  if (lf.lfUnderline) Font.Style.Include(fsUnderline);
  if (lf.lfStrikeOut) Font.Style.Include(fsStrikeOut);
  Font.Color = cf.rgbColors;
  Font.Changed();
  return true;
}

// ---- print ----

TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute() {
  if (ExecuteHook) return ExecuteHook(*this);
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = OwnerWindow();
  pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | (PrintSelection ? PD_SELECTION : PD_NOSELECTION);
  if (!PrintDlgW(&pd)) return false;
  // Takes ownership of the new device context and releases the one from the previous Execute.
  FDC.reset(pd.hDC);
  PrinterName.clear();
  if (pd.hDevNames) {
    auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    // wDeviceOffset counts characters, not bytes, hence the cast before the addition. The name is
    // copied out before the block is freed.
    PrinterName = reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset;
    GlobalUnlock(pd.hDevNames);
    GlobalFree(pd.hDevNames);
  }
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  return true;
}

// ---- find ----

namespace {
std::vector<TFindDialog*>& FindDialogs() {
  // Allocated once and never destroyed, so dialogs destroyed late in program shutdown still find
  // the list.
  static auto* dialogs = new std::vector<TFindDialog*>;
  return *dialogs;
}
}  // namespace

TFindDialog::TFindDialog(TComponent* AOwner) : TCommonDialog(AOwner) { FindDialogs().push_back(this); }

TFindDialog::~TFindDialog() {
  // The window goes first, while the FData and FBuffer it uses still exist.
  CloseDialog();
  auto& v = FindDialogs();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool TFindDialog::Execute() {
  if (ExecuteHook) return ExecuteHook(*this);
  // An open dialog is only brought to the front; changed fields take effect after it is closed and
  // executed again.
  if (FWnd) {
    SetForegroundWindow(FWnd);
    return true;
  }
  lstrcpynW(FBuffer, FindText.c_str(), static_cast<int>(std::size(FBuffer)));
  FData = FINDREPLACEW{};
  FData.lStructSize = sizeof(FData);
  // The find messages are sent to this owner window, so it is the application's window rather than
  // a form that may go away.
  FData.hwndOwner = Application->Handle();
  FData.lpstrFindWhat = FBuffer;
  // The length is in bytes: 256 characters make 512.
  FData.wFindWhatLen = static_cast<WORD>(std::size(FBuffer) * sizeof(wchar_t));
  FData.Flags = (Options & frDown ? FR_DOWN : 0) | (Options & frMatchCase ? FR_MATCHCASE : 0) |
                (Options & frWholeWord ? FR_WHOLEWORD : 0);
  FWnd = ::FindTextW(&FData);
  if (FWnd && Position.X >= 0 && Position.Y >= 0)
    SetWindowPos(FWnd, nullptr, Position.X, Position.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return FWnd != nullptr;
}

void TFindDialog::CloseDialog() {
  if (FWnd) DestroyWindow(FWnd);
  FWnd = nullptr;
}

bool TFindDialog::IsDialogMessageAny(MSG& Msg) {
  for (TFindDialog* d : FindDialogs())
    if (d->FWnd && IsDialogMessageW(d->FWnd, &Msg)) return true;
  return false;
}

bool TFindDialog::HandleAppMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  static const UINT findMsg = RegisterWindowMessageW(FINDMSGSTRINGW);
  if (Msg != findMsg) return false;
  Result = 0;
  auto* data = reinterpret_cast<FINDREPLACEW*>(L);
  // The message carries the address of the FINDREPLACEW passed to FindTextW, which identifies the
  // dialog object.
  for (TFindDialog* d : FindDialogs()) {
    if (&d->FData != data) continue;
    // The window is closing by itself, so its handle is only forgotten, not destroyed.
    if (data->Flags & FR_DIALOGTERM) {
      d->FWnd = nullptr;
      return true;
    }
    d->FindText = d->FBuffer;
    d->Options = 0;
    if (data->Flags & FR_DOWN) d->Options.Include(frDown);
    if (data->Flags & FR_MATCHCASE) d->Options.Include(frMatchCase);
    if (data->Flags & FR_WHOLEWORD) d->Options.Include(frWholeWord);
    if (data->Flags & FR_FINDNEXT) d->Options.Include(frFindNext);
    // Nothing touches the list or the dialog after this call, so the handler may close or delete
    // the dialog.
    if (d->OnFind) d->OnFind(d);
    return true;
  }
  return true;
}
