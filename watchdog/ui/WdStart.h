// The start screen shown while Sentrel goes into the notification area: a
// picture of its own and the version below it.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TStartScreen : public TForm {
 public:
  explicit TStartScreen(TComponent* AOwner = nullptr);
  // Not scaled: the picture keeps its size at every resolution.
  void ScaleBy(int M, int D) override {}
  // Shows VersInfo below the picture and the screen (not modal).
  void ShowMsg(const std::wstring& VersInfo);

  TImage* Image;
  TLabel* lblVers;
};

// Loads the bitmap resource Name of the program into Bitmap; false (and
// Bitmap empty) when it cannot.
bool LoadBitmapResource(TBitmap& Bitmap, const wchar_t* Name);
