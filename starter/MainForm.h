// Main window of Ostrelo.
#pragma once
#include "platform/forms/Forms.h"

class TMainForm : public TForm {
 public:
  TMainForm();
};
