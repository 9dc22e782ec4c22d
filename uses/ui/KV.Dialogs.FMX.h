// The program's file and folder dialogs: the class library's open and save dialogs and
// its folder selection, each run through TkvMenuUtils::DisableAppMenuForMacDuring (which
// here just runs it; the host shows them with Qt's own file dialog). A cancelled dialog
// answers false and leaves FileName, Files and Directory as they were.
//
// Main thread only.
#pragma once

#include "FMX.Dialogs.h"

class TkvSaveDialog : public TSaveDialog {
 public:
  using TSaveDialog::TSaveDialog;
  bool Execute() override;
};

class TkvOpenDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool Execute() override;
};

bool kvSelectDirectory(const String& Caption, const String& Root, String& Directory);
