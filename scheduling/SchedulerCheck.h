// A look at the Task Scheduler on a thread of its own, so that a window's
// thread never waits for the service: connecting costs 50-150 ms under a
// quiet system, and far more where the service is slow.
//
// Work runs on a new thread in the multithreaded apartment (COM initialised
// there for Work and uninitialised after it): every COM object Work makes
// is used and released on that thread, and it hands back plain data only.
// Done then runs on the main thread (through TThread::Synchronize, served by
// any message loop) and reads what Work left. When Work raises, Done does
// not run; an error of Work or of Done goes to the queue's exception handler
// (the forms layer shows it).
//
// Destroying the check drops Done and waits for the thread: its owner may go
// right after, and no thread is left behind when the program ends.
#pragma once
#include <functional>
#include <memory>

class TSchedulerCheck {
 public:
  // Starts Work at once.
  TSchedulerCheck(std::function<void()> Work, std::function<void()> Done);
  ~TSchedulerCheck();
  TSchedulerCheck(const TSchedulerCheck&) = delete;
  TSchedulerCheck& operator=(const TSchedulerCheck&) = delete;

  // On the main thread: waits for the end of Work and runs Done (when it is
  // still due) before it returns.
  void Wait();

 private:
  class TWorker;
  std::unique_ptr<TWorker> FWorker;
};
