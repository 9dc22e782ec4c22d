#include "LMform.ClipInfoEdits.FMX.h"

#include <algorithm>
#include <cstdint>

#include "FMX.Layouts.h"
#include "FMX.TabControl.h"
#include "KV.Bitmap.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.HMSFEdit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "KVform.BaseTitleButtons.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LmrStreams_media.h"

TFrame_LivePreview* CreateClipLivePreview(TComponent* Owner, TLayout* Parent) {
  auto* Frame = TFrame::Create<TFrame_LivePreview>(Owner);
  Frame->SetName(u"Frame_LivePreview");
  // The owner governs the frame's lifetime, while the parent only decides where it shows.
  Frame->SetParent(Parent);
  Frame->SetAlign(TAlignLayout::Client);
  return Frame;
}

void FitThumbnail(TkvGlyph* Image, TLayout* Box, TkvBitmap* Bitmap, TAspectRatio Mode) {
  const TRect Area(0, 0, int32_t(Box->Width()), int32_t(Box->Height()));
  // The height is raised to at least 1, so an empty bitmap cannot cause a division by zero. A 1920
  // by 1080 bitmap gives about 1.78.
  const float Ratio = float(Bitmap->Width()) / float(std::max(1, Bitmap->Height()));
  const TRect Fit = FitRectToRatio(Area, Ratio, Mode, 4);
  Image->SetBounds(float(Fit.Left), float(Fit.Top), float(Fit.Width()), float(Fit.Height()));
  Image->SetBitmap(Bitmap);
}

void MirrorClipTitle(TkvEdit* Target, TkvEdit* Source) {
  // The two title fields mirror each other, so a setter that fired the change handler would send
  // the text back and forth.
  if (Target) Target->SetTextNoChange(Source->Text());
}

void EnableCopyrightButton(TkvSpeedButton* Button, bool Enabled) {
  if (Button) Button->SetEnabled(Enabled);
}

void TypeCopyrightSymbol(TkvEdit* Edit, TkvSpeedButton* Button) {
  // The empty text is ruled out before its first character is read below.
  if (!Edit || !Button || Button->Text().empty()) return;
  // A key code of 0 with a character makes this plain typing, so the edit handles it like any
  // typed character.
  uint16_t Key = 0;
  char16_t KeyChar = Button->Text()[0];
  Edit->KeyDown(Key, KeyChar, TShiftState{});
}

void RegisterClipDialogControlClasses() {
  RegisterKVformBaseTitleButtonsClasses();
  RegisterLMframeVideoControlsClasses();
  RegisterLMframeLivePreviewClasses();
  RegisterFmxTabControlClasses();
  RegisterKVMemoClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVEditClasses();
  RegisterKVHMSFEditClasses();
  RegisterKVTrackBarClasses();
  RegisterKVComboBoxClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVButtonClasses();
  RegisterKVGlyphClasses();
  RegisterKVLabelCtrlClasses();
  LmrRegisterStreams_media();
}
