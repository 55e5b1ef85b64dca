// What the planner asks of the Windows Task Scheduler at start: a connection
// and the names of the scheduled tasks that start the planner; the editor
// hands the connection on to the scheduled-task wizard. The program
// hands the main form TSchedulerLink, over the scheduler wrapper; tests hand
// it a double, or TSchedulerLink over the wrapper's doubles.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StringList.h"
#include <memory>
#include <string>

class TWinTaskScheduler;

// What the editor shows of the Task Scheduler once its window is there.
struct TSchedulerState {
  HRESULT Status = S_OK;    // of connecting
  bool Available = false;   // there is a connection for the wizard
  TStringList ActiveTasks;  // as GetActiveTasks gives them
};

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
  // The connection for the wizard; none: the task buttons stay disabled.
  virtual TWinTaskScheduler* Scheduler() const { return nullptr; }
  // Connects and reads the state for ExeName, on a thread other than the
  // window's while the window's thread may use the calls above. This one
  // asks the object itself (for doubles that any thread may use).
  virtual TSchedulerState ReadState(const std::wstring& ExeName);
};

// The Task Scheduler connection of the program's life (scheduling/WinTask.h).
class TSchedulerLink : public TPlannerTaskScheduler {
 public:
  TSchedulerLink();
  ~TSchedulerLink() override;
  // ConnectTaskScheduler; the scheduler is kept when it was made.
  HRESULT Connect() override;
  std::wstring ErrorText(HRESULT Code) override;
  // The tasks of the root folder in its order, each with its index in the
  // folder's list as the object; none without a connection.
  void GetActiveTasks(const std::wstring& ExeName, TStringList& List) override;
  TWinTaskScheduler* Scheduler() const override { return FScheduler.get(); }
  // With a connection of its own, made and released on the calling thread
  // (COM objects stay in the apartment that made them).
  TSchedulerState ReadState(const std::wstring& ExeName) override;

 private:
  std::unique_ptr<TWinTaskScheduler> FScheduler;
};
