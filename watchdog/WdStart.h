// The start screen shown while Sentrel goes into the notification area: a
// picture of its own and the version below it.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TStartScreen : public TForm {
 public:
  explicit TStartScreen(TComponent* AOwner = nullptr);
  // Shows VersInfo below the picture and the screen (not modal).
  void ShowMsg(const std::wstring& VersInfo);

  TImage* Image;
  TLabel* lblVers;
};

// Paints the start screen's picture (414 x 176) into Picture.
void DrawStartPicture(TBitmap& Picture);
