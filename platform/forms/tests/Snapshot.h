// Screenshots of forms for the test artefacts, and the checks on their
// pixels: the form is painted, its picture taken once painting has settled
// (see tools/testsupport/Picture.h) and written as a .bmp into
// <build>\artefacts.
#pragma once
#include "platform/forms/Forms.h"
#include "tools/testsupport/Layout.h"
#include "tools/testsupport/Picture.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

namespace testsupport {

inline std::wstring ArtefactsFolder() {
  std::wstring folder = ExeFolder();
  folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\artefacts";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

struct TSnapshot {
  std::wstring File;  // empty when the picture could not be written
  TPicture Picture;
};

// Paints the form (shown), waits until it has painted and saves its picture
// as <artefacts>\Name.bmp. Every picture also checks the form's layout
// (Layout.h); Designed names the siblings that overlap on purpose.
inline TSnapshot SaveSnapshot(TForm& Form, const std::wstring& Name, const TDesignedOverlaps& Designed = {}) {
  RedrawWindow(Form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  TSnapshot s;
  s.Picture = WaitForPaintedPicture(Form.Handle(), [] { Application->ProcessMessages(); });
  const std::wstring file = ArtefactsFolder() + L"\\" + Name + L".bmp";
  if (SavePicture(s.Picture, file)) s.File = file;
  ExpectLayout(Form, Designed);
  return s;
}

// Every visible control below Root differs from Background somewhere in its
// rectangle (at least 1 % of it): a control that did not paint, or painted
// only background, fails. Containers count with what they hold.
inline void ExpectControlsDrawn(const TSnapshot& Shot, const TForm& Form, const TControl& Root,
                                uint32_t Background) {
  for (const TControl* c : Root.Controls()) {
    if (!IsWindowVisible(c->Handle())) continue;
    const RECT r = RectInWindow(Form.Handle(), c->Handle());
    const int area = (r.right - r.left) * (r.bottom - r.top);
    if (area <= 0) continue;
    EXPECT_GE(Shot.Picture.CountOther(r, Background), std::max(4, area / 100))
        << typeid(*c).name() << " at " << r.left << "," << r.top << " shows only the background";
    ExpectControlsDrawn(Shot, Form, *c, Background);
  }
}

// The background of a picture in the dark style is dark, in the light
// style light.
inline void ExpectStyleBackground(uint32_t Background, bool Dark) {
  if (Dark)
    EXPECT_LT(Brightness(Background), 80) << std::hex << Background;
  else
    EXPECT_GT(Brightness(Background), 160) << std::hex << Background;
}

}  // namespace testsupport
