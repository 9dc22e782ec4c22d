/*
 * Keeps the rows in step with the live nursery list by rebuilding them, never by editing single
 * rows. Adding a number or pressing a row's remove button changes only the running lists; the live
 * list's change handler then calls AddItems, which comes back through DoAddItems and FillItems to
 * make a row for each running number. Removal is posted to the row's handle, because the rebuild
 * it sets off replaces the very row that was clicked.
 */
#include "LMframe.NurseryList.FMX.h"

#include <atomic>

#include "FMX.Objects.h"
#include "KV.MsgHandler.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.NurseryAlerts.h"
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"

namespace {

// Gives null both when no component has the name and when the one found is of another class.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// Raised before use, so the first row is "NurseryItem1"; numbers are not reused, which keeps names
// distinct across rebuilds.
std::atomic<int32_t> NurseryItemNumber{0};

}  // namespace

// --- TkvFrameListItemButton -------------------------------------------------------------------

IControl* TkvFrameListItemButton::ObjectAtPoint(const TPointF& AScreenPoint) {
  // The base class finds the deepest hit, and only hits inside this button's look are then judged.
  // From the hit the parents are walked up to the look's root: a point on something within the
  // remove button meets a button on the way and keeps its hit, while a point on the number text
  // meets none and goes to the row's button.
  IControl* Hit = TControl::ObjectAtPoint(AScreenPoint);
  TFmxObject* Link = ResourceLink();
  if (!Hit || !Link) return Hit;
  TFmxObject* O = Hit->GetObject();
  if (O != Link && !Link->IsChild(O)) return Hit;
  for (TFmxObject* P = O; P && P != Link; P = P->Parent())
    if (dynamic_cast<TkvCustomButton*>(P)) return Hit;
  return HitTest() ? this : nullptr;
}

// --- TFrame_NurseryListItem --------------------------------------------------------------------

TFrame_NurseryListItem* TFrame_NurseryListItem::Create(TComponent* AOwner, const String& AID) {
  RegisterLMframeNurseryListClasses();
  auto* Row = TFrame::Create<TFrame_NurseryListItem>(AOwner);
  Row->FMsgHandle = TkvMsgHandler::CreateMethodHandle();
  // Must be set before the style is applied below, since the style handler writes FID into the
  // number text.
  Row->FID = AID;
  const String Name = u"NurseryItem" + IntToStr(++NurseryItemNumber);
  Row->SetName(Name);
  if (Row->Button_Main) {
    Row->Button_Main->SetTagString(AID);
    Row->Button_Main->SetMouseGroup(Name);
    Row->Button_Main->NeedStyleLookup();
    Row->Button_Main->ApplyStyleLookup();
  }
  return Row;
}

TFrame_NurseryListItem::~TFrame_NurseryListItem() {
  // Deferred removals not yet delivered are dropped with the handle.
  TkvMsgHandler::RemoveHandle(FMsgHandle);
}

void TFrame_NurseryListItem::Loaded() {
  TFrame::Loaded();
  Button_Main = Find<TkvFrameListItemButton>(this, u"Button_Main");
  if (Button_Main) Button_Main->OnApplyStyleLookup = [this](TObject* S) { Button_MainApplyStyleLookup(S); };
}

// Runs each time a look is applied, so the text and the remove button are fetched and wired again
// for that look.
void TFrame_NurseryListItem::Button_MainApplyStyleLookup(TObject*) {
  if (!Button_Main) return;
  Button_Main->FindStyleResource<TText>(u"text_number", FTextNumber);
  if (FTextNumber) {
    // The button hands its own (centred) text settings to the look's texts.
    FTextNumber->SetHorzTextAlign(TTextAlign::Leading);
    FTextNumber->SetText(FID);
  }
  Button_Main->FindStyleResource<TkvSpeedButton>(u"button_remove", FButtonRemove);
  if (FButtonRemove) {
    FButtonRemove->OnClick = [this](TObject* S) { ButtonRemoveClick(S); };
    // Over the remove button the row keeps its hot look.
    FButtonRemove->OnMouseEnter = [this](TObject*) {
      if (FButtonRemove && Button_Main) FButtonRemove->SetMouseGroup(Button_Main->MouseGroup());
    };
    FButtonRemove->OnMouseLeave = [this](TObject*) {
      if (FButtonRemove) FButtonRemove->SetMouseGroup(String());
    };
  }
}

void TFrame_NurseryListItem::ButtonRemoveClick(TObject*) {
  // Copied, because the removal from the live list can free this row before the alternate list is
  // reached.
  const String ID = FID;
  TkvMsgHandler::PostMessage(FMsgHandle, [ID]() {
    if (TkvNurseryAlerts* Live = GetNurseryAlerts(atLive)) Live->RemoveNurseryAlert(ID);
    if (TkvNurseryAlerts* Alt = GetNurseryAlerts(atAlt)) Alt->RemoveNurseryAlert(ID);
  });
}

// --- TFrame_FrameListNursery -------------------------------------------------------------------

void TFrame_FrameListNursery::DoAddItems() {
  if (FParentFrame) FParentFrame->FillItems();
}

// --- TFrame_NurseryList ------------------------------------------------------------------------

TFrame_NurseryList* TFrame_NurseryList::Create(TComponent* AOwner) {
  RegisterLMframeNurseryListClasses();
  return TFrame::Create<TFrame_NurseryList>(AOwner);
}

TFrame_NurseryList::~TFrame_NurseryList() {
  // The handler set in Loaded holds this frame, so it must be cleared before the frame is gone.
  if (TkvNurseryAlerts* Live = GetNurseryAlerts(atLive)) Live->SetOnChanged(nullptr);
  if (TkvNurseryAlerts* Alt = GetNurseryAlerts(atAlt)) Alt->SetOnChanged(nullptr);
}

void TFrame_NurseryList::Loaded() {
  TFrame::Loaded();
  Layout_Main = Find<TkvStyledLayout>(this, u"Layout_Main");
  if (!FFrameList) {
    FFrameList = new TFrame_FrameListNursery(this);
    // Made in code, so it is kept out of the stream; a streamed copy would come on top of the one
    // made here.
    FFrameList->SetStored(false);
    FFrameList->SetAlign(TAlignLayout::Client);
    FFrameList->SetParent(Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this);
    // Needed before the first AddItems: without it DoAddItems does nothing and the list stays
    // empty.
    FFrameList->FParentFrame = this;
  }
  // Made on its own or as a part of another frame's stream: the list follows the running
  // nursery list from now on.
  if (TkvNurseryAlerts* Live = GetNurseryAlerts(atLive))
    Live->SetOnChanged([this](TObject*) {
      if (FFrameList) FFrameList->AddItems();
    });
  // Numbers already running get their rows now, as the handler above reports only later changes.
  FFrameList->AddItems();
}

void TFrame_NurseryList::FillItems() {
  TkvNurseryAlerts* Live = GetNurseryAlerts(atLive);
  if (!Live) return;
  for (int32_t I = 0; I < Live->Count(); ++I) AddItem(Live->Items(I)->ID);
}

// Touches the rows only; a number that is not in the live list has no row after the next rebuild.
void TFrame_NurseryList::AddItem(const String& ID) {
  if (!FFrameList) return;
  TFrame_NurseryListItem* Row = TFrame_NurseryListItem::Create(this, ID);
  FFrameList->AddItem(Row);
}

// Makes no row itself: the change of the live list rebuilds them.
void TFrame_NurseryList::AddNurseryID(const String& ID) {
  if (TkvNurseryAlerts* Live = GetNurseryAlerts(atLive)) Live->AddNurseryAlert(ID);
  if (TkvNurseryAlerts* Alt = GetNurseryAlerts(atAlt)) Alt->AddNurseryAlert(ID);
}

void RegisterLMframeNurseryListClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterClass<TkvFrameListItemButton>(u"TkvFrameListItemButton");
  RegisterClass<TFrame_NurseryListItem>(u"TFrame_NurseryListItem");
  RegisterClass<TFrame_NurseryList>(u"TFrame_NurseryList");
}
