// What the planner asks of the Windows Task Scheduler at start: a connection
// and the names of the scheduled tasks that start the planner. The program
// hands the main form an implementation over the scheduler wrapper; tests
// hand it a double.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StringList.h"
#include <string>

class TPlannerTaskScheduler {
 public:
  virtual ~TPlannerTaskScheduler() = default;
  // Connects; a success code when the scheduler can be used.
  virtual HRESULT Connect() = 0;
  // The message for a failed connection.
  virtual std::wstring ErrorText(HRESULT Code) = 0;
  // Clears List and adds the names of the registered tasks whose program
  // action starts a program whose path ends with ExeName.
  virtual void GetActiveTasks(const std::wstring& ExeName, TStringList& List) = 0;
};
