// Number edits and the spin control that steps them.
//
// TNumberEdit takes only the characters of its number system and shows its
// value in decimal, hexadecimal, octal or binary (prefix, zero padding,
// digit groups or byte groups); TRangeEdit clamps the value it is given and
// checks the typed one when the focus moves on (raising EUserRangeError,
// which the application shows, and keeping the focus); the focus going to
// Cancel or Quit, or the form closing, drops a refused entry instead (back
// to the last accepted value, no box). TNumUpDown is a
// small two-arrow control bound to a number edit of the same parent.
//
// A typed text becomes the value at every key release and is formatted
// again when the focus leaves the edit. Parsing a text that is no number
// beeps and gives 0 for the group (CheckError tells).
#pragma once
#include "foundation/NumberUtils.h"
#include "platform/forms/NumEditBase.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>

// A range edit was left with a value outside its range.
class EUserRangeError : public EIntError {
 public:
  // "Please enter a number from Min to Max.", the bounds written in
  // NumMode's number system with its prefix ("from $1 to $FF").
  EUserRangeError(int Min, int Max, TNumMode NumMode);
};

// Digits a value of Bits bits takes in Mode when no digit count is given:
// round(log_base(2^Bits) + 0.5), ties to even, 2^Bits taken as a 64-bit
// number with the exponent clamped to 0..63 (32 bits: 8 hexadecimal, 11
// octal, 32 binary, 10 decimal digits).
int NumDigits(TNumMode Mode, int Bits);

// The text of a value as SetValue shows it.
struct TNumFormat {
  TNumMode NumMode = nmDecimal;
  int Bits = 32;
  int Digits = 0;
  int GroupDigits = 0;
  bool Prefix = true;
  bool Bytes = false;
};
std::wstring FormatNumber(int64_t Value, const TNumFormat& Format);

class TCustomNumEdit : public TFilterEdit {
 public:
  explicit TCustomNumEdit(TControl* AParent);
  // Whether Key may be typed (everything here).
  virtual bool IsValidChar(wchar_t Key) { return true; }
  // Steps the value (nothing here).
  virtual void IncrementValue(int Delta) {}

 protected:
  bool AcceptsChar(wchar_t Key) override { return IsValidChar(Key); }
};

class TNumberEdit : public TCustomNumEdit {
 public:
  explicit TNumberEdit(TControl* AParent);

  bool IsValidChar(wchar_t Key) override;
  void IncrementValue(int Delta) override;
  virtual void SetValue(int64_t Value);
  // The text parsed (sets CheckError).
  int64_t Value();
  // The last parse met a text that is no number.
  bool CheckError() const { return FConvertError; }

  int Bits() const { return FBits; }
  void SetBits(int Value);
  int Digits() const { return FDigits; }
  void SetDigits(int Value);
  int GroupDigits() const { return FGroupDigits; }
  void SetGroupDigits(int Value);
  bool Prefix() const { return FPrefix; }
  void SetPrefix(bool Value);
  bool Bytes() const { return FBytes; }
  void SetBytes(bool Value);
  TNumMode NumMode() const { return FNumMode; }
  // Also the mode of the text being typed.
  void SetNumMode(TNumMode Value);
  // The number system of the text being typed.
  TNumMode InputMode() const { return FInpNumMd; }

 protected:
  bool KeyUp(WORD& Key, TShiftState Shift) override;
  void DoExit() override;
  TNumFormat CurrentFormat() const;

  int64_t FValue = 0;
  int FBits = 32;
  int FDigits = 0;
  int FGroupDigits = 0;
  bool FConvertError = false;
  bool FPrefix = true;
  bool FBytes = false;
  TNumMode FInpNumMd = nmDecimal;
  TNumMode FNumMode = nmDecimal;
};

class TRangeEdit : public TNumberEdit {
 public:
  explicit TRangeEdit(TControl* AParent);
  // Clamped into MinValue..MaxValue unless both are equal.
  void SetValue(int64_t Value) override;
  int64_t MinValue() const { return FMinValue; }
  void SetMinValue(int64_t Value);
  int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int64_t Value);
  bool RangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool Value) { FRangeCheck = Value; }
  // The last check found the typed value outside the range.
  bool RangeError() const { return FRangeError; }
  // A typed value outside the range gives way to the last accepted one.
  void DropRefusedEntry() override;
  // Outside the range: beeps, keeps the focus and raises EUserRangeError.
  void CheckEntry() override;

 protected:
  // Checks the typed value: outside the range it beeps, keeps the focus and
  // raises EUserRangeError.
  void DoExit() override;

 private:
  int64_t FMinValue = 0;
  int64_t FMaxValue = 100;
  // The last value set (clamped), by code, a step or a passed check.
  int64_t FAccepted = 0;
  bool FRangeError = false;
  bool FRangeCheck = true;
};

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TUDAlignButton { udLeft, udRight };

class TNumUpDown : public TCustomContainer {
 public:
  explicit TNumUpDown(TControl* AParent);
  ~TNumUpDown() override;

  TCustomNumEdit* Associate() const { return FAssociate; }
  // Binds Value (a number edit of the same parent; nullptr unbinds) and
  // places the control beside it. Raises when another spin control of the
  // parent holds Value.
  void SetAssociate(TCustomNumEdit* Value);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  TUDAlignButton AlignButton() const { return FAlignButton; }
  void SetAlignButton(TUDAlignButton Value);
  void SetEnabled(bool Value) override;

  // The arrows' rectangles for the client size.
  TRect UpRect() const;
  TRect DownRect() const;
  TButtonState UpState() const { return FUpState; }
  TButtonState DownState() const { return FDownState; }

  TNotifyEvent OnUpClick, OnDownClick;

  bool KeyDown(WORD& Key, TShiftState Shift) override;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void Paint(TCanvas& Canvas) override;
  void StepUp();
  void StepDown();

 private:
  void Align();
  // The bound edit while it still exists.
  TCustomNumEdit* Bound() const;
  TCustomNumEdit* FAssociate = nullptr;
  int FIncrement = 1;
  TButtonState FUpState = bsUp, FDownState = bsUp;
  TUDAlignButton FAlignButton = udRight;
};
