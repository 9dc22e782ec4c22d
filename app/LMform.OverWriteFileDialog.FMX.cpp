/*
 * Checks the files to be copied against their destinations and asks the user only when at least
 * one is already there. The static entry point does the checking first, then makes a modal dialog
 * that is told just the number of conflicts. The dialog's modal result is returned as it is and
 * the marks are not changed by it, so the caller has to act on both.
 */
#include "LMform.OverWriteFileDialog.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "LmrStreams_app_startup.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kClientWidth = 396;
constexpr int32_t kClientHeight = 188;

}  // namespace

void TForm_OverWriteFileDialog::Loaded() {
  TForm_BaseButtons::Loaded();
  // A name the form lacks gives nullptr here, which is why DoShow tests Label_Title before using
  // it.
  Label_Title = dynamic_cast<TkvLabel*>(FindComponent(u"Label_Title"));
  Button_Replace = dynamic_cast<TkvButton*>(FindComponent(u"Button_Replace"));
  Button_Skip = dynamic_cast<TkvButton*>(FindComponent(u"Button_Skip"));
  Button_CancelClose = dynamic_cast<TkvButton*>(FindComponent(u"Button_CancelClose"));
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

void TForm_OverWriteFileDialog::CreateHandle() {
  TForm_BaseButtons::CreateHandle();
  // Until now the bounds were the client area; the window adds its frame.
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

String TForm_OverWriteFileDialog::TitleText(int32_t FileCount) {
  if (FileCount == 1) return Format(u"Resources has %d file with the same name as the one being copied", {FileCount});
  return Format(u"Resources has %d files with the same names as the ones being copied", {FileCount});
}

void TForm_OverWriteFileDialog::DoShow() {
  // The count has to be set before ShowModal, because the heading is built from it here.
  if (Label_Title) Label_Title->SetText(TitleText(FFileCount));
  TForm_BaseButtons::DoShow();
  // The window's frame is known once it shows.
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

TModalResult TForm_OverWriteFileDialog::CanOverWriteFiles(TStrings& DstFiles, TStrings& SrcFiles,
                                                          std::vector<uint8_t>& ResultList) {
  // Every file starts as one to copy. Lists of different lengths skip the check, so all marks stay
  // 6 and the result is 1.
  ResultList.assign(size_t(SrcFiles.Count()), kOverWriteCopy);
  int32_t Count = 0;
  if (DstFiles.Count() == SrcFiles.Count()) {
    for (int32_t I = 0; I < DstFiles.Count(); ++I) {
      const String Dst = DstFiles.Strings(I);
      if (Dst.empty()) continue;
      // With three files of which only the second exists, the marks become 6, 7, 6 and Count is 1.
      if ((FileExists(Dst) || DirectoryExists(Dst)) && !FileExists(Dst + u".$del")) {
        ++Count;
        ResultList[size_t(I)] = kOverWriteExists;
      }
    }
  }
  if (Count == 0) return kOverWriteNoConflict;
  RegisterLMformOverWriteFileDialogClasses();
  std::unique_ptr<TForm_OverWriteFileDialog> Dialog(
      TCommonCustomForm::Create<TForm_OverWriteFileDialog>(Application()->MainForm()));
  Dialog->SetFileCount(Count);
  return Dialog->ShowModal();
}

void RegisterLMformOverWriteFileDialogClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_OverWriteFileDialog>(u"TForm_OverWriteFileDialog");
}
