/*
 * Shows a report as a message box and turns the box's result back into an answer, with small
 * switch tables translating between answers, modal results and default buttons.
 */
#include "foundation/ui/ScreenReports.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Forms.h"

TReportAnswer AnswerOf(int ModalResult) {
  switch (ModalResult) {
    case mrOk: return raOk;
    case mrCancel: return raCancel;
    case mrRetry: return raRetry;
    case mrYes: return raYes;
    case mrNo: return raNo;
    default: return raNone;
  }
}

int ModalResultOf(TReportAnswer Answer) {
  switch (Answer) {
    case raOk: return mrOk;
    case raCancel: return mrCancel;
    case raRetry: return mrRetry;
    case raYes: return mrYes;
    case raNo: return mrNo;
    default: return mrNone;
  }
}

// raNone has no button of its own and falls to mbYes together with raYes, so turning raNone into a
// button and back gives raYes.
TMsgDlgBtn ButtonOf(TReportAnswer Answer) {
  switch (Answer) {
    case raNo: return mbNo;
    case raOk: return mbOK;
    case raCancel: return mbCancel;
    case raRetry: return mbRetry;
    default: return mbYes;
  }
}

TReportAnswer AnswerOfButton(TMsgDlgBtn Button) {
  switch (Button) {
    case mbNo: return raNo;
    case mbOK: return raOk;
    case mbCancel: return raCancel;
    case mbRetry: return raRetry;
    case mbYes: return raYes;
    default: return raNone;
  }
}

TReportAnswer TScreenReports::Report(const TUserReport& R) {
  // The box takes what stands before a "|" as its caption: a text holding
  // one goes behind an empty caption.
  const bool plain = R.Caption.empty() && R.Text.find(L'|') == std::wstring::npos;
  // With an empty caption, a text "a|b" is passed as "|a|b", which keeps its own bar inside the
  // text.
  const std::wstring msg = plain ? R.Text : R.Caption + L"|" + R.Text;
  return AnswerOf(ShowMessageBox(R.Place, msg, R.Timeout, R.Kind, ButtonOf(R.Default), dmActiveForm));
}

void TScreenReports::LogLine(const std::wstring& Line) {
  // Calling an empty std::function would throw; without a log the line is dropped.
  if (FLog) FLog(Line);
}

void TScreenReports::KeepResponsive() {
  if (Application) Application->ProcessMessages();
}
