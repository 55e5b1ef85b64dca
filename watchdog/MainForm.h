// Main window of Sentrel.
#pragma once
#include "platform/forms/Forms.h"

class TfrmSentrel : public TForm {
 public:
  TfrmSentrel();
};
