// The printer object: the installed printers, the chosen one (index -1: the
// default printer), orientation, job title, and a print job of pages drawn
// on a canvas.
//
// TPrinter works over TPrintDevice, a narrow interface to the spooler. The
// programs use the system's (printer enumeration, a printer DC, StartDoc /
// StartPage); tests install a device of their own, which hands out a
// metafile per page and records what the job asked for, so that no test
// ever reaches a real printer.
#pragma once
#include "platform/forms/Graphics.h"
#include "platform/rtl/Handles.h"
#include <string>
#include <vector>

// What TPrinter asks of the spooler.
class TPrintDevice {
 public:
  virtual ~TPrintDevice() = default;
  // The names of the installed printers; raises when they cannot be listed.
  virtual std::vector<std::wstring> PrinterNames();
  // The name of the default printer (empty when there is none).
  virtual std::wstring DefaultPrinter();
  // Starts a job on Printer and its first page; returns the page's device
  // context (nullptr: the job could not start).
  virtual HDC StartJob(const std::wstring& Printer, const std::wstring& Title, TPrinterOrientation Orientation);
  // Ends the current page and starts the next; returns its context.
  virtual HDC NextPage();
  // Ends the last page and the job (Abort: cancels it).
  virtual void EndJob(bool Abort);
  // The printable size of a page in millimetres (0 when unknown).
  virtual TSize PageSizeMM();

 private:
  TCreatedDC FDC;
};

// The device in use; SetPrintDevice(nullptr) restores the system's. Returns
// the previously installed one (nullptr: the system's).
TPrintDevice& PrintDevice();
TPrintDevice* SetPrintDevice(TPrintDevice* Device);

class EPrinter : public std::exception {
 public:
  explicit EPrinter(const char* Msg) : FMsg(Msg) {}
  const char* what() const noexcept override { return FMsg; }

 private:
  const char* FMsg;
};

class TPrinter {
 public:
  // The printers as the device lists them (read anew at each call).
  std::vector<std::wstring> Printers() const;
  // -1: the default printer.
  int PrinterIndex() const { return FIndex; }
  // An index outside the list raises EPrinter.
  void SetPrinterIndex(int Value);
  // The chosen printer's name (the default's for -1).
  std::wstring PrinterName() const;

  TPrinterOrientation Orientation = poPortrait;
  std::wstring Title;

  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return FPrinting; }
  int PageNumber() const { return FPage; }
  // The canvas of the current page (valid while printing).
  TCanvas& Canvas() { return FCanvas; }
  HDC Handle() const { return FCanvas.Handle(); }
  // Printable page size in millimetres (0 when the device does not say).
  TSize PageSizeMM() const;

 private:
  int FIndex = -1;
  bool FPrinting = false;
  int FPage = 0;
  TCanvas FCanvas;
};

// The program's printer object.
TPrinter& Printer();
