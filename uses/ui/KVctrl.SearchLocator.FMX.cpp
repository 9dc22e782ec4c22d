/*
 * Runs a combined search and locate box whose edits and buttons come from the applied style.
 * Settings live in the component's own fields, from which ApplyStyle fills the style's objects;
 * FreeStyle drops the pointers to them. Typing in the search edit restarts a timer, and its tick
 * hands the text to the selector or, when that offers no search, to the browser. A change of mode,
 * view type, group mode or linked component runs FreeStyle and ApplyStyle again through
 * ReapplyStyle.
 */
#include "KVctrl.SearchLocator.FMX.h"

#include <algorithm>

#include "FMX.Graphics.h"
#include "KV.Forms.FMX.h"
#include "KV.SelectorSearch.FMX.h"
#include "KV.WebBrowserCloud.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "System.TypInfo.h"

namespace {

const char16_t* const SSearchPrompt = u"Search";

// These keys edit the text or move the caret. SearchKeyDown does not offer them to the selector or
// browser, which could otherwise take them away from the edit.
bool StaysInSearchEdit(uint16_t Key) {
  return Key == vkBack || Key == vkEnd || Key == vkHome || Key == vkLeft || Key == vkRight || Key == vkDelete;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared operations
// ---------------------------------------------------------------------------

TkvSpeedButton* FindStyleSpeedButton(TStyledControl* AControl, const String& Name) {
  if (!AControl) return nullptr;
  // Null stands for a missing resource as well as for one of another class, so callers need a
  // single test.
  return dynamic_cast<TkvSpeedButton*>(AControl->FindStyleResource(Name));
}

// Makes a picture of a stack from up to three copies of the bitmap, each 3 pixels further right
// and down. Count 2 gives K = 1, so 16 by 16 grows to 19 by 19; 3 or more gives K = 2 and 22 by
// 22. A null bitmap or a count of 1 or less is left alone.
void MakeStackedBitmap(std::unique_ptr<TBitmap>& ABitmap, int32_t Count) {
  if (!ABitmap || Count <= 1) return;
  const int32_t K = std::min(Count, 3) - 1;
  const int32_t W = ABitmap->Width(), H = ABitmap->Height();
  auto Stacked = std::make_unique<TBitmap>(W + 3 * K, H + 3 * K);
  TCanvas* C = Stacked->Canvas();
  if (C && C->BeginScene()) {
    C->Clear(0);
    const TRectF Src(0, 0, float(W), float(H));
    // Drawing starts at the furthest offset and ends at 0, so the top-left copy lies over the
    // others.
    for (int32_t I = K; I >= 0; --I) {
      const float O = float(3 * I);
      C->DrawBitmap(ABitmap.get(), Src, TRectF(O, O, O + float(W), O + float(H)), 1, true);
    }
    C->EndScene();
  }
  ABitmap = std::move(Stacked);
}

// ---------------------------------------------------------------------------
// TkvSearchLocator
// ---------------------------------------------------------------------------

TkvSearchLocator::TkvSearchLocator(TComponent* AOwner)
    : TStyledControl(AOwner), FTimerSearch(std::make_unique<TTimer>(nullptr)) {
  // The timer is off until a search is due, and SearchTimer turns it off again on its tick, so it
  // works as a one-shot delay.
  FTimerSearch->SetEnabled(false);
  FTimerSearch->SetInterval(SearchDelayMs);
  FTimerSearch->SetOnTimer([this](TObject* Sender) { SearchTimer(Sender); });
  SetStyleLookup(GetDefaultStyleLookupName());
  ApplyDefaultSize();
}

TkvSearchLocator::~TkvSearchLocator() {
  // No search runs once destruction has begun.
  FTimerSearch->SetEnabled(false);
  // Withdrawn so that the linked components do not later notify a locator that no longer exists.
  if (FSelector) FSelector->RemoveFreeNotification(this);
  if (FBrowser) FBrowser->RemoveFreeNotification(this);
  FSelector = nullptr;
  FBrowser = nullptr;
}

TSizeF TkvSearchLocator::GetDefaultSize() const {
  TSizeF S = GetDefaultEditSize(nullptr);
  S.cx = std::max(S.cx, 150.0f);
  S.cy += 1;
  return S;
}

// The selector and browser are held as plain components and cast at each use; one without the
// interface counts as absent.
IkvSelectorSearch* TkvSearchLocator::SelectorSearch() const { return dynamic_cast<IkvSelectorSearch*>(FSelector); }

IkvWebBrowserCloud* TkvSearchLocator::BrowserCloud() const { return dynamic_cast<IkvWebBrowserCloud*>(FBrowser); }

void TkvSearchLocator::SetSelector(TComponent* Value) {
  if (FSelector == Value) return;
  if (FSelector) FSelector->RemoveFreeNotification(this);
  FSelector = Value;
  // Asks for word of the selector's end, on which Notification clears the pointer.
  if (FSelector) FSelector->FreeNotification(this);
  ReapplyStyle();
}

void TkvSearchLocator::SetBrowser(TComponent* Value) {
  if (FBrowser == Value) return;
  if (FBrowser) FBrowser->RemoveFreeNotification(this);
  FBrowser = Value;
  if (FBrowser) FBrowser->FreeNotification(this);
  ReapplyStyle();
}

void TkvSearchLocator::Notification(TComponent* AComponent, TOperation Operation) {
  TStyledControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSelector) {
    // A pending search would reach the freed selector.
    FTimerSearch->SetEnabled(false);
    FSelector = nullptr;
  }
  // Tested apart from the selector, since one component may be set as both.
  if (AComponent == FBrowser) FBrowser = nullptr;
}

void TkvSearchLocator::SetMode(TkvSearchLocateMode Value) {
  if (FMode == Value) return;
  // Must be worked out before ReapplyStyle, because ApplyStyle empties FSearchText when it sets up
  // locate mode.
  const bool Restart = FMode == slmSearch && !FSearchText.empty();
  FMode = Value;
  ReapplyStyle();
  // Leaving search mode emptied the search: the selector hears of it in 200 ms.
  if (Restart) RestartSearchTimer();
}

void TkvSearchLocator::SetViewType(TkvSearchLocateType Value) {
  if (FViewType == Value) return;
  FViewType = Value;
  // The two single-purpose types force their mode. sltSearchLocate keeps the current mode and lets
  // the user switch it.
  if (Value == sltSearch)
    SetMode(slmSearch);
  else if (Value == sltLocate)
    SetMode(slmLocate);
  // SetMode returns early when the mode stays the same, so this call is what brings the mode
  // buttons' hit testing into line with the new type.
  ReapplyStyle();
}

void TkvSearchLocator::SetGroupMode(bool Value) {
  if (FGroupMode == Value) return;
  FGroupMode = Value;
  // The handler runs before the restyle, so settings it changes are in place when ApplyStyle reads
  // them.
  if (OnGroupModeChange) OnGroupModeChange(this);
  ReapplyStyle();
}

void TkvSearchLocator::SetSearchText(const String& Value) {
  // Ignored in locate mode. With no search edit yet, the text waits in FSearchText until
  // ApplyStyle puts it in.
  if (FMode != slmSearch || FSearchText == Value) return;
  FSearchText = Value;
  if (FSearch) FSearch->SetText(Value);
}

void TkvSearchLocator::SetAlwaysShowHighlight(bool Value) {
  if (FAlwaysShowHighlight == Value) return;
  FAlwaysShowHighlight = Value;
  if (FLocator) FLocator->SetAlwaysShowHighlight(Value);
}

void TkvSearchLocator::SetAllowEditing(bool Value) {
  FAllowEditing = Value;
  if (FLocator) FLocator->SetAllowEditing(Value);
}

void TkvSearchLocator::SetAllowPartialSelect(bool Value) {
  FAllowPartialSelect = Value;
  if (FLocator) FLocator->SetAllowPartialSelect(Value);
}

// While a locator edit exists, it holds the current cell; the field is the value last set here,
// used before there is an edit and to set one up.
int32_t TkvSearchLocator::CurrentCell() const { return FLocator ? FLocator->CurrentCell() : FCurrentCell; }

void TkvSearchLocator::SetCurrentCell(int32_t Value) {
  FCurrentCell = Value;
  if (FLocator) FLocator->SetCurrentCell(Value);
}

void TkvSearchLocator::SetFormat(const String& Value) {
  FFormat = Value;
  if (FLocator) FLocator->SetFormat(Value);
}

// FreeStyle takes the handler off the edit, so the field keeps the copy that ApplyStyle puts back.
// The three setters below work the same way.
void TkvSearchLocator::SetOnLookupValue(TkvIncEditLookupValueEvent Value) {
  FOnLookupValue = std::move(Value);
  if (FLocator) FLocator->SetOnLookupValue(FOnLookupValue);
}

void TkvSearchLocator::SetOnValidateData(TkvIncEditValidateDataEvent Value) {
  FOnValidateData = std::move(Value);
  if (FLocator) FLocator->SetOnValidateData(FOnValidateData);
}

void TkvSearchLocator::SetOnProcessKeyDown(TkvIncEditProcessKeyEvent Value) {
  FOnProcessKeyDown = std::move(Value);
  if (FLocator) FLocator->SetOnProcessKeyDown(FOnProcessKeyDown);
}

void TkvSearchLocator::SetOnProcessKeyUp(TkvIncEditProcessKeyEvent Value) {
  FOnProcessKeyUp = std::move(Value);
  if (FLocator) FLocator->SetOnProcessKeyUp(FOnProcessKeyUp);
}

// Null when no style is applied or the style lacks the edit for this mode, so callers test the
// result.
TkvEdit* TkvSearchLocator::ActiveEdit() const { return FMode == slmLocate ? static_cast<TkvEdit*>(FLocator) : FSearch; }

void TkvSearchLocator::ResetFocus() {
  TkvEdit* E = ActiveEdit();
  if (E && E->CanFocus() && E->ParentedVisible() && E->AbsoluteEnabled()) E->SetFocus();
  // Compared with the edit's real state, since the focus may not have been set above, or the enter
  // event may already have updated the look.
  if (E && E->IsFocused() != FFocusedLook) UpdateFocusLook(E->IsFocused());
}

void TkvSearchLocator::SelectAll() {
  if (TkvEdit* E = ActiveEdit()) E->SelectAll();
}

void TkvSearchLocator::ClearGroup() {
  if (OnGroupNavigate) OnGroupNavigate(this, noClear);
}

bool TkvSearchLocator::LocateValue(char16_t Key, const String& LastValue) {
  return FLocator ? FLocator->LocateValue(Key, LastValue) : false;
}

// The cell calls need the style's locator edit. Without it, getters give an empty string, and
// setters do nothing and leave their output strings as they were.
String TkvSearchLocator::GetCellValue(int32_t CellNumber, const String& aText, const String& aFormat) const {
  return FLocator ? FLocator->GetCellValue(CellNumber, aText, aFormat) : String();
}

void TkvSearchLocator::SetCellValue(int32_t CellNumber, const String& Value) {
  if (FLocator) FLocator->SetCellValue(CellNumber, Value);
}

void TkvSearchLocator::SetCellValueNoChange(int32_t CellNumber, const String& Value) {
  if (FLocator) FLocator->SetCellValueNoChange(CellNumber, Value);
}

void TkvSearchLocator::SetCellValue(int32_t CellNumber, const String& Value, String& NewText,
                                    String& NewFormatMap) const {
  if (FLocator) FLocator->SetCellValue(CellNumber, Value, NewText, NewFormatMap);
}

void TkvSearchLocator::ClearOptional() {
  if (FLocator) FLocator->ClearOptional();
}

void TkvSearchLocator::ClearOptional(String& aText, String& aFormatMap) const {
  if (FLocator) FLocator->ClearOptional(aText, aFormatMap);
}

// --- Style ---

void TkvSearchLocator::ReapplyStyle() {
  // With no style loaded there is nothing to refresh; ApplyStyle reads the current fields when one
  // comes.
  if (!ResourceLink()) return;
  FreeStyle();
  ApplyStyle();
}

// Connects the style's parts to the component and fills them from its fields. A style may leave
// parts out, so each one is tested before use. It runs again on each mode change, so visibility is
// set both ways, not just switched on.
void TkvSearchLocator::ApplyStyle() {
  TStyledControl::ApplyStyle();
  const bool Locate = FMode == slmLocate;
  FindStyleResource<TkvIncEdit>(u"locator", FLocator);
  if (FLocator) {
    FLocator->SetAlwaysShowHighlight(FAlwaysShowHighlight);
    FLocator->SetAllowEditing(FAllowEditing);
    FLocator->SetAllowPartialSelect(FAllowPartialSelect);
    FLocator->SetFormat(FFormat);
    FLocator->SetCurrentCell(FCurrentCell);
    FLocator->SetOnLookupValue(FOnLookupValue);
    FLocator->SetOnValidateData(FOnValidateData);
    FLocator->SetOnProcessKeyDown(FOnProcessKeyDown);
    FLocator->SetOnProcessKeyUp(FOnProcessKeyUp);
    FLocator->OnEnter = [this](TObject* S) { EditEnter(S); };
    FLocator->OnExit = [this](TObject* S) { EditExit(S); };
    FLocator->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      EditMouseUp(S, B, Sh, X, Y);
    };
    FLocator->SetVisible(Locate);
  }
  FindStyleResource<TkvEdit>(u"search", FSearch);
  // If both names lead to one object it serves as the locator only; otherwise the search setup
  // would replace its visibility and handlers.
  if (FSearch == FLocator) FSearch = nullptr;
  if (FSearch) {
    FSearch->SetVisible(!Locate);
    FSearch->OnEnter = [this](TObject* S) { EditEnter(S); };
    FSearch->OnExit = [this](TObject* S) { EditExit(S); };
    FSearch->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      EditMouseUp(S, B, Sh, X, Y);
    };
    // Change tracking is detached while the stored text goes in and attached afterwards, so that
    // applying a style does not start a search.
    FSearch->OnChangeTracking = nullptr;
    FSearch->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) { SearchKeyDown(S, K, C, Sh); };
    FSearch->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) { SearchKeyUp(S, K, C, Sh); };
    if (Locate) FSearchText.clear();
    FSearch->SetTextNoChange(FSearchText);
    FSearch->OnChangeTracking = [this](TObject* S) { SearchChangeTracking(S); };
    // A prompt supplied by the style is kept.
    if (FSearch->TextPrompt().empty()) FSearch->SetTextPrompt(SSearchPrompt);
  }
  const bool Switchable = FViewType == sltSearchLocate;
  if (TkvSpeedButton* B = FindStyleSpeedButton(this, u"searchbutton")) {
    B->SetVisible(!Locate);
    // With a fixed view type the button only shows the mode and takes no clicks.
    B->SetHitTest(Switchable);
    B->OnClick = [this](TObject* S) { ModeButtonClick(S); };
  }
  if (TkvSpeedButton* B = FindStyleSpeedButton(this, u"locatorbutton")) {
    B->SetVisible(Locate);
    B->SetHitTest(Switchable);
    B->OnClick = [this](TObject* S) { ModeButtonClick(S); };
  }
  if (TControl* B = dynamic_cast<TControl*>(FindStyleResource(u"dropdownbutton"))) B->SetVisible(false);
  if (TControl* N = dynamic_cast<TControl*>(FindStyleResource(u"navbuttons"))) N->SetVisible(Locate && FGroupMode);
  for (const auto& [Name, Op] : {std::pair{u"navleftbutton", noPrev}, std::pair{u"navrightbutton", noNext}}) {
    TkvSpeedButton* B = FindStyleSpeedButton(this, Name);
    if (!B) continue;
    // The arrows refuse the focus and return it to the active edit when selected, so typing can go
    // on between steps.
    B->SetCanFocus(false);
    B->SetRepeatClick(true);
    // Each handler needs its own operation after the loop has ended, and C++17 does not let a
    // lambda capture a structured binding, hence the copy.
    const TkvLookupGroupNavOp NavOp = Op;
    B->OnClick = [this, NavOp](TObject*) {
      if (OnGroupNavigate) OnGroupNavigate(this, NavOp);
    };
    B->OnSelect = [this](TObject*) { ResetFocus(); };
  }
  FCancelButton = FindStyleSpeedButton(this, u"cancelbutton");
  if (FCancelButton) {
    FCancelButton->OnClick = [this](TObject* S) { CancelClick(S); };
    UpdateCancelButton();
  }
  FButtonSyncPanel = dynamic_cast<TControl*>(FindStyleResource(u"syncbuttonpanel"));
  if (FButtonSyncPanel) {
    FButtonSyncPanel->SetEnabled(FButtonSyncEnabled);
    FButtonSyncPanel->SetVisible(FButtonSyncVisible);
  }
  if (TkvSpeedButton* B = FindStyleSpeedButton(this, u"syncbutton"))
    B->OnClick = [this](TObject*) {
      if (OnSyncClick) OnSyncClick(this);
    };
}

// Focus and change handlers come off first, since an edit losing its focus while the style goes
// would otherwise call back into the locator. The pointers are cleared before the inherited call,
// so that code reached from it finds no edits.
void TkvSearchLocator::FreeStyle() {
  if (FLocator) {
    FLocator->OnEnter = nullptr;
    FLocator->OnExit = nullptr;
    FLocator->SetOnLookupValue(nullptr);
    FLocator->SetOnValidateData(nullptr);
    FLocator->SetOnProcessKeyDown(nullptr);
    FLocator->SetOnProcessKeyUp(nullptr);
  }
  if (FSearch) {
    FSearch->OnEnter = nullptr;
    FSearch->OnExit = nullptr;
    FSearch->OnChangeTracking = nullptr;
  }
  FLocator = nullptr;
  FSearch = nullptr;
  FButtonSyncPanel = nullptr;
  FCancelButton = nullptr;
  TStyledControl::FreeStyle();
}

IControl* TkvSearchLocator::ObjectAtPoint(const TPointF& AScreenPoint) {
  // The edits and buttons of the look take their own points.
  IControl* Hit = TControl::ObjectAtPoint(AScreenPoint);
  TFmxObject* Link = ResourceLink();
  if (!Hit || !Link) return Hit;
  TFmxObject* O = Hit->GetObject();
  // A hit outside the style's objects is returned as found.
  if (O != Link && !Link->IsChild(O)) return Hit;
  // Walks up from the hit to the style's root. A shape inside a button or edit keeps its hit; a
  // hit on mere decoration goes to the locator itself, or to nothing when its hit testing is off.
  for (TFmxObject* P = O; P && P != Link; P = P->Parent())
    if (dynamic_cast<TkvEdit*>(P) || dynamic_cast<TkvCustomButton*>(P)) return Hit;
  return HitTest() ? this : nullptr;
}

// --- Search ---

void TkvSearchLocator::RestartSearchTimer() {
  // Off and on again starts the delay afresh, so a search waits for a pause in typing. With a
  // delay of 200 ms, changes at 0, 100 and 150 ms give one search at 350 ms.
  FTimerSearch->SetEnabled(false);
  FTimerSearch->SetEnabled(true);
}

void TkvSearchLocator::SearchTimer(TObject* /*Sender*/) {
  FTimerSearch->SetEnabled(false);
  // The text is read at the tick, so the search uses the latest one; the field stands in when
  // there is no search edit.
  const String Text = FSearch ? FSearch->Text() : FSearchText;
  if (IkvSelectorSearch* S = SelectorSearch())
    S->SetSearchText(Text, SearchFlag);
  else if (IkvWebBrowserCloud* B = BrowserCloud())
    B->SetSearchText(Text);
}

void TkvSearchLocator::SearchChangeTracking(TObject* /*Sender*/) {
  if (!FSearch) return;
  // The copy in the field lets the text outlive the edit's style.
  FSearchText = FSearch->Text();
  UpdateCancelButton();
  RestartSearchTimer();
}

// Offers the key to the selector or, without one, to the browser. If it is not taken, Escape
// clears the search text, and so does Return when there is a selector; with only a browser, Return
// goes on to the edit. A used key is set to 0 so that nothing further acts on it.
void TkvSearchLocator::SearchKeyDown(TObject* /*Sender*/, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  bool Consumed = false;
  if (!StaysInSearchEdit(Key)) {
    if (IkvSelectorSearch* S = SelectorSearch()) {
      Consumed = S->ProcessKeyDown(Key, KeyChar, Shift);
    } else if (IkvWebBrowserCloud* B = BrowserCloud()) {
      if (B->HandleLocatorKeyDown(Key, Shift)) {
        Key = 0;
        return;
      }
    }
  }
  if (!Consumed && ((Key == vkReturn && SelectorSearch()) || Key == vkEscape)) {
    if (FSearch) FSearch->SetText(String());
    Consumed = true;
  }
  if (Consumed) {
    Key = 0;
    KeyChar = 0;
  }
}

void TkvSearchLocator::SearchKeyUp(TObject* /*Sender*/, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  bool Consumed = false;
  // Unlike on key down, caret and deletion keys are offered here too.
  if (IkvSelectorSearch* S = SelectorSearch())
    Consumed = S->ProcessKeyUp(Key, KeyChar, Shift);
  else if (IkvWebBrowserCloud* B = BrowserCloud())
    Consumed = B->HandleLocatorKeyUp(Key, Shift);
  if (Consumed) {
    Key = 0;
    KeyChar = 0;
  }
}

void TkvSearchLocator::CancelClick(TObject* /*Sender*/) {
  // In locate mode the button asks the owner to leave the group. In search mode it empties the
  // edit, whose change tracking then schedules a search for the empty text.
  if (FMode == slmLocate)
    ClearGroup();
  else if (FSearch)
    FSearch->SetText(String());
  UpdateCancelButton();
}

void TkvSearchLocator::UpdateCancelButton() {
  if (!FCancelButton) return;
  // Matches what CancelClick can do: there is a group to leave in locate mode, or text to clear in
  // search mode.
  FCancelButton->SetVisible(FMode == slmLocate ? FGroupMode : (FSearch && !FSearch->Text().empty()));
}

void TkvSearchLocator::ModeButtonClick(TObject* /*Sender*/) {
  if (FViewType != sltSearchLocate) return;
  SetMode(FMode == slmSearch ? slmLocate : slmSearch);
  // The mode change hid the edit used until now, so the focus moves to the one that took its
  // place.
  ResetFocus();
}

// --- Focus look ---

void TkvSearchLocator::UpdateFocusLook(bool Focused) {
  // Remembers the look last shown. Callers compare against it first, so the animation starts only
  // on a real change.
  FFocusedLook = Focused;
  StartTriggerAnimation(this, u"IsFocused");
  ApplyTriggerEffect(this, u"IsFocused");
}

void TkvSearchLocator::EditEnter(TObject* /*Sender*/) {
  if (!FFocusedLook) UpdateFocusLook(true);
}

void TkvSearchLocator::EditExit(TObject* /*Sender*/) {
  if (FFocusedLook) UpdateFocusLook(false);
}

void TkvSearchLocator::EditMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (OnEditMouseUp) OnEditMouseUp(Sender, Button, Shift, X, Y);
}

void TkvSearchLocator::DoEnter() {
  TStyledControl::DoEnter();
  // Entering the locator does not prove that its edit has the focus, so the look follows the
  // edit's own state.
  TkvEdit* E = ActiveEdit();
  if (E && E->IsFocused() != FFocusedLook) UpdateFocusLook(E->IsFocused());
}

void RegisterKVSearchLocatorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVIncEditClasses();
  RegisterKVButtonClasses();
  // The names stand for the enum's values by position and must keep its order.
  const TTypeInfo* ViewType =
      RegisterEnumTypeInfo(u"TkvSearchLocateType", {u"sltSearchLocate", u"sltSearch", u"sltLocate"});
  Publish<TkvSearchLocator, TStyledControl>()
      .Ordinal(u"AlwaysShowHighlight", &TkvSearchLocator::AlwaysShowHighlight,
               &TkvSearchLocator::SetAlwaysShowHighlight, false)
      .Ordinal(u"ButtonSyncEnabled", &TkvSearchLocator::ButtonSyncEnabled, &TkvSearchLocator::SetButtonSyncEnabled,
               false)
      .Ordinal(u"ButtonSyncVisible", &TkvSearchLocator::ButtonSyncVisible, &TkvSearchLocator::SetButtonSyncVisible,
               false)
      .Ordinal(u"GroupMode", &TkvSearchLocator::GroupMode, &TkvSearchLocator::SetGroupMode, false)
      .Enum(u"ViewType", ViewType, &TkvSearchLocator::ViewType, &TkvSearchLocator::SetViewType, sltSearchLocate)
      .Str(u"StyleLookup", &TkvSearchLocator::StyleLookup, &TkvSearchLocator::SetStyleLookup,
           u"kv.searchlocator.style");
  RegisterClass<TkvSearchLocator>(u"TkvSearchLocator");
}
