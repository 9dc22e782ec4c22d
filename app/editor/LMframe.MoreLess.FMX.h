// TFrame_MoreLess: a content control (not owned) above a footer button "Show More" /
// "Show Less" that opens and closes it with a 0.25 s animation of the frame's height
// (TkvInspectorShared::HideOrShowArea), remembering the state under a settings name (the
// window settings' "IsExpanded"; no name: nothing stored). The frame follows the height of
// its content while open and keeps the footer's height while closed.
//
// The heights: CollapsedHeight is the designed height less the clip area's inner height
// (the footer with its margins); ExpandedHeight is that plus the outer height of the
// contents.
//
// Main thread only.
#pragma once

#include "KVframe.Base.FMX.h"
#include "System.h"

class TFloatAnimation;
class TkvScrollBox;
class TkvSpeedButton;
class TkvStyledLayout;
class TLayout;

class TFrame_MoreLess : public TFrame_Base {
 public:
  using TFrame_Base::TFrame_Base;
  // A frame from its form, owned by AOwner.
  static TFrame_MoreLess* Create(TComponent* AOwner);

  TControl* Content() const noexcept { return FContent; }
  void SetContent(TControl* Value);
  float CollapsedHeight() const noexcept { return FCollapsedHeight; }
  float ExpandedHeight() const;
  bool IsExpanded() const;
  void InitSettings(const String& SettingsName, bool DefaultIsExpanded);
  const String& SettingsName() const noexcept { return FSettingsName; }
  TkvScrollBox* ScrollBox() const noexcept { return FScrollBox; }

  void Button_FooterSelect(TObject* Sender);
  void ContentResized(TObject* Sender);
  void Animation_SizeFinish(TObject* Sender);

  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Footer = nullptr;
  TkvSpeedButton* Button_Footer = nullptr;
  TLayout* Layout_Clip = nullptr;
  TkvStyledLayout* Layout_Contents = nullptr;
  TFloatAnimation* Animation_Opacity = nullptr;
  TFloatAnimation* Animation_Size = nullptr;

 protected:
  void Loaded() override;
  void ParentChanged() override;

 private:
  void UpdateFooterText();

  float FCollapsedHeight = 0;
  TkvScrollBox* FScrollBox = nullptr;
  TControl* FContent = nullptr;
  String FSettingsName;
  bool FDisableContentResized = false;
};

// Registers the frame's class and form, once.
void RegisterLMframeMoreLessClasses();
