// The scripture download list of the scripture pane. For now it is the scripture list's
// control with one operation of its own: installing Bible files the user picked on disk into
// the Bible plug-in folder, where the installed translations take them up at their next
// rescan. The list of translations offered by the web service (its rows, the download
// requests and the web list) is not in this program yet: the control shows no offer.
//
// Main thread.
#pragma once

#include <vector>

#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.h"

class TkvScriptureDownloadSelector : public TkvScriptureSelector {
 public:
  using TkvScriptureSelector::TkvScriptureSelector;

  // Each file whose path is not already its place in the Bible plug-in folder is copied
  // there with the extension ".tmp", and once the copy succeeded renamed to ".new", which
  // the installed translations pick up when they refresh (their folder watch sees the new
  // name). A file that cannot be copied is skipped; a leftover ".tmp" of a rename that
  // failed is removed. KeyState is not used.
  void AddBiblePlugins(const std::vector<String>& FileList, bool KeyState);
};

// The form reader's class of the control.
void RegisterLMctrlScriptureDownloadSelectorClasses();
