// TFrame_InspectorCard: a collapsible card with a header button (selected: open), a
// clipping area and the contents the owner sets (Content, aligned top, not owned).
// Clicking the header opens or closes the card with a 0.25 s animation of its height
// (TkvInspectorShared::HideOrShowArea) and, when the card has a settings name, stores the
// state under that name (the window settings' "IsExpanded"); InitSettings reads it and
// sizes the card without animation. A card made fixed (CanCollapse false) stays open at
// ExpandedHeight and its header does not react to the mouse. The card follows the height
// of its contents (closed: the header's height).
//
// The heights: CollapsedHeight is the designed height less the clip area's inner height
// (the header and the bottom rule); ExpandedHeight is that plus the outer height of the
// contents, so that the open card's clip area holds the contents exactly.
//
// Inside a TkvScrollBox, the card keeps its controls clear of the vertical scroll bar
// (its width less 6, not below 0, as a right margin) while the header and the bottom rule
// still reach the card's right edge.
//
// Main thread only.
#pragma once

#include "FMX.Forms.h"
#include "System.h"

class TFloatAnimation;
class TkvScrollBox;
class TkvSpeedButton;
class TkvStyledLayout;
class TLayout;

class TFrame_InspectorCard : public TFrame {
 public:
  using TFrame::TFrame;
  // A card from its form, owned by AOwner.
  static TFrame_InspectorCard* Create(TComponent* AOwner);
  // A fixed card named Name with the header Header, put in Content's place (same parent and
  // index) with Content inside it.
  static TFrame_InspectorCard* CreateAround(TComponent* AOwner, TControl* Content, const String& Name,
                                            const String& Header, TAlignLayout Align);

  bool CanCollapse() const noexcept { return FCanCollapse; }
  void SetCanCollapse(bool Value);
  TControl* Content() const noexcept { return FContent; }
  void SetContent(TControl* Value);
  float CollapsedHeight() const noexcept { return FCollapsedHeight; }
  float ExpandedHeight() const;
  // The settings name (empty: the state is not stored) and the state when none is stored.
  void InitSettings(const String& SettingsName, bool DefaultIsExpaned);
  const String& SettingsName() const noexcept { return FSettingsName; }
  TkvScrollBox* ScrollBox() const noexcept { return FScrollBox; }

  void Button_HeaderSelect(TObject* Sender);
  void ContentResized(TObject* Sender);
  void Animation_SizeFinish(TObject* Sender);

  void PrepareForPaint() override;

  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Header = nullptr;
  TkvSpeedButton* Button_Header = nullptr;
  TLayout* Layout_Clip = nullptr;
  TFloatAnimation* Animation_Opacity = nullptr;
  TkvStyledLayout* Layout_Contents = nullptr;
  TkvStyledLayout* OverlayBorder = nullptr;
  TkvStyledLayout* Splitter_Bottom = nullptr;
  TFloatAnimation* Animation_Size = nullptr;

 protected:
  void Loaded() override;
  void ParentChanged() override;
  void DoRealign() override;

 private:
  void UpdateAutoMargin();

  TkvScrollBox* FScrollBox = nullptr;
  TControl* FContent = nullptr;
  float FCollapsedHeight = 0;
  String FSettingsName;
  bool FCanCollapse = true;
  bool FDisableContentResized = false;
  bool FHasContentResized = false;
  float FLastAutoMarginSize = 0;
};

// Registers the card's class and form, once.
void RegisterLMframeInspectorCardClasses();
