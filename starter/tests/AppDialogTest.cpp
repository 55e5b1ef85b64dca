// Starting a program under the group's account: the dialog (driven through
// PushModalHandler), its section of the settings file, and the start over the
// logon double with the stand-in.
#include "platform/rtl/Win.h"
#include "starter/ui/AppDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"
#include "starter/tests/LogonDouble.h"
#include "tools/testsupport/ScopedHook.h"
#include "starter/tests/StarterRecorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ostrelo;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::WriteBytes;

namespace {

// Exercises the dialog that starts a program under another account, with no user at the screen.
// The fixture puts a small program into a temporary folder, and a test queues a handler that works
// the controls while Execute runs the dialog. NewDialog answers the password question itself,
// noting its title in asked_, and the messages the dialog raises gather in recorder_. Handlers
// have to be queued before Execute, and the queue is emptied before and after a test so that none
// is left for the next. StartApplication is tested apart, on a recorded logon.
class AppDialog : public testing::Test {
 protected:
  AppDialog() {
    ClearModalHandlers();
    testsupport::InstallStandin(dir_.Path());
    // The 3000 ms delay keeps a started program alive past the 2500 ms limit that the logon test
    // sets for returning.
    WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\ndelay=3000\r\n");
    CreateDirectoryW((dir_ / L"My Tools").c_str(), nullptr);
    // Needs the installed Velmora.exe and the new folder. The blank in the folder's name is what
    // makes quoting matter in the tests.
    CopyFileW((dir_ / L"Velmora.exe").c_str(), (dir_ / L"My Tools\\tool.exe").c_str(), FALSE);
  }
  ~AppDialog() override { ClearModalHandlers(); }
  TFormPtr<TAppDialog> NewDialog() {
    TFormPtr<TAppDialog> d(new TAppDialog);
    // Pwd is filled in even when the answer is a cancel, so the dialog has the return value to go
    // by.
    d->AskPassword = [this](const std::wstring& Title, std::string& Pwd) {
      asked_.push_back(Title);
      Pwd = "Asked123";
      return !cancel_;
    };
    return d;
  }
  // Asks whether the dialog would close for the given start button, without closing it: the
  // button's handler runs first, then the close query under mrOk. The result goes back to mrNone,
  // so the probe leaves nothing behind that could end the dialog before the real Click.
  static bool QueryStart(TAppDialog& D, TButton* Start) {
    Start->OnClick(Start);
    D.ModalResult = mrOk;
    bool can = true;
    D.FormCloseQuery(&D, can);
    D.ModalResult = mrNone;
    return can;
  }

  testsupport::TempDir dir_;
  std::vector<std::wstring> asked_;
  bool cancel_ = false;
  testsupport::TRecorder recorder_{raOk};
};

TEST_F(AppDialog, ProgramsMustExistAndAQuotedPathMayHoldArguments) {
  auto d = NewDialog();
  const std::wstring tool = dir_ / L"My Tools\\tool.exe";
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TAppDialog&>(F);
    f.edFileMgr->SetText(dir_ / L"missing.exe");
    EXPECT_FALSE(QueryStart(f, f.bbStartFileMgr));
    f.cbApp->SetText(L"\"" + tool + L"\" /x \"a b\"");
    EXPECT_TRUE(QueryStart(f, f.bbStartApp));
    f.cbApp->SetText(tool + L" /x");  // unquoted, the path holds a blank
    EXPECT_FALSE(QueryStart(f, f.bbStartApp));
    // The refused text is still in the box, so the valid one is set again before the click that
    // ends Execute.
    f.cbApp->SetText(L"\"" + tool + L"\" /x \"a b\"");
    f.bbStartApp->Click();
  });
  std::wstring user = L"dom\\night", app;
  std::string pwd = "Fixed123";
  ASSERT_TRUE(d->Execute(user, pwd, app));
  EXPECT_EQ(L"\"" + tool + L"\" /x \"a b\"", app);
  EXPECT_EQ(amApp, d->Mode);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Please specify a file manager!", L"Please specify an application!"));
  EXPECT_THAT(asked_, IsEmpty());  // a password was given and the account kept
  EXPECT_EQ("Fixed123", pwd);
}

TEST_F(AppDialog, PasswordAskedWhenEmptyOrAnotherAccount) {
  const std::wstring tool = dir_ / L"My Tools\\tool.exe";
  struct TCase {
    std::string Pwd;
    std::wstring Account;  // typed into the dialog
    bool Asked;
  };
  // Accounts compare without case: DOM\Night is still dom\night and keeps Fixed123, while
  // dom\other drops the given password and asks.
  const TCase cases[] = {
      {"", L"dom\\night", true},
      {"Fixed123", L"DOM\\Night", false},
      {"Fixed123", L"dom\\other", true},
  };
  for (const auto& c : cases) {
    asked_.clear();
    auto d = NewDialog();
    PushModalHandler([&](TForm& F) {
      auto& f = dynamic_cast<TAppDialog&>(F);
      EXPECT_EQ(L"dom\\night", f.edAccount->Text());
      f.edAccount->SetText(c.Account);
      f.edFileMgr->SetText(tool);
      f.bbStartFileMgr->Click();
    });
    std::wstring user = L"dom\\night", app;
    std::string pwd = c.Pwd;
    ASSERT_TRUE(d->Execute(user, pwd, app));
    EXPECT_EQ(c.Account, user);
    // The path comes back as typed, without added quotes, although it holds a blank.
    EXPECT_EQ(tool, app);
    if (c.Asked) {
      EXPECT_THAT(asked_, ElementsAre(L"Password for user: " + c.Account));
      EXPECT_EQ("Asked123", pwd);
    } else {
      EXPECT_THAT(asked_, IsEmpty());
    }
  }
  // A cancelled password, or Close, ends with false.
  cancel_ = true;
  // The empty password makes the first Execute ask, and cancel_ refuses; the second Execute takes
  // the next handler and closes.
  auto d = NewDialog();
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TAppDialog&>(F);
    f.edFileMgr->SetText(tool);
    f.bbStartFileMgr->Click();
  });
  PushModalHandler([](TForm& F) { dynamic_cast<TAppDialog&>(F).btnClose->Click(); });
  std::wstring user = L"u", app;
  std::string pwd;
  EXPECT_FALSE(d->Execute(user, pwd, app));
  EXPECT_FALSE(d->Execute(user, pwd, app));
}

TEST_F(AppDialog, StartThroughTheLogonWithoutWaiting) {
  TLogonDouble logon;
  const std::wstring line = L"\"" + (dir_ / L"Velmora.exe") + L"\" /open";
  const ULONGLONG start = GetTickCount64();
  StartApplication(L"dom\\night", "Fixed123", line, recorder_);
  EXPECT_LT(GetTickCount64() - start, 2500u);  // the stand-in waits 3 s
  ASSERT_EQ(1u, logon.Calls.size());
  EXPECT_EQ(L"night", logon.Calls[0].User);
  EXPECT_EQ(std::optional<std::wstring>(L"dom"), logon.Calls[0].Domain);
  EXPECT_EQ(L"Fixed123", logon.Calls[0].Password);
  EXPECT_EQ(line, logon.Calls[0].CommandLine);
  EXPECT_EQ(std::nullopt, logon.Calls[0].CurrentDirectory);
  EXPECT_THAT(Texts(recorder_), IsEmpty());

  // Failures is keyed by the zero-based number of the call, so 1 hits this second start.
  logon.Failures[1] = ERROR_LOGON_FAILURE;
  StartApplication(L"night", "wrong", line, recorder_);
  ASSERT_EQ(1u, Texts(recorder_).size());
  EXPECT_EQ(0u, Texts(recorder_)[0].find(L"Error starting application: " + SystemErrorText(ERROR_LOGON_FAILURE)))
      << WideToUtf8(Texts(recorder_)[0]);
}

TEST_F(AppDialog, SectionRoundTripKeepsTheFile) {
  const std::wstring ini = dir_ / L"Ostrelo.ini";
  {
    auto f = TUnicodeIniFile::CreateForWrite(ini);
    f.WriteString(L"Task00", L"Name", L"Grüße");
    f.WriteString(L"Applications", L"App0", L"C:\\old.exe");
    f.WriteString(L"Applications", L"FileManager", L"C:\\fm.exe");
    f.UpdateFile();
  }
  {
    // Nothing in this block calls a save: the changes reach the file when the dialog is destroyed
    // at the end of it, so the file is read after that.
    auto d = NewDialog();
    d->LoadFromIni(ini, L"Applications");
    EXPECT_EQ(L"C:\\fm.exe", d->edFileMgr->Text());
    ASSERT_EQ(1, d->cbApp->Items.Count());
    d->SetBounds(40, 50, d->Width(), d->Height());
    d->edFileMgr->SetText(L"C:\\new fm.exe");
    // The list is stored by position: C:\new.exe becomes App0 and pushes C:\old.exe to App1. The
    // edited text, arguments included, goes to the separate key Application.
    d->cbApp->Items.Insert(0, L"C:\\new.exe");
    d->cbApp->SetText(L"C:\\new.exe /y");
  }
  const std::string bytes = testsupport::ReadBytes(ini);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  const auto f = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(L"Grüße", f.ReadString(L"Task00", L"Name", L""));
  EXPECT_EQ(L"C:\\new fm.exe", f.ReadString(L"Applications", L"FileManager", L""));
  EXPECT_EQ(L"C:\\new.exe /y", f.ReadString(L"Applications", L"Application", L""));
  EXPECT_EQ(L"C:\\new.exe", f.ReadString(L"Applications", L"App0", L""));
  EXPECT_EQ(L"C:\\old.exe", f.ReadString(L"Applications", L"App1", L""));
  EXPECT_EQ(50, f.ReadInteger(L"Applications", L"Top", 0));
  EXPECT_EQ(40, f.ReadInteger(L"Applications", L"Left", 0));
  auto d = NewDialog();
  d->LoadFromIni(ini, L"Applications");
  EXPECT_EQ(50, d->Top());
  EXPECT_EQ(L"C:\\new.exe /y", d->cbApp->Text());
}

}  // namespace
