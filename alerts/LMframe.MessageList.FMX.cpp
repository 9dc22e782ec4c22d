/*
 * Shows the alerts of one alert type as rows, with buttons that act on the selected alert.
 * SetAlertType hooks the frame to that type's TkvMessageAlerts; a change of the list goes through
 * MessagesChanged to FFrameList, whose DoAddItems hands over to FillItems to build the rows. A
 * change within one alert only refreshes its row, through a handler that may run on another thread
 * and then posts to the main one. Row clicks are posted too, since handling them can free the row.
 * UpdateButtons has to follow a change of selection or rows.
 */
#include "LMframe.MessageList.FMX.h"

#include <atomic>

#include "FMX.Objects.h"
#include "KV.MsgHandler.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.MessageAlertsItem.h"
#include "LMframe.NurseryList.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

inline constexpr TResStringRec SMessageListHide{u"SMessageListHide", u"Hide"};
inline constexpr TResStringRec SMessageListShow{u"SMessageListShow", u"Show"};

const char16_t* const SButtonImages = u"buttons_<active_color>";

template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// Numbers the rows of all lists together, from MessageItem_1 on, so that rows existing at the same
// time do not share a name or the mouse group taken from it.
std::atomic<int32_t> MessageItemNumber{0};

void ShowGlyph(TkvGlyph* Glyph, const String& ImageName) {
  if (!Glyph) return;
  Glyph->PictureHelper()->SetImageCollectionName(SButtonImages);
  Glyph->PictureHelper()->SetImageName(ImageName);
  // An empty name makes the glyph transparent but does not hide it, so it keeps its place in the
  // layout.
  Glyph->SetOpacity(ImageName.empty() ? 0 : 1);
}

// The control just right of Spacer (after the control's own left margin).
void PlaceRightOf(TControl* Spacer, TControl* Control) {
  if (!Spacer || !Control) return;
  // With the spacer at 30, 10 wide, and a left margin of 4, the control goes to 44.
  Control->Position()->SetX(Spacer->Position()->X() + Spacer->Width() + Control->Margins()->Left());
}

}  // namespace

// --- TFrame_MessageListItem --------------------------------------------------------------------

TFrame_MessageListItem* TFrame_MessageListItem::Create(TComponent* AOwner,
                                                       const Ref<IkvMessageAlertItem>& MessageItem) {
  RegisterLMframeMessageListClasses();
  auto* Row = TFrame::Create<TFrame_MessageListItem>(AOwner);
  Row->FMsgHandle = TkvMsgHandler::CreateMsgHandle([Row](const Ref<IkvMsgHandleMsg>& Msg) { Row->DoMsg(Msg); });
  Row->FMethodMessageHandle = TkvMsgHandler::CreateMethodHandle();
  Row->FMessageItem = MessageItem;
  // What the change handler needs on other threads is kept in this shared link, not read from the
  // row, which can be freed while a change is on its way.
  Row->FLink = std::make_shared<TkvMessageListItemLink>();
  Row->FLink->Row = Row;
  Row->FLink->Handle = Row->FMsgHandle;
  const String Name = u"MessageItem_" + IntToStr(++MessageItemNumber);
  Row->SetName(Name);
  if (Row->Button_Main) Row->Button_Main->SetMouseGroup(Name);
  if (MessageItem) {
    // Held weakly, the link goes away with the row. A handler that locked it just before finds Row
    // null once the destructor has cleared it.
    std::weak_ptr<TkvMessageListItemLink> Weak = Row->FLink;
    MessageItem->SetOnChange([Weak](TObject*) {
      std::shared_ptr<TkvMessageListItemLink> Link = Weak.lock();
      if (!Link) return;
      if (IsMainThread()) {
        // Rows are freed on this thread only: the row read here lives through the call.
        TFrame_MessageListItem* Target = nullptr;
        {
          // The lock covers the read alone. Holding it through DoRefresh would block the thread on
          // itself if the refresh led back into this handler, as a std::mutex cannot be taken
          // twice.
          std::lock_guard<std::mutex> L(Link->Lock);
          Target = Link->Row;
        }
        if (Target) Target->DoRefresh();
        return;
      }
      Ref<IkvMsgHandle> Handle;
      {
        // Row and Handle are read under one lock because the destructor clears them together; the
        // post then works on the copied handle with the lock released.
        std::lock_guard<std::mutex> L(Link->Lock);
        if (!Link->Row) return;
        Handle = Link->Handle;
      }
      // One refresh on its way at a time: a render pass changes its items every frame, and a
      // message for each change would fill the dispatcher faster than the rows repaint.
      if (Link->RefreshPending.exchange(true)) return;
      // A row freed since is gone from the dispatcher, which drops the message.
      TkvMsgHandler::PostMessage(Handle, WM_MESSAGELISTITEM_REFRESH, 0, 0);
    });
  }
  if (Row->Button_Main) {
    // Applies the look now, so that the glyphs and texts are found before DoRefresh fills them.
    Row->Button_Main->NeedStyleLookup();
    Row->Button_Main->ApplyStyleLookup();
  }
  Row->DoRefresh();
  return Row;
}

TFrame_MessageListItem::~TFrame_MessageListItem() {
  // The order matters: first the link is emptied, so a change on another thread finds no row, then
  // the item lets go of its handler, and last the message handles go, so that posted clicks still
  // holding this row are dropped.
  if (FLink) {
    std::lock_guard<std::mutex> L(FLink->Lock);
    FLink->Row = nullptr;
    FLink->Handle = nullptr;
  }
  if (FMessageItem) {
    FMessageItem->SetOnChange(nullptr);
    FMessageItem = nullptr;
  }
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  TkvMsgHandler::RemoveHandle(FMethodMessageHandle);
}

void TFrame_MessageListItem::Loaded() {
  TFrame::Loaded();
  Button_Main = Find<TkvFrameListItemButton>(this, u"Button_Main");
  if (Button_Main) {
    Button_Main->OnApplyStyleLookup = [this](TObject* S) { Button_MainApplyStyleLookup(S); };
    Button_Main->OnClick = [this](TObject* S) { Button_MainClick(S); };
  }
}

void TFrame_MessageListItem::Button_MainApplyStyleLookup(TObject*) {
  if (!Button_Main) return;
  // Each applied look brings its own parts, so the pointers and handlers are taken afresh here and
  // the closing DoRefresh fills them again.
  Button_Main->FindStyleResource<TkvGlyph>(u"glyph_icon", FGlyphIcon);
  Button_Main->FindStyleResource<TkvGlyph>(u"glyph_exp", FGlyphExp);
  Button_Main->FindStyleResource<TControl>(u"spacer1", FSpacer1);
  Button_Main->FindStyleResource<TControl>(u"spacer2", FSpacer2);
  Button_Main->FindStyleResource<TText>(u"text_count", FTextCount);
  Button_Main->FindStyleResource<TText>(u"text_messageid", FTextMessageID);
  Button_Main->FindStyleResource<TkvSpeedButton>(u"button_remove", FButtonRemove);
  // The button hands its own (centred) text settings to the look's texts; the caption reads
  // from the left.
  if (FTextMessageID) FTextMessageID->SetHorzTextAlign(TTextAlign::Leading);
  if (FButtonRemove) {
    FButtonRemove->OnClick = [this](TObject* S) { ButtonRemoveClick(S); };
    FButtonRemove->OnMouseEnter = [this](TObject*) {
      if (FButtonRemove && Button_Main) FButtonRemove->SetMouseGroup(Button_Main->MouseGroup());
    };
    FButtonRemove->OnMouseLeave = [this](TObject*) {
      if (FButtonRemove) FButtonRemove->SetMouseGroup(String());
    };
  }
  DoRefresh();
}

void TFrame_MessageListItem::Button_MainClick(TObject*) {
  // Posted, not called: the handler may free this row and with it Button_Main, whose click is
  // still running at this point.
  TkvMsgHandler::PostMessage(FMethodMessageHandle, [this]() {
    // A copy: the handler may free this row (a rebuild) while it runs.
    const TNotifyEvent Event = FOnSelectItem;
    if (Event) Event(this);
  });
}

void TFrame_MessageListItem::ButtonRemoveClick(TObject*) {
  TkvMsgHandler::PostMessage(FMethodMessageHandle, [this]() {
    // A copy: removing the alert rebuilds the rows, this one included, while it runs.
    const TNotifyEvent Event = FOnRemoveItem;
    if (Event) Event(this);
  });
}

void TFrame_MessageListItem::SetSelected(bool Value) {
  if (FSelected == Value) return;
  FSelected = Value;
  if (Button_Main) Button_Main->SetIsSelected(Value);
}

// Three changes from another thread before this runs post one message, and the single refresh then
// reads the item's values as they are by that time.
void TFrame_MessageListItem::DoMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != WM_MESSAGELISTITEM_REFRESH) return;
  // Cleared first: a change after this point posts a refresh of its own.
  if (FLink) FLink->RefreshPending.store(false);
  DoRefresh();
}

void TFrame_MessageListItem::RefreshItem() {
  if (IsMainThread())
    DoRefresh();
  else
    TkvMsgHandler::PostMessage(FMsgHandle, WM_MESSAGELISTITEM_REFRESH, 0, 0);
}

void TFrame_MessageListItem::DoRefresh() {
  // A look applied before Create has stored the item ends here; Create calls DoRefresh again once
  // it has.
  if (!FMessageItem) return;
  const bool Priority = FMessageItem->Priority();
  const bool Current = FMessageItem->Current();
  const bool Next = FMessageItem->Next();
  // Priority comes before current, and current before next: a priority alert that is also next
  // shows exclamation, one that is current arrow_exclamation. With none of the three the name
  // stays empty and the glyph transparent.
  String Icon;
  if (Priority)
    Icon = Current ? u"arrow_exclamation" : u"exclamation";
  else if (Current)
    Icon = u"arrowright";
  else if (Next)
    Icon = u"letter_n";
  ShowGlyph(FGlyphIcon, Icon);

  const TkvAlertEndType EndType = FMessageItem->ExpirationType();
  if (EndType == etDuration) {
    PlaceRightOf(FSpacer1, FTextCount);
    if (FTextCount) FTextCount->SetText(IntToStr(FMessageItem->RepeatCount()));
    if (FGlyphExp) {
      FGlyphExp->SetVisible(false);
      FGlyphExp->SetOpacity(0);
    }
  } else {
    if (FGlyphExp) {
      PlaceRightOf(FSpacer1, FGlyphExp);
      FGlyphExp->SetVisible(true);
      // The glyph takes the place the count has for etDuration: repeat_on for etManual, stop_watch
      // for the other types. ShowGlyph also undoes the opacity of 0 set in the branch above.
      ShowGlyph(FGlyphExp, EndType == etManual ? u"repeat_on" : u"stop_watch");
    }
    if (FTextCount) FTextCount->SetText(String());
  }
  if (FTextMessageID) FTextMessageID->SetText(FMessageItem->Caption());
}

// --- TFrame_FrameListMessage -------------------------------------------------------------------

void TFrame_FrameListMessage::DoAddItems() {
  if (FParentFrame) FParentFrame->FillItems();
}

// --- TFrame_MessageList ------------------------------------------------------------------------

TFrame_MessageList* TFrame_MessageList::Create(TComponent* AOwner) {
  RegisterLMframeMessageListClasses();
  return TFrame::Create<TFrame_MessageList>(AOwner);
}

TFrame_MessageList::~TFrame_MessageList() {
  // The handler set by SetAlertType holds this frame as a plain pointer, so it is removed before
  // the frame goes. Without a type none was set.
  if (FHasAlertType)
    if (TkvMessageAlerts* List = GetMessageAlerts(FAlertType)) List->SetOnChanged(nullptr);
  if (TkvMessageAlerts* Alt = GetMessageAlerts(atAlt)) Alt->SetOnChanged(nullptr);
}

void TFrame_MessageList::Loaded() {
  TFrame::Loaded();
  Panel_Buttons = Find<TkvStyledLayout>(this, u"Panel_Buttons");
  Button_ShowHide = Find<TkvSpeedButton>(this, u"Button_ShowHide");
  Button_Next = Find<TkvSpeedButton>(this, u"Button_Next");
  Button_Priority = Find<TkvSpeedButton>(this, u"Button_Priority");
  button_minus = Find<TkvSpeedButton>(this, u"button_minus");
  button_plus = Find<TkvSpeedButton>(this, u"button_plus");
  Panel_Top = Find<TkvStyledLayout>(this, u"Panel_Top");
  HeaderControl = Find<TkvHeader>(this, u"HeaderControl");
  Label_NoMessage = Find<TkvLabel>(this, u"Label_NoMessage");

  // The columns are made once, even if Loaded runs again. Their widths of 30, 50 and 250 come to
  // 330, and the message column's minimum is its starting width.
  if (HeaderControl && !hc_Icon) {
    const auto Column = [this](const char16_t* Name, const String& Text, float Width) {
      auto* C = new TkvHeaderColumn(this);
      C->SetName(Name);
      C->SetText(Text);
      C->SetWidth(Width);
      C->SetParent(HeaderControl);
      return C;
    };
    hc_Icon = Column(u"hc_Icon", String(), 30);
    hc_Count = Column(u"hc_Count", u"Count", 50);
    hc_Message = Column(u"hc_Message", u"Message", 250);
    hc_Message->SetMinWidth(250);
  }
  const auto Image = [](TkvSpeedButton* B, const char16_t* Name) {
    if (!B) return;
    B->PictureHelper()->SetImageCollectionName(SButtonImages);
    B->PictureHelper()->SetImageName(Name);
  };
  Image(Button_Next, u"arrowright");
  Image(Button_Priority, u"exclamation");
  Image(button_minus, u"minus");
  Image(button_plus, u"plus");
  if (button_minus) button_minus->SetRepeatClick(true);
  if (button_plus) button_plus->SetRepeatClick(true);
  if (Button_ShowHide) Button_ShowHide->OnClick = [this](TObject* S) { Button_ShowHideClick(S); };
  if (Button_Next) Button_Next->OnClick = [this](TObject* S) { Button_NextClick(S); };
  if (Button_Priority) Button_Priority->OnClick = [this](TObject* S) { Button_PriorityClick(S); };
  if (button_minus) button_minus->OnClick = [this](TObject* S) { button_minusClick(S); };
  if (button_plus) button_plus->OnClick = [this](TObject* S) { button_plusClick(S); };

  // Built in code and marked as not stored. FParentFrame must be set before the first AddItems,
  // since DoAddItems does nothing without it.
  if (!FFrameList) {
    FFrameList = new TFrame_FrameListMessage(this);
    FFrameList->SetStored(false);
    FFrameList->SetAlign(TAlignLayout::Client);
    FFrameList->SetParent(Panel_Top ? static_cast<TFmxObject*>(Panel_Top) : this);
    FFrameList->FParentFrame = this;
  }
}

void TFrame_MessageList::SetAlertType(TkvAlertType Value) {
  FAlertType = Value;
  FHasAlertType = true;
  if (TkvMessageAlerts* List = GetMessageAlerts(Value)) List->SetOnChanged([this](TObject* S) { MessagesChanged(S); });
  // Shows the alerts already in the list; the handler only reports later changes.
  MessagesChanged(this);
}

void TFrame_MessageList::MessagesChanged(TObject*) {
  UpdateShowHideCaption();
  if (FFrameList) FFrameList->AddItems();
}

void TFrame_MessageList::UpdateShowHideCaption() {
  TkvMessageAlerts* List = FHasAlertType ? GetMessageAlerts(FAlertType) : nullptr;
  // The caption names what the next click does: a visible list reads Hide, a hidden one Show.
  // Without a list it reads Hide as well.
  if (Button_ShowHide) Button_ShowHide->SetText(LoadResString(!List || List->Visible() ? SMessageListHide : SMessageListShow));
}

void TFrame_MessageList::FillItems() {
  TkvMessageAlerts* List = FHasAlertType ? GetMessageAlerts(FAlertType) : nullptr;
  const int32_t N = List ? List->Count() : 0;
  if (HeaderControl) HeaderControl->SetVisible(N > 0);
  if (Label_NoMessage) Label_NoMessage->SetVisible(N == 0);
  for (int32_t I = 0; I < N; ++I) {
    Ref<IkvMessageAlertItem> Item = List->GetMessageAlertItem(I);
    if (!Item) continue;
    TFrame_MessageListItem* Row = TFrame_MessageListItem::Create(this, Item);
    Row->FOnRemoveItem = [this](TObject* S) { RemMessageID(S); };
    Row->FOnSelectItem = [this](TObject* S) { SelectItem(S); };
    FFrameList->AddItem(Row);
  }
  UpdateButtons();
}

int32_t TFrame_MessageList::Count() { return FFrameList ? FFrameList->Count() : 0; }

int32_t TFrame_MessageList::SelectedIndex() { return FFrameList ? FFrameList->ItemIndex() : -1; }

void TFrame_MessageList::SetSelectedIndex(int32_t Value) {
  if (FFrameList) FFrameList->SetItemIndex(Value);
  UpdateButtons();
}

// The pointer is borrowed from the row's reference, so it must not be kept past the row; the
// callers use it at once.
IkvMessageAlertItem* TFrame_MessageList::SelectedAlert() {
  if (!FFrameList) return nullptr;
  TFrame_MessageListItem* Row = FFrameList->Items(FFrameList->ItemIndex());
  return Row ? Row->MessageItem().get() : nullptr;
}

void TFrame_MessageList::RemMessageID(TObject* Sender) {
  auto* Row = dynamic_cast<TFrame_MessageListItem*>(Sender);
  if (!Row || !Row->MessageItem()) return;
  // Copied because the first removal may free the row and its item, while the second list still
  // needs the ID.
  const String ID = Row->MessageItem()->ID();
  if (IkvMessageAlertItem* Selected = SelectedAlert(); Selected && Selected->ID() == ID) {
    // The selection is dropped before the alert goes, so that the buttons are already disabled
    // when its row disappears. When another alert is removed, the selection is left alone here.
    if (FFrameList) FFrameList->SetItemIndex(-1);
    UpdateButtons();
  }
  // Row may be freed from here on (the list's change rebuilds the rows).
  if (TkvMessageAlerts* List = GetMessageAlerts(FAlertType)) List->RemoveMessageAlert(ID);
  if (TkvMessageAlerts* Alt = GetMessageAlerts(atAlt)) Alt->RemoveMessageAlert(ID);
}

void TFrame_MessageList::SelectItem(TObject* Sender) {
  auto* Row = dynamic_cast<TFrame_MessageListItem*>(Sender);
  if (FFrameList && Row) FFrameList->SetSelectedItem(Row);
  UpdateButtons();
}

void TFrame_MessageList::Button_NextClick(TObject*) {
  // Works as a toggle: a second click takes the mark away. The row's icon is not touched here but
  // left to the alert's change handler.
  if (IkvMessageAlertItem* A = SelectedAlert()) A->SetNext(!A->Next());
}

void TFrame_MessageList::Button_PriorityClick(TObject*) {
  if (IkvMessageAlertItem* A = SelectedAlert()) A->SetPriority(!A->Priority());
}

void TFrame_MessageList::button_plusClick(TObject*) {
  // One locked step, so a pass ending between a read and a write loses no click.
  if (IkvMessageAlertItem* A = SelectedAlert()) A->AdjustRepeatCount(1, 1);
}

void TFrame_MessageList::button_minusClick(TObject*) {
  if (IkvMessageAlertItem* A = SelectedAlert()) A->AdjustRepeatCount(-1, 1);
}

void TFrame_MessageList::Button_ShowHideClick(TObject*) {
  if (TkvMessageAlerts* List = GetMessageAlerts(FAlertType)) List->SetVisible(!List->Visible());
  if (TkvMessageAlerts* Alt = GetMessageAlerts(atAlt)) Alt->SetVisible(!Alt->Visible());
  UpdateShowHideCaption();
}

void TFrame_MessageList::UpdateButtons() {
  IkvMessageAlertItem* A = SelectedAlert();
  if (Button_Priority) Button_Priority->SetEnabled(A != nullptr);
  if (Button_Next) Button_Next->SetEnabled(A != nullptr);
  // Rows show a repeat count only for etDuration, so plus and minus are enabled for that type
  // alone; with nothing selected all four buttons are disabled.
  const bool Counting = A && A->ExpirationType() == etDuration;
  if (button_plus) button_plus->SetEnabled(Counting);
  if (button_minus) button_minus->SetEnabled(Counting);
}

void RegisterLMframeMessageListClasses() {
  static bool Done = false;
  if (Done) return;
  // Both Create functions call this, so repeated calls must be harmless; setting Done first also
  // stops a call that comes back from below.
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterLMframeNurseryListClasses();
  RegisterClass<TFrame_MessageListItem>(u"TFrame_MessageListItem");
  RegisterClass<TFrame_MessageList>(u"TFrame_MessageList");
}
