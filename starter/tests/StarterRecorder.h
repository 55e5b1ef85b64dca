// The recorder of Ostrelo's reports: the one recorder of the tests
// (testsupport::TRecorder) that also answers Ostrelo's own questions and
// records them.
#pragma once
#include "starter/StarterReports.h"
#include "tools/testsupport/Recorder.h"

#include <optional>
#include <string>
#include <vector>

class TStarterRecorder : public testsupport::TRecorder, public ostrelo::TStarterReports {
 public:
  using TRecorder::TRecorder;
  bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) override {
    PasswordQuestions.push_back(Title + L"|" + Prompt);
    if (!Password) return false;
    Pwd = *Password;
    return true;
  }
  bool AskAction(const std::wstring& Groups, ostrelo::TActionChoice& Choice) override {
    ActionQuestions.push_back(Groups);
    if (!Action) return false;
    Choice = *Action;
    return true;
  }

  // The answers: every password question gets Password, the action prompt
  // Action; none: the question was cancelled.
  std::optional<std::string> Password = "Asked1";
  std::optional<ostrelo::TActionChoice> Action;
  // "title|prompt" of each password question; the groups of each action prompt.
  std::vector<std::wstring> PasswordQuestions, ActionQuestions;
};

// The texts of the reports, of all kinds.
inline std::vector<std::wstring> Texts(const std::vector<TUserReport>& Reports) {
  std::vector<std::wstring> t;
  for (const TUserReport& r : Reports) t.push_back(r.Text);
  return t;
}
inline std::vector<std::wstring> Texts(const testsupport::TRecorder& R) { return Texts(R.Reports); }
