// The result of a test mail: TMailTestDialog shows the delivery text with
// the icon of its message type and offers the SMTP protocol log (show in
// the text viewer, delete). ShowMailStatus creates the dialog at its first
// call and keeps it for later ones.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include <memory>
#include <string>

class TMailTestDialog : public TSuiteDialog {
 public:
  TMailTestDialog();
  // Shows ACaption (the delivery text) modally; ALogFile is the log the
  // buttons act on. The custom type shows no icon.
  void Execute(const std::wstring& ACaption, const std::wstring& ALogFile, TMsgDlgType DlgType);

  TImage* imgIcon;
  TLabel* lbText;
  TGroupBox* gbLog;
  TButton* btnShow;
  TButton* btnDelete;
  TButton* btnOk;
  std::unique_ptr<TImageList> ilIcons;  // by TMsgDlgType: warning, error, information, question, custom

  void btnShowClick(TObject* Sender);
  void btnDeleteClick(TObject* Sender);
  const std::wstring& LogFile() const { return FLogFile; }

 private:
  std::wstring FLogFile;
};

// The shared instance (empty until the first ShowMailStatus).
extern TFormPtr<TMailTestDialog> MailTestDialog;

// Shows the text with TMailTestDialog; returns true.
bool ShowMailStatus(const std::wstring& ACaption, const std::wstring& ALogFile, TMsgDlgType DlgType);
