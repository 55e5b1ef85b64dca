// The choice among several Thunderbird profiles.
//
// SelectProfile decides whether there is a choice at all: with one profile
// an information box names it and it is taken; with several the dialog
// shows, preselecting the candidate. A candidate that is not in the list (a
// mistyped name on the command line) gives way to the default profile.
#pragma once
#include "mailprofile_backup/ProfileList.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TSelectProfileDialog : public TForm {
 public:
  TSelectProfileDialog();
  // APos with a negative coordinate: centred on the screen. On OK AProfile
  // is the chosen entry's name (the first one without a selection).
  bool Execute(TPoint APos, TProfileList& ProfList, std::wstring& AProfile);

  TStaticText* stSelect;
  TListBox* lbProfiles;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  void lbProfilesDblClick(TObject* Sender);
};

// False for an empty list, after Cancel, and for a choice not in the list.
// Otherwise AProfile is the list's name of the chosen profile.
bool SelectProfile(TPoint APos, TProfileList& List, std::wstring& AProfile);
