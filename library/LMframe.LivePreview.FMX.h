// TFrame_LivePreview: the preview of a live output (TFrame_PreviewOuput) with a title and the
// full transport bar, laid out below the picture or, in a low frame, beside it
// (LayoutOutputAndControls). The bar drives the mirrored window and is the fold-back bar when
// the output is the fold-back output.
//
// Main thread only.
#pragma once

#include "LMframe.PreviewOuput.FMX.h"

class TFrame_VideoControls;
class TkvLabel;

class TFrame_LivePreview : public TFrame_PreviewOuput {
 public:
  explicit TFrame_LivePreview(TComponent* AOwner);
  // Forgets the bar before the preview goes.
  ~TFrame_LivePreview() override;

  TkvStyledLayout* Panel_Title = nullptr;
  TkvLabel* Label_Title = nullptr;
  TFrame_VideoControls* Frame_VideoControls = nullptr;

  TNotifyEvent OnTypeChange;
  bool SideBySide() const noexcept { return FSideBySide; }
  float SnapHeight() const;
  String Title() const;
  void SetTitle(const String& Value);

  void SetFocusedControl(TControl* Value) override;
  void SetBounds(float X, float Y, float AWidth, float AHeight) override;
  void Refresh() override;

 protected:
  void Loaded() override;
  void DoSetReady(bool Value) override;
  void DoSetFrameLiveOutput(TFrame_LiveOutput* Value) override;
  void DoSetPresentationWinControls(TkvPresentationWin* Value) override;

 private:
  void BuildControls();
  bool FSideBySide = false;
  int32_t FLayoutBorder = 30;
  bool FInRefresh = false;
};

// Registers TFrame_LivePreview with the class registry (with the output windows' classes and
// streams it builds on), once; a frame made through TFrame::Create reads its base's stream.
void RegisterLMframeLivePreviewClasses();
