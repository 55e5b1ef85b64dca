// How the watchdog tells and asks the user: the suite's reports with the
// watchdog's own questions (a backup task file, one of its source folders)
// and its hint about a missing destination. The main window answers them on
// the screen (ui/SentrelScreen.h); tests record them.
#pragma once
#include "foundation/UserReports.h"
#include "platform/rtl/StringList.h"
#include <string>

class TSentrelReports : public virtual TUserReports {
 public:
  // The backup task file whose folder is to be monitored, chosen starting
  // in InitialDir; empty when none was chosen.
  virtual std::wstring ChooseTaskFile(const std::wstring& InitialDir) = 0;
  // Which of the source folders of TaskFile (two or more) is monitored;
  // -1 when none was chosen.
  virtual int ChooseSourceFolder(const std::wstring& TaskFile, const TStringList& Sources) = 0;
  // A warning that shows without waiting for an answer.
  virtual void Hint(const std::wstring& Text) = 0;
};
