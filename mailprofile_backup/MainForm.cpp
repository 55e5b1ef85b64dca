/*
 * Creates the backup logic on the window's own Ui and binds its callbacks: a dialog position
 * offset by 20 from the window's corner, none while it is hidden, and removal of the shutdown
 * block reason.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/MainForm.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/TextMarkers.h"

namespace tellvane {

TMainForm::TMainForm(const std::vector<std::wstring>& Args, TMailBackupPaths Paths) {
  SetCaption(N_(L"Tellvane"));
  Backup = std::make_unique<TMailBackup>(Ui, Args, std::move(Paths));
  Ui.WindowPos = [this](TPoint& Pos) {
    if (!Visible()) return false;
    Pos = TPoint{Left() + 20, Top() + 20};
    return true;
  };
  Backup->BeforePowerAction = [this] {
    if (IsVistaOrLater()) DestroyShutdownBlockReason(Handle());
  };
}

bool TMainForm::CheckForce() {
  Backup->OwnerWindow = Handle();
  return Backup->CheckForce();
}

}  // namespace tellvane
