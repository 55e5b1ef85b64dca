// The recorder of Tellvane's reports and questions: every report and every
// question in one log, in the order they came ("error: ...", "confirm: ...",
// "choice: title | text | option | preselection", "folder: title | start",
// ...). The reports' questions take their answers from Answers (Yes when
// none is left); choices, folders and passwords from their own queues (when
// one is empty: closed, cancelled), the mail dialog from MailDialog.
#pragma once
#include "mailprofile_backup/MailBackup.h"
#include "tools/testsupport/Recorder.h"
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tellvane {

class TRecordingUi : public testsupport::TRecorder, public TMailBackupUi {
 public:
  TRecordingUi() : TRecorder(raYes) {}
  TReportAnswer Report(const TUserReport& R) override {
    const wchar_t* kind = R.Kind == mdtError          ? L"error: "
                          : R.Kind == mdtInformation  ? L"info: "
                          : R.Kind == mdtConfirm      ? L"confirm: "
                                                      : L"report: ";
    Log.push_back(kind + R.Text);
    return TRecorder::Report(R);
  }
  int Choice(const std::wstring& Title, const std::wstring& Text, const std::vector<std::wstring>& Buttons,
             const std::wstring& Option, int PreSelection) override {
    Log.push_back(L"choice: " + Title + L" | " + Text + L" | " + Option + L" | " + std::to_wstring(PreSelection));
    return Next(Choices, static_cast<int>(chClosed));
  }
  bool SelectFolder(const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) override {
    Log.push_back(L"folder: " + Title + L" | " + Folder);
    const std::wstring choice = Next(Folders, std::wstring());
    if (choice.empty()) return false;
    Folder = choice;
    return true;
  }
  bool SelectProfile(TProfileList& List, std::wstring& Profile) override {
    Log.push_back(L"profile: " + Profile);
    return false;
  }
  bool NewPassword(std::string& Pwd) override {
    Log.push_back(L"password");
    if (Passwords.empty()) return false;
    Pwd = Next(Passwords, std::string());
    return true;
  }
  bool EditMail(TMailData& Data, TMailMode& Mode) override {
    Log.push_back(L"mail dialog");
    return MailDialog && MailDialog(Data, Mode);
  }

  std::vector<std::wstring> Log;
  std::deque<int> Choices;
  std::deque<std::wstring> Folders;  // an empty text: cancel
  std::deque<std::string> Passwords;
  std::function<bool(TMailData& Data, TMailMode& Mode)> MailDialog;

 private:
  template <class T>
  static T Next(std::deque<T>& Q, T Default) {
    if (Q.empty()) return Default;
    T v = Q.front();
    Q.pop_front();
    return v;
  }
};

}  // namespace tellvane
