// Screenshots of forms for the test artefacts: the window is painted, copied
// from the screen and written as a .bmp into <build>\artefacts.
#pragma once
#include "platform/forms/Forms.h"
#include "tools/testsupport/TestSupport.h"

#include <string>

namespace testsupport {

inline std::wstring ArtefactsFolder() {
  std::wstring folder = ExeFolder();
  folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\artefacts";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Paints the form (shown) and saves it as <artefacts>\Name.bmp; returns the path.
inline std::wstring SaveSnapshot(TForm& Form, const std::wstring& Name) {
  for (int i = 0; i < 5; ++i) {
    RedrawWindow(Form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Application->ProcessMessages();
    Sleep(20);
  }
  TRect r = Form.BoundsRect();
  TBitmap shot(r.Width(), r.Height());
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas().Handle(), 0, 0, r.Width(), r.Height(), screen, r.Left, r.Top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  const std::wstring file = ArtefactsFolder() + L"\\" + Name + L".bmp";
  shot.SaveToFile(file);
  return file;
}

}  // namespace testsupport
