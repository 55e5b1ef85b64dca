// Main window of Ferrowen.
#pragma once
#include "platform/forms/Forms.h"

class TMainForm : public TForm {
 public:
  TMainForm();
};
