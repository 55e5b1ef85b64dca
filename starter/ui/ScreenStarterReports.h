// Ostrelo's reports on the screen: the suite's boxes (TScreenReports), the
// password input and the action prompt of an unattended run.
#pragma once
#include "foundation/ui/ScreenReports.h"
#include "starter/StarterReports.h"

namespace ostrelo {

class TScreenStarterReports : public TScreenReports, public TStarterReports {
 public:
  using TScreenReports::TScreenReports;
  bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) override;
  bool AskAction(const std::wstring& Groups, TActionChoice& Choice) override;
};

}  // namespace ostrelo
