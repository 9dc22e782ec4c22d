// The question asked when files being copied into the resources folder are there already:
// replace them all, skip them, or cancel the copy. CanOverWriteFiles is the library file
// builder's overwrite event.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVform.BaseButtons.FMX.h"
#include "System.Classes.h"

// The marks CanOverWriteFiles gives each source file, and the dialog's answers.
inline constexpr uint8_t kOverWriteCopy = 6;    // copy it (yes)
inline constexpr uint8_t kOverWriteExists = 7;  // it is in the destination already (no)
inline constexpr TModalResult kOverWriteNoConflict = 1;
inline constexpr TModalResult kOverWriteReplaceAll = 14;
inline constexpr TModalResult kOverWriteSkipAll = 13;
inline constexpr TModalResult kOverWriteCancel = 2;

class TForm_OverWriteFileDialog : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;

  // ResultList gets one mark per source file: kOverWriteCopy, or kOverWriteExists for a
  // destination (same index, lists of the same length only) that exists as a file or folder
  // without a companion named like it followed by ".$del". With at least one of those the
  // dialog (owned by the application's main form) asks and its modal result is returned
  // (kOverWriteReplaceAll, kOverWriteSkipAll, kOverWriteCancel); otherwise 1.
  static TModalResult CanOverWriteFiles(TStrings& DstFiles, TStrings& SrcFiles, std::vector<uint8_t>& ResultList);

  // The heading for FileCount files.
  static String TitleText(int32_t FileCount);

  TkvLabel* Label_Title = nullptr;
  TkvButton* Button_Replace = nullptr;
  TkvButton* Button_Skip = nullptr;
  TkvButton* Button_CancelClose = nullptr;

  int32_t FileCount() const { return FFileCount; }
  void SetFileCount(int32_t Value) { FFileCount = Value; }

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoShow() override;

 private:
  int32_t FFileCount = 0;
};

// Registers the dialog with the class registry and its stream, once.
void RegisterLMformOverWriteFileDialogClasses();
