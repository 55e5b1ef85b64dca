// Driving a modal dialog through several steps. A modal handler runs once,
// when the dialog shows; checks that must wait for the dialog's own loop
// (a refused OK, say: its box comes when the loop closes the dialog) go
// into later steps. TDialogSteps runs one step per tick of a timer, inside
// the dialog's loop, until the steps are done or the dialog is gone.
//
//   testsupport::TDialogSteps steps;
//   PushModalHandler([&](TForm& F) {
//     steps.Start(F, {[&] { ... btnOk->Click(); }, [&] { EXPECT_TRUE(F.Showing()); ... }});
//   });
#pragma once
#include "platform/forms/StdCtrls.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

namespace testsupport {

class TDialogSteps {
 public:
  using TStep = std::function<void()>;

  void Start(TForm& Form, std::initializer_list<TStep> Steps) {
    FSteps.assign(Steps.begin(), Steps.end());
    FForm = &Form;
    FWnd = Form.Handle();
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetInterval(20);
    FTimer->OnTimer = [this](TObject*) { Next(); };
    Next();
  }
  // Steps not run (the dialog closed before them).
  size_t Left() const { return FSteps.size(); }

 private:
  void Next() {
    // The form may be gone: its window tells.
    const bool open = IsWindow(FWnd) && TControl::FindControl(FWnd) == FForm;
    if (FSteps.empty() || !open) {
      FTimer->SetEnabled(false);
      return;
    }
    // While the loop handles a result (a refused OK comes back to mrNone).
    if (!FForm->Showing() || FForm->ModalResult != mrNone) return;
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step();
  }

  std::deque<TStep> FSteps;
  TForm* FForm = nullptr;
  HWND FWnd = nullptr;
  std::unique_ptr<TTimer> FTimer;
};

}  // namespace testsupport
