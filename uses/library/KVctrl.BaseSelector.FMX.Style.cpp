// The list control's look: the parts of its style ("kv.baseselector.style") and the text
// prompt shown while the list is empty.
#include "KVctrl.BaseSelector.FMX.h"

#include "FMX.Graphics.h"
#include "FMX.StdCtrls.h"

namespace {

// Gives null when the style has no brush object of that name, so the brush fields may be null and
// painting code has to allow for it.
TBrush* StyleBrush(TStyledControl* Control, const String& Name) {
  TBrushObject* B = nullptr;
  return Control->FindStyleResource<TBrushObject>(Name, B) ? B->Brush() : nullptr;
}

TControl* StyleControl(TStyledControl* Control, const String& Name) {
  TControl* C = nullptr;
  Control->FindStyleResource<TControl>(Name, C);
  return C;
}

}  // namespace

// Looks up the parts anew for each applied style. A part the style lacks leaves its field null.
void TkvBaseSelector::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FContent = StyleControl(this, u"Content");
  if (FContent)
    FContent->OnPaint = [this](TObject* Sender, TCanvas* Canvas, const TRectF&) {
      ContentPaint(dynamic_cast<TControl*>(Sender), Canvas);
    };
  TkvHeader* H = nullptr;
  if (FindStyleResource<TkvHeader>(u"header", H)) H->SetAlign(TAlignLayout::None);
  // A missing header is passed on as null, which replaces the header of the style before.
  SetHeader(H);
  TScrollBar* Bar = nullptr;
  FHScrollBarInfo->SetScrollBar(FindStyleResource<TScrollBar>(u"hscrollbar", Bar) ? Bar : nullptr);
  // Bar still points to the horizontal bar if this search fails, so the result of the search
  // decides and not Bar itself.
  FVScrollBarInfo->SetScrollBar(FindStyleResource<TScrollBar>(u"vscrollbar", Bar) ? Bar : nullptr);
  FLineBrush = StyleBrush(this, u"linefill");
  FTextBrush = StyleBrush(this, u"foreground");
  FSelectionBrush = StyleBrush(this, u"background.selection");
  FSelectionBrushInActive = StyleBrush(this, u"background.selection.inactive");
  FSelectionTextBrush = StyleBrush(this, u"foreground.selection");
  FSelectionTextBrushInActive = StyleBrush(this, u"foreground.selection.inactive");
  FPrompt = StyleControl(this, u"textprompt");
  if (FPrompt) FPrompt->SetAlign(TAlignLayout::None);
  UpdateTextPrompt();
  for (TControl** Line : {&FHDragLine, &FVDragLine}) {
    *Line = StyleControl(this, Line == &FHDragLine ? u"drag.line.horz" : u"drag.line.vert");
    if (!*Line) continue;
    (*Line)->SetVisible(false);
    (*Line)->SetAlign(TAlignLayout::None);
  }
  UpdateHeaderVisibility();
  UpdateScrollBars();
  UpdateLocatorValue();
}

void TkvBaseSelector::FreeStyle() {
  // With FStyleFreed set, the header and bars are just forgotten; otherwise they are detached
  // through their setters.
  if (FStyleFreed) {
    FHeader = nullptr;
    FHScrollBarInfo->ForgetScrollBar();
    FVScrollBarInfo->ForgetScrollBar();
  } else {
    SetHeader(nullptr);
    FHScrollBarInfo->SetScrollBar(nullptr);
    FVScrollBarInfo->SetScrollBar(nullptr);
  }
  FContent = nullptr;
  FPrompt = nullptr;
  FHDragLine = nullptr;
  FVDragLine = nullptr;
  FLineBrush = nullptr;
  FTextBrush = nullptr;
  FSelectionBrush = nullptr;
  FSelectionBrushInActive = nullptr;
  FSelectionTextBrush = nullptr;
  FSelectionTextBrushInActive = nullptr;
  // Comes last: the fields above point into the style's objects and would dangle once the base
  // class lets these go.
  TStyledControl::FreeStyle();
}

void TkvBaseSelector::SetTextPrompt(const String& Value) {
  FTextPrompt = Value;
  UpdateTextPrompt();
}

void TkvBaseSelector::UpdateTextPrompt() {
  if (!FPrompt) return;
  if (auto* Caption = dynamic_cast<ICaption*>(FPrompt)) Caption->SetText(FTextPrompt);
  // Needs both a text and an empty list, so ApplyNewData calls this again after each change of
  // rows.
  FPrompt->SetVisible(!FTextPrompt.empty() && GetCount() == 0);
  // Centres the prompt: a control 300 wide with a prompt 100 wide puts it at X = 100.
  FPrompt->Position()->SetX((Width() - FPrompt->Width()) / 2);
}
