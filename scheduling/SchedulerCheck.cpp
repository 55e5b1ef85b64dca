#include "platform/rtl/Win.h"
#include "scheduling/SchedulerCheck.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/Threads.h"

#include <exception>
#include <utility>

class TSchedulerCheck::TWorker : public TThread {
 public:
  TWorker(std::function<void()> Work, std::function<void()> Done)
      : TThread(true), FWork(std::move(Work)), FDone(std::move(Done)) {
    Start();
  }
  // Execute uses the members: the thread ends before they go.
  ~TWorker() override {
    FDone = nullptr;
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    std::exception_ptr error;
    try {
      TComInit com(COINIT_MULTITHREADED);
      FWork();
    } catch (...) {
      error = std::current_exception();
    }
    // FDone is only touched on the main thread: cleared there before the
    // owner waits for this thread.
    bool due = false;
    try {
      Synchronize([&] {
        const std::function<void()> done = std::exchange(FDone, nullptr);
        due = static_cast<bool>(done);
        if (due && !error) done();
      });
    } catch (...) {
      error = std::current_exception();
    }
    // Queued from here, not from the main thread (where it would run at
    // once, inside Synchronize): the error reaches the queue's handler.
    if (due && error) Queue(nullptr, [error] { std::rethrow_exception(error); });
  }

 private:
  std::function<void()> FWork;
  std::function<void()> FDone;
};

TSchedulerCheck::TSchedulerCheck(std::function<void()> Work, std::function<void()> Done)
    : FWorker(std::make_unique<TWorker>(std::move(Work), std::move(Done))) {}

TSchedulerCheck::~TSchedulerCheck() = default;

void TSchedulerCheck::Wait() { FWorker->WaitFor(); }
