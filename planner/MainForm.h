// Main window of Almanor.
#pragma once
#include "platform/forms/Forms.h"

class THauptForm : public TForm {
 public:
  THauptForm();
};
