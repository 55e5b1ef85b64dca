// Drive kinds and volume labels.
//
// The storage-bus query behind IsUsbDrive goes through TDriveServices, which
// tests replace: a USB drive cannot be produced under every system we test on.
// Every probe of a drive suppresses the system's "no disk" boxes for the
// calling thread while it runs.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

// GetDriveType of the path's drive root: 0 unknown, 1 no root, 2 removable,
// 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk; a fixed drive on the USB bus
// counts as removable (2).
unsigned GetPathDriveType(const std::wstring& Path);
// 0 unknown or missing, 1 local, 2 no drive in the path (a relative name),
// 3 removable or CD-ROM, 4 network (remote drives and UNC paths). Volume
// paths (\\?\Volume{...}) are local.
int GetDriveKind(const std::wstring& Path);
// GetDriveKind is 1 or 3.
bool IsLocalDrive(const std::wstring& Path);
// The label of the path's volume without surrounding blanks; False and the
// translated "not available" when it cannot be read.
bool GetVolumeLabel(const std::wstring& Path, std::wstring& Label);
// The root ("X:\") of the first existing drive from FromDrive (0 = A) to Z
// whose label equals Label ignoring case; empty (and False) when none.
bool FindDriveByLabel(const std::wstring& Label, int FromDrive, std::wstring& Drive);
// Whether the storage device of the path's drive sits on the USB bus.
bool IsUsbDrive(const std::wstring& Path);

// What the drive functions ask of the storage drivers.
class TDriveServices {
 public:
  virtual ~TDriveServices() = default;
  // IOCTL_STORAGE_QUERY_PROPERTY (standard query of the device property) on
  // DevicePath ("\\.\X:" or a volume path without trailing backslash): the
  // bus type it reports; False when the query fails.
  virtual bool StorageBusType(const std::wstring& DevicePath, int& BusType);
};
// The services in use; SetDriveServices(nullptr) restores the system's.
// Returns the previously installed ones (nullptr: the system's); see TService.
TDriveServices& DriveServices();
TDriveServices* SetDriveServices(TDriveServices* Services);
