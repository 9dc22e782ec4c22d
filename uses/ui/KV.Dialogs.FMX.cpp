/*
 * Runs each dialog inside a callback and carries its answer out through a captured local, which
 * starts as false and so reports a cancel unless the dialog sets it.
 */
#include "KV.Dialogs.FMX.h"

#include "KV.MenuUtils.FMX.h"

bool TkvSaveDialog::Execute() {
  bool R = false;
  TkvMenuUtils::DisableAppMenuForMacDuring([&] { R = TSaveDialog::Execute(); });
  return R;
}

bool TkvOpenDialog::Execute() {
  bool R = false;
  TkvMenuUtils::DisableAppMenuForMacDuring([&] { R = TOpenDialog::Execute(); });
  return R;
}

bool kvSelectDirectory(const String& Caption, const String& Root, String& Directory) {
  bool R = false;
  TkvMenuUtils::DisableAppMenuForMacDuring([&] { R = SelectDirectory(Caption, Root, Directory); });
  return R;
}
