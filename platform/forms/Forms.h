// Application object and forms.
//
// TApplication owns the forms created through CreateForm (the first one is
// the main form) and runs the message loop until Terminate is called or the
// main form is closed. TForm wraps one top-level window; derived forms
// override the handlers they need. Exceptions never leave a window
// procedure: TApplication::HandleException reports them.
#pragma once
#include "platform/rtl/Win.h"
#include <memory>
#include <string>
#include <vector>

class TApplication;

class TForm {
 public:
  TForm();
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Creates the window on first use.
  void CreateHandle();

  std::wstring Caption() const;
  void SetCaption(const std::wstring& Value);
  bool Visible() const;
  void Show();
  void Hide();
  // Asks the form to close (as the close box does); the main form ends the program.
  void Close();

  int Left = CW_USEDEFAULT, Top = CW_USEDEFAULT;
  int Width = 640, Height = 480;

 protected:
  // Called once after the window exists.
  virtual void FormCreate() {}
  // Called when the form is asked to close; set CanClose to false to refuse.
  virtual void FormCloseQuery(bool& CanClose) {}
  virtual void FormDestroy() {}
  // Messages not handled here go to DefWindowProc.
  virtual LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
  HWND FHandle = nullptr;
  std::wstring FCaption;
  friend class TApplication;
};

class TApplication {
 public:
  TApplication();
  ~TApplication();

  void Initialize();
  // Creates a form owned by the application; the first becomes the main form.
  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = form.get();
    AddForm(std::move(form));
    return raw;
  }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form (unless ShowMainForm is false) and runs the message
  // loop until the application terminates.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles the messages waiting in the queue and returns.
  void ProcessMessages();
  // Reports an exception that reached a boundary of the forms layer.
  void HandleException(const std::exception_ptr& e);

  bool MainFormOnTaskBar = true;
  bool ShowMainForm = true;
  std::wstring Title;

 private:
  void AddForm(std::unique_ptr<TForm> form);
  bool HandleMessage(MSG& msg);
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
};

extern TApplication* Application;
