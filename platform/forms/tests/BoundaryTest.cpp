// The application's exception boundary: queued calls, and the error box
// that cannot be made.
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Threads.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TScopedHook;

namespace {

// What reached the system's message box.
std::vector<std::wstring> SystemBoxTexts;
// Answers IDOK at once, so no real dialog opens and blocks the test run.
int WINAPI RecordSystemBox(HWND, LPCWSTR Text, LPCWSTR, UINT) {
  SystemBoxTexts.push_back(Text);
  return IDOK;
}

std::vector<std::wstring> ErrorBoxTexts;
void RecordErrorBox(const std::wstring& Text) { ErrorBoxTexts.push_back(Text); }
void ErrorBoxFails(const std::wstring&) { throw EInOutError(L"Cannot create window", ERROR_NOT_ENOUGH_MEMORY); }

// Queues one method that raises, then ends.
class TQueueingThread : public TThread {
 public:
  TQueueingThread() : TThread(true) {}
  // Waits for Execute to end while this class is still whole; once its destructor has finished, a
  // virtual call would no longer reach this Execute.
  ~TQueueingThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    // The lambda raises when the queued call is run, not here, so the exception does not pass
    // through Execute.
    Queue(this, [] { throw EConvertError(L"from a queued call"); });
  }
};

}  // namespace

TEST(FormsBoundary, AnExceptionInAQueuedCallReachesTheApplication) {
  std::vector<std::wstring> seen;
  TScopedHook handler(Application->OnException,
                      [&](TObject*, const std::exception_ptr& E) { seen.push_back(testsupport::MessageOf(E)); });
  TQueueingThread t;
  t.Start();
  // The queued call needs this thread to process messages. The loop ends at the first recorded
  // text, or gives up after 400 rounds of 5 ms, about two seconds.
  for (int i = 0; i < 400 && seen.empty(); ++i) {
    Sleep(5);
    Application->ProcessMessages();
  }
  EXPECT_EQ(seen, std::vector<std::wstring>{L"from a queued call"});
}

TEST(FormsBoundary, AnErrorBoxThatCannotBeMadeFallsBackToTheSystemBox) {
  // Checked at compile time; noexcept does not evaluate its operand, so nothing is called here.
  static_assert(noexcept(Application->HandleException(nullptr)));
  TScopedHook systemBox(TApplication::MessageBoxProc, &RecordSystemBox);
  using THandler = decltype(TApplication::OnException);
  const THandler failingHandler = [](TObject*, const std::exception_ptr&) { throw Exception(L"handler failed"); };
  // One row sets up the error box (null for none) and whether OnException raises, then lists the
  // texts each box must have received.
  struct TCase {
    const char* Name;
    void (*ErrorBox)(const std::wstring&);
    bool HandlerFails;
    std::vector<std::wstring> ErrorBoxTexts, SystemBoxTexts;
  };
  // The expected text is the click's own in each row: even when the handler raises "handler
  // failed", the first error is the one shown.
  const TCase cases[] = {
      {"error box raises", &ErrorBoxFails, false, {}, {L"from click"}},
      {"no error box", nullptr, false, {}, {L"from click"}},
      {"OnException raises", &RecordErrorBox, true, {L"from click"}, {}},
      {"both raise", &ErrorBoxFails, true, {}, {L"from click"}},
  };
  auto f = MakeForm<TForm>();
  auto* bt = new TButton(f.get());
  bt->OnClick = [](TObject*) { throw Exception(L"from click"); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The recorders write to globals that outlive a pass, so they are emptied before each case.
    SystemBoxTexts.clear();
    ErrorBoxTexts.clear();
    TScopedHook errorBox(TApplication::ErrorBoxProc, c.ErrorBox);
    // An empty THandler means no handler is set, which leaves the exception to the error box.
    TScopedHook onException(Application->OnException, c.HandlerFails ? failingHandler : THandler());
    // The click runs inside the form's window procedure: nothing may leave it.
    EXPECT_NO_THROW(SendMessageW(bt->Handle(), BM_CLICK, 0, 0));
    EXPECT_EQ(ErrorBoxTexts, c.ErrorBoxTexts);
    EXPECT_EQ(SystemBoxTexts, c.SystemBoxTexts);
  }
}
