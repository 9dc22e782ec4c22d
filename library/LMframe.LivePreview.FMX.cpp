/*
 * Adds a title strip and a transport bar to the preview's panel and shares the space between them
 * and the picture. The controls are built after the form stream has loaded, so the overrides check
 * for the bar before using it. Window, focus and output changes go through the base class first
 * and then reach the bar. Refresh lays everything out, both when the frame becomes ready and when
 * the bar reports a type change.
 */
#include "LMframe.LivePreview.FMX.h"

#include <algorithm>
#include <cmath>

#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "System.Classes.h"

TFrame_LivePreview::TFrame_LivePreview(TComponent* AOwner) : TFrame_PreviewOuput(AOwner) {}

TFrame_LivePreview::~TFrame_LivePreview() {
  // The bar lets go of the window before it is deleted here, ahead of the base class's own
  // teardown.
  if (Frame_VideoControls) {
    Frame_VideoControls->SetPresentationWin(nullptr);
    delete Frame_VideoControls;
    Frame_VideoControls = nullptr;
  }
}

void TFrame_LivePreview::Loaded() {
  TFrame_PreviewOuput::Loaded();
  BuildControls();
}

void TFrame_LivePreview::BuildControls() {
  // The bar's pointer doubles as the "already built" mark, so a second call creates nothing.
  if (Frame_VideoControls || !Panel_PreviewOutput) return;
  Panel_Title = new TkvStyledLayout(this);
  Panel_Title->SetName(u"Panel_Title");
  Panel_Title->SetParent(Panel_PreviewOutput);
  Panel_Title->SetHeight(20);
  Panel_Title->SetVisible(false);
  Label_Title = new TkvLabel(this);
  Label_Title->SetName(u"Label_Title");
  Label_Title->SetParent(Panel_Title);
  Label_Title->SetAlign(TAlignLayout::Client);
  Label_Title->SetText(u"");
  Frame_VideoControls = new TFrame_VideoControls(this);
  Frame_VideoControls->SetName(u"Frame_VideoControls");
  Frame_VideoControls->SetParent(Panel_PreviewOutput);
  Frame_VideoControls->SetVisible(false);
  Frame_VideoControls->OnTypeChange = [this](TObject*) {
    // The new layout is in place before the owner's handler runs, and that handler receives this
    // frame as sender, not the bar.
    Refresh();
    if (OnTypeChange) OnTypeChange(this);
  };
}

float TFrame_LivePreview::SnapHeight() const {
  // The title's height counts even while the strip is hidden: a bar of 60 and a title of 20 give
  // 88.
  return (Frame_VideoControls ? Frame_VideoControls->SnapHeight() : 0) + (Panel_Title ? Panel_Title->Height() : 0) + 8;
}

String TFrame_LivePreview::Title() const { return Label_Title ? Label_Title->Text() : String(); }
void TFrame_LivePreview::SetTitle(const String& Value) {
  if (Label_Title) Label_Title->SetText(Value);
}

void TFrame_LivePreview::DoSetReady(bool Value) {
  TFrame_PreviewOuput::DoSetReady(Value);
  if (!Value) return;
  Refresh();
  // The bar is created hidden and appears only after the first layout; losing readiness does not
  // hide it again.
  if (Frame_VideoControls) Frame_VideoControls->SetVisible(true);
}

void TFrame_LivePreview::DoSetFrameLiveOutput(TFrame_LiveOutput* Value) {
  TFrame_PreviewOuput::DoSetFrameLiveOutput(Value);
  TkvPresentationWin* W = Value ? Value->PresentationWin() : nullptr;
  TkvShowController* SC = W ? W->ShowController() : nullptr;
  // A missing output, window or controller counts as "not fold-back", so clearing the output also
  // resets the bar.
  if (Frame_VideoControls) Frame_VideoControls->SetFoldBack(SC && SC->DisplayType() == dtFoldBack);
}

void TFrame_LivePreview::DoSetPresentationWinControls(TkvPresentationWin* Value) {
  TFrame_PreviewOuput::DoSetPresentationWinControls(Value);
  if (Frame_VideoControls) Frame_VideoControls->SetPresentationWin(Value);
}

void TFrame_LivePreview::SetFocusedControl(TControl* Value) {
  TFrame_PreviewOuput::SetFocusedControl(Value);
  if (Frame_VideoControls) Frame_VideoControls->SetFocusedControl(Value);
}

void TFrame_LivePreview::SetBounds(float X, float Y, float AWidth, float AHeight) {
  // Enforces a minimum size in the output's proportions; the height test also prevents a division
  // by zero. With no margins, a snap height of 88 and a 1920 x 1080 output, the minimum width is
  // 156, so a request for 100 x 50 becomes 156 x 88.
  if (Frame_VideoControls && OutputSize().Height() > 0) {
    const float B = SnapHeight() - (Margins()->Top() + Margins()->Bottom());
    float C = std::round(B * float(OutputSize().Width()) / float(OutputSize().Height()));
    if (FSideBySide) C += Frame_VideoControls->MinWidth();
    AWidth = std::max(AWidth, C - (Margins()->Left() + Margins()->Right()));
    AHeight = std::max(AHeight, B);
  }
  TFrame_PreviewOuput::SetBounds(X, Y, AWidth, AHeight);
}

void TFrame_LivePreview::Refresh() {
  // Laying out the children can lead back here through resizing; the nested call returns at once.
  if (FInRefresh) return;
  if (!Frame_VideoControls || !Panel_Output) {
    TFrame_PreviewOuput::Refresh();
    return;
  }
  FInRefresh = true;
  LayoutOutputAndControls(FSideBySide, FLayoutBorder, this, Panel_Title, Panel_Output, Frame_VideoControls,
                          OutputSize());
  // Runs after the layout because the bar arranges its own controls within the size it was just
  // given.
  Frame_VideoControls->FrameResize();
  FInRefresh = false;
}

void RegisterLMframeLivePreviewClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterLMOutputWindowClasses();
  RegisterClass<TFrame_LivePreview>(u"TFrame_LivePreview");
}
