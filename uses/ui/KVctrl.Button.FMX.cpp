/*
 * Turns mouse, keyboard, focus, text and image changes into a button's selection, events and style
 * triggers. State queries such as IsHot are computed on demand from a few fields and the pointer
 * position; ApplyTriggers compares them with what it last sent and passes on the differences, so
 * most handlers end in it. Buttons reach one another through the default message manager: one
 * message unselects the rest of a selection group, another lets a mouse group share hovering and
 * one rectangle. FPressedLockedCount holds the pressed look while handlers run, and
 * FTriggerLockedCount holds triggers back until a set of changes is complete.
 */
#include "KVctrl.Button.FMX.h"

#include <vector>

#include "FMX.Graphics.h"
#include "FMX.Menus.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// A left press within 250 ms of the last release of the pressed lock is swallowed. Repeating waits
// 500 ms, then ticks every 25 ms, at most 40 clicks a second.
constexpr uint32_t SuppressPressMs = 250;
constexpr uint32_t RepeatFirstDelayMs = 500;
constexpr uint32_t RepeatIntervalMs = 25;

// The controls inside a control's look, depth first, take their own looks: a styled part
// (a background layout with a style of its own) is then there when the first triggers run,
// instead of joining at the next paint in its normal state.
void PrepareLookParts(TFmxObject* AObject) {
  for (TFmxObject* Child : AObject->Children())
    if (TControl* C = Child->AsControlObject()) {
      // Prepared before the descent, because preparing a control can create the very children to
      // visit next.
      C->PrepareForPaint();
      PrepareLookParts(C);
    }
}

// The order must match Values in ApplyTriggers: one index pairs a name, its value and its
// FLastSent entry.
const char16_t* const TriggerNames[11] = {u"IsNormal",  u"IsSelected",    u"IsChecked",    u"IsHot",
                                          u"IsHotDown", u"IsHotSelected", u"IsSelectedEx", u"IsPressed",
                                          u"IsFocused", u"IsFramed",      u"IsParentHot"};

// A group name that names a group: trimmed, not empty, "0" or "-1".
bool IsGroupSet(const String& Name) {
  const String T = Trim(Name);
  return !T.empty() && T != u"0" && T != u"-1";
}

// Both corners are converted, so under a scaled scene the result has the size seen on screen, not
// the local one.
TRectF ScreenRectOf(const TControl* C) {
  const TPointF A = C->LocalToScreen(TPointF(0, 0));
  const TPointF B = C->LocalToScreen(TPointF(C->Width(), C->Height()));
  return TRectF(A.X, A.Y, B.X, B.Y);
}

// Right and bottom are exclusive: with Left 10 and Right 20, X = 10 is in and X = 20 is out.
bool PointIn(const TRectF& R, const TPointF& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The descent stops at a button, since its own ApplyTriggers carries on below it. Nested buttons
// need the call because their IsParentHot depends on the button above.
void ApplyTriggersBelow(TFmxObject* AObject) {
  for (TFmxObject* Child : AObject->Children()) {
    // Only a control can be a button: the look's animations and selectors need no type search.
    TControl* C = Child->AsControlObject();
    if (auto* B = C ? dynamic_cast<TkvCustomButton*>(C) : nullptr)
      B->ApplyTriggers();
    else
      ApplyTriggersBelow(Child);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvCustomButton
// ---------------------------------------------------------------------------

TkvCustomButton::TkvCustomButton(TComponent* AOwner)
    : TCustomButton(AOwner), FPictureHelper(std::make_unique<TkvPictureHelperBS>()) {
  // With the mouse captured, MouseUp arrives even after the pointer has been dragged off;
  // RepeatTick also clicks only while this button holds the capture.
  SetAutoCapture(true);
  SetStyleLookup(GetDefaultStyleLookupName());
  FPictureHelper->SetOnChange([this](TObject*) { ImagesChanged(); });
  FGroupMessageId = TMessageManager::DefaultManager().SubscribeToMessage<TSpeedButtonGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
  FMouseGroupMessageId = TMessageManager::DefaultManager().SubscribeToMessage<TkvCustomButtonMouseGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { MouseGroupMessage(Sender, M); });
  // Works as a one-shot flag: being enabled means "swallow the next press", and its own tick
  // switches it off.
  FSupressMouseDownTimer = std::make_unique<TTimer>(nullptr);
  FSupressMouseDownTimer->SetEnabled(false);
  FSupressMouseDownTimer->SetInterval(SuppressPressMs);
  FSupressMouseDownTimer->SetOnTimer([this](TObject*) { FSupressMouseDownTimer->SetEnabled(false); });
}

TkvCustomButton::~TkvCustomButton() {
  // Timer, message and picture callbacks capture this, so their sources are stopped or detached
  // before the members they use go away.
  Destroying();
  FRepeatTimer.reset();
  FSupressMouseDownTimer.reset();
  TMessageManager::DefaultManager().Unsubscribe<TSpeedButtonGroupMessage>(FGroupMessageId);
  TMessageManager::DefaultManager().Unsubscribe<TkvCustomButtonMouseGroupMessage>(FMouseGroupMessageId);
  SetDropDownMenu(nullptr);
  FPictureHelper->SetOnChange(nullptr);
}

// --- States ---

bool TkvCustomButton::Inside() const {
  // The test uses the whole mouse group's rectangle, so a button is also inside while the pointer
  // is over another member of its group. The cast is there because MouseGroupRect may refresh its
  // cache.
  if (!IsMouseOver() || !Parent()) return false;
  return PointIn(const_cast<TkvCustomButton*>(this)->MouseGroupRect(), GetMousePos());
}

// Dragging a held button off its rectangle makes it read as not pressed, and dragging back presses
// it again; while the lock is held the pointer does not matter.
bool TkvCustomButton::IsPressed() const { return (FIsPressed && Inside()) || FPressedLockedCount > 0; }
// Without StaysSelected, selected simply mirrors pressed. A plain button held under the pointer is
// therefore hot selected, and IsHotDown can be true only for a button that stays selected.
bool TkvCustomButton::IsSelected() const { return FStaysSelected ? FIsSelected : IsPressed(); }
bool TkvCustomButton::IsNormal() const { return !Inside() && !IsPressed() && !IsSelected() && !IsFocused(); }
bool TkvCustomButton::IsHot() const { return Inside() && !IsPressed() && !IsSelected(); }
bool TkvCustomButton::IsHotDown() const { return Inside() && IsPressed() && !IsSelected(); }
bool TkvCustomButton::IsHotSelected() const { return Inside() && IsSelected(); }
bool TkvCustomButton::IsSelectedEx() const { return IsSelected() && !IsHotSelected(); }
bool TkvCustomButton::IsFramed() const { return IsFocused() && !Inside() && !IsPressed(); }

bool TkvCustomButton::IsParentHot() const {
  // The nearest button above decides alone: one that stays selected counts when selected, any
  // other when the pointer is inside it.
  for (TFmxObject* P = Parent(); P; P = P->Parent())
    if (auto* B = dynamic_cast<TkvCustomButton*>(P))
      return B->StaysSelected() ? B->IsSelected() : (B->IsHot() || B->IsHotDown() || B->IsHotSelected());
  return false;
}

// --- Selection ---

bool TkvCustomButton::UnselectAllowed() const {
  // Unselecting is refused only when three things meet. A selected button in group "2" without
  // AllowAllUnSelected cannot be clicked off; the same button in group "0" can.
  return !(FStaysSelected && !FAllowAllUnSelected && IsGroupSet(FGroupName));
}

void TkvCustomButton::SetIsSelected(bool Value) {
  if (!FStaysSelected) {
    // Only the wish is recorded; Loaded acts on it once StaysSelected may have been read.
    FWantIsSelected = Value;
    return;
  }
  // Setting the present value again, or a refused unselection, ends here without message, trigger
  // or event.
  if (Value == FIsSelected || (!Value && !UnselectAllowed())) return;
  FIsSelected = Value;
  SelectedChanged();
  ApplyTriggers();
  if (OnChange) OnChange(this);
}

// Differs from SetIsSelected in two ways: it may unselect the last button of a group, and it does
// not raise OnChange. The group or action is still told.
void TkvCustomButton::SetIsSelectedNoCheck(bool Value) {
  if (!FStaysSelected) {
    FWantIsSelected = Value;
    return;
  }
  if (Value == FIsSelected) return;
  FIsSelected = Value;
  SelectedChanged();
  ApplyTriggers();
}

// A true result guarantees the type of Action(), which the static_cast in SelectedChanged and
// SetGroupName relies on.
bool TkvCustomButton::IsActionChecked() const {
  return ActionLink() && dynamic_cast<TContainedAction*>(Action()) != nullptr;
}

void TkvCustomButton::SelectedChanged() {
  if (IsActionChecked()) {
    // With a checkable action the action carries the state, so no group message goes out from
    // here.
    static_cast<TContainedAction*>(Action())->SetChecked(FIsSelected);
    return;
  }
  // Only a selection is announced; an unselection has nothing to switch off in the others.
  if (FIsSelected && !ComponentState().Contains(csDesigning))
    TMessageManager::DefaultManager().SendMessage(this, new TSpeedButtonGroupMessage(FGroupName));
}

// A sender that is not a control is accepted from anywhere, but a button outside a scene accepts
// nobody.
bool TkvCustomButton::SameScene(TObject* Sender) const {
  if (!Scene()) return false;
  if (auto* C = dynamic_cast<TControl*>(Sender)) return C->Scene() == Scene();
  return true;
}

void TkvCustomButton::GroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = static_cast<TSpeedButtonGroupMessage*>(M);
  // "0", "-1" and blanks name no group: such buttons never unselect each other.
  if (!IsGroupSet(FGroupName) || !SameText(FGroupName, G->Value()) || Sender == this || !SameScene(Sender)) return;
  if (!FIsSelected) return;
  // Written straight to the field, because SetIsSelected would refuse in a group that must keep
  // one button selected. OnChange is not raised for a button unselected this way.
  FIsSelected = false;
  ApplyTriggers();
}

// Turning the flag off also drops the selection, without OnChange and without telling the group or
// the action.
void TkvCustomButton::SetStaysSelected(bool Value) {
  FStaysSelected = Value;
  if (!Value) FIsSelected = false;
  ApplyTriggers();
}

void TkvCustomButton::Loaded() {
  TCustomButton::Loaded();
  // While streaming IsSelected is read before StaysSelected.
  if (FWantIsSelected) SetIsSelected(true);
}

// --- Names ---

void TkvCustomButton::SetGroupName(const String& Value) {
  const String T = Trim(Value);
  if (T == FGroupName) return;
  auto* A = IsActionChecked() ? static_cast<TContainedAction*>(Action()) : nullptr;
  int32_t N = 0;
  if (T.empty() || TryStrToInt(T, N)) {
    FGroupName = T;
    if (A) A->SetGroupIndex(T.empty() ? 0 : N);
  } else {
    if (A) throw EComponentError(u"Invalid property value");
    FGroupName = Value;
  }
  // Naming a group in the designer turns StaysSelected on. Loading is left out, so that a streamed
  // name does not override the streamed flag.
  if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) && IsGroupSet(FGroupName))
    SetStaysSelected(true);
}

// With a checkable action the group follows from the action's GroupIndex, so the name is not
// stored a second time.
bool TkvCustomButton::GroupNameStored() const { return IsGroupSet(FGroupName) && !IsActionChecked(); }

void TkvCustomButton::SetMouseGroup(const String& Value) {
  const String T = Trim(Value);
  if (T == FMouseGroup) return;
  FMouseGroup = T;
  // An empty rectangle no longer matches the button's place on screen, so the next MouseGroupRect
  // asks the new group.
  FLastScreenRect = TRectF();
}

void TkvCustomButton::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  TTextControl::ActionChange(Sender, CheckDefaults);
  auto* A = dynamic_cast<TContainedAction*>(Sender);
  if (!A) return;
  // A button shows its action's caption without the menus' accelerator marks ("&Save").
  if (Text().find(u'&') != String::npos) SetText(StripHotkey(Text()));
  // With CheckDefaults, values the button already has win: a checked button stays checked, and
  // group "2" survives an action with index 5. Without it that button becomes group "5"; an index
  // of 0 leaves the name as it is.
  if (!CheckDefaults || !IsChecked()) SetIsChecked(A->Checked());
  if (CheckDefaults && !FGroupName.empty() && FGroupName != u"0") return;
  if (A->GroupIndex() != 0) FGroupName = IntToStr(A->GroupIndex());
}

// --- Drop-down menu ---

void TkvCustomButton::SetDropDownMenu(TPopupMenu* Value) {
  if (Value == FDropDownMenu) return;
  // The free notification is what brings a destroyed menu to Notification, which clears the
  // pointer; the old menu's is withdrawn before the switch.
  if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TkvCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomButton::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropDownMenu) FDropDownMenu = nullptr;
}

// --- Triggers ---

void TkvCustomButton::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  // The class library's own press state never reaches the style.
  if (ATrigger == u"Pressed") return;
  TCustomButton::StartTriggerAnimation(AInstance, ATrigger);
}

void TkvCustomButton::ApplyTriggers() {
  // Returning before FLastSent is touched keeps the differences pending until ApplyStyleLookup has
  // a prepared look to send them to.
  if (!FPainted) return;
  if (FTriggerLockedCount > 0) {
    FWantTrigger = true;
    return;
  }
  FWantTrigger = false;
  // Of these eleven only the changed ones are sent: when the pointer enters an idle, unfocused
  // button, IsNormal turns false and IsHot true, which makes two triggers.
  const bool Values[11] = {IsNormal(),     IsSelected(), IsChecked(), IsHot(),    IsHotDown(),  IsHotSelected(),
                           IsSelectedEx(), IsPressed(),  IsFocused(), IsFramed(), IsParentHot()};
  for (int I = 0; I < 11; ++I) {
    if (Values[I] == FLastSent[I]) continue;
    // Each state as it stands when its trigger goes (a handler may change them).
    StartTriggerAnimation(this, TriggerNames[I]);
    ApplyTriggerEffect(this, TriggerNames[I]);
    FLastSent[I] = Values[I];
  }
  // Runs even when nothing changed here.
  ApplyTriggersBelow(this);
}

// --- Pressed lock ---

void TkvCustomButton::PressedLockEnter() {
  // Locks nest: only the first changes the look, so only it sends triggers.
  if (FPressedLockedCount++ == 0) ApplyTriggers();
}

void TkvCustomButton::ReleasePressedLock() {
  assert(FPressedLockedCount > 0 && "pressed lock released without being taken");
  // An inner release, say from 2 to 1, leaves the outer holder's pressed look alone.
  if (--FPressedLockedCount > 0) return;
  // While the lock was held, DoMouseLeave withheld the leave from the base class and the group. It
  // is made up for here, after the count has reached 0, as otherwise it would be withheld again.
  if (ObjectAtPoint(GetMousePos()) != static_cast<IControl*>(this)) DoMouseLeave();
  // Switching off and on starts the 250 ms from the beginning.
  FSupressMouseDownTimer->SetEnabled(false);
  FSupressMouseDownTimer->SetEnabled(true);
}

void TkvCustomButton::PressedLockLeave() {
  ReleasePressedLock();
  if (FPressedLockedCount == 0) ApplyTriggers();
}

void TkvCustomButton::PressButton() {
  // The point (0, 0) lies within the bounds, so MouseUp takes this as a click. A call that falls
  // in the swallowing time does nothing, since FIsPressed is never set.
  MouseDown(mbLeft, {}, 0, 0);
  MouseUp(mbLeft, {}, 0, 0);
}

// --- Mouse ---

void TkvCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TTextControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (FSupressMouseDownTimer->Enabled()) {
    // Cleared at once, so a single press is swallowed and the next one counts.
    FSupressMouseDownTimer->SetEnabled(false);
    return;
  }
  // A held lock means a handler is still running, perhaps with its own message loop; a new press
  // must not start inside it. The second press of a double click is dropped too.
  if (FPressedLockedCount > 0 || Shift.Contains(ssDouble)) return;
  // Read before the lock, which on a plain button would already make IsSelected true.
  FWasSelected = IsSelected();
  PressedLockEnter();
  // Until the count drops again ApplyTriggers sends nothing, so pressing and selecting reach the
  // style in one pass.
  ++FTriggerLockedCount;
  FIsPressed = true;
  if (FSelectOnMouseDown) SetIsSelected(!FIsSelected);
  if (!FStaysSelected && FRepeat && FRepeatTimer) {
    // Handler and interval are set again for each press, because the previous one may have left
    // the timer in its fast phase.
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetOnTimer([this](TObject* S) { RepeatFirstDelay(S); });
    FRepeatTimer->SetInterval(RepeatFirstDelayMs);
    FRepeatTimer->SetEnabled(true);
  }
  --FTriggerLockedCount;
  ApplyTriggers();
  // Runs after the triggers and inside the pressed lock, so the button looks pressed for as long
  // as the OnSelect handler takes.
  if (FSelectOnMouseDown) DoSelect();
  // Does not ask for a refresh itself: with the pointer on the button, FIsPressed carries the
  // pressed look on until MouseUp.
  ReleasePressedLock();
}

void TkvCustomButton::MouseMove(TShiftState Shift, float X, float Y) {
  TTextControl::MouseMove(Shift, X, Y);
  // Crossing the edge during a drag changes Inside, and with it most states.
  ApplyTriggers();
}

void TkvCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // False when the press was swallowed or when DoSelect has already ended it; then only the
  // inherited part runs.
  if (FIsPressed) {
    PressedLockEnter();
    ++FTriggerLockedCount;
    FIsPressed = false;
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
    // With SelectOnMouseDown the press has done the selecting. Otherwise the release must fall
    // within the bounds: at a width of 80, X = 79 is a click and X = 80 is not.
    const bool IsClick =
        !Shift.Contains(ssDouble) && !FSelectOnMouseDown && X >= 0 && Y >= 0 && X < Width() && Y < Height();
    if (IsClick && FStaysSelected) {
      // Going back to the state at the press makes the result the opposite of what the user saw
      // then, even if something changed the selection in between.
      FIsSelected = FWasSelected;
      SetIsSelected(!FIsSelected);
    }
    --FTriggerLockedCount;
    ApplyTriggers();
    if (IsClick) DoSelect();
    PressedLockLeave();
  }
  TTextControl::MouseUp(Button, Shift, X, Y);
}

void TkvCustomButton::DoSelect() {
  if (OnSelect) OnSelect(this);
  if (FDropDownMenu) {
    const TRectF R = MouseGroupRect();
    // Ends a press still open before the menu takes over the mouse. It cannot come back to
    // DoSelect: either FIsPressed is already false, or SelectOnMouseDown rules out a click.
    MouseUp(mbLeft, {}, 0, 0);
    FDropDownMenu->Popup(R.Left, R.Bottom);
  }
}

void TkvCustomButton::DoEnter() {
  TCustomButton::DoEnter();
  ApplyTriggers();
}

void TkvCustomButton::DoExit() {
  TCustomButton::DoExit();
  ApplyTriggers();
}

// --- Mouse groups ---

void TkvCustomButton::DoMouseEnter() {
  TCustomButton::DoMouseEnter();
  // Only the button the pointer really entered tells the group; members reached by the message
  // have the flag set and do not send it on.
  if (!FInMouseGroupMessage && IsGroupSet(FMouseGroup))
    TMessageManager::DefaultManager().SendMessage(this,
                                                  new TkvCustomButtonMouseGroupMessage(FMouseGroup, mtInMouseEnter));
  ApplyTriggers();
}

void TkvCustomButton::DoMouseLeave() {
  // During the pressed lock the leave is held back, so an open menu or dialog does not cool the
  // button; ReleasePressedLock delivers it later.
  if (FPressedLockedCount == 0) {
    TCustomButton::DoMouseLeave();
    if (!FInMouseGroupMessage && IsGroupSet(FMouseGroup))
      TMessageManager::DefaultManager().SendMessage(this,
                                                    new TkvCustomButtonMouseGroupMessage(FMouseGroup, mtInMouseLeave));
  }
  ApplyTriggers();
}

void TkvCustomButton::MouseGroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = static_cast<TkvCustomButtonMouseGroupMessage*>(M);
  if (FMouseGroup.empty() || !SameText(FMouseGroup, G->Value()) || Sender == this || FInMouseGroupMessage ||
      !SameScene(Sender))
    return;
  FInMouseGroupMessage = true;
  try {
    switch (G->MsgType) {
      // The sender's message object collects the answers: each member widens the rectangle in
      // turn.
      case mtWantMouseGroupRect: G->MouseGroupRect = TRectF::Union(G->MouseGroupRect, ScreenRectOf(this)); break;
      case mtInMouseGroupRectSet:
        FMouseGroupRect = G->MouseGroupRect;
        // Remembering its own place marks the received rectangle as current, so this member does
        // not start a round of its own.
        FLastScreenRect = ScreenRectOf(this);
        break;
      case mtInMouseEnter: DoMouseEnter(); break;
      case mtInMouseLeave: DoMouseLeave(); break;
    }
  } catch (...) {
    // Left set, the flag would make the button ignore its mouse group from then on.
    FInMouseGroupMessage = false;
    throw;
  }
  FInMouseGroupMessage = false;
}

TRectF TkvCustomButton::MouseGroupRect() {
  const TRectF S = ScreenRectOf(this);
  // The rectangle is recomputed only when this button has moved or changed size on screen, as the
  // two messages below visit the whole group.
  if (S != FLastScreenRect) {
    FLastScreenRect = S;
    if (!FMouseGroup.empty()) {
      // Starts from this button's own rectangle, because a sender skips its own messages; for the
      // same reason the result is assigned by hand below.
      TkvCustomButtonMouseGroupMessage Want(FMouseGroup, mtWantMouseGroupRect, S);
      TMessageManager::DefaultManager().SendMessage(this, Want);
      TRectF U = Want.MouseGroupRect;
      // Makes up for the exclusive edge in PointIn: members spanning 100 to 150 and 150 to 200
      // give a right edge of 201, so X = 200 is still inside.
      U.Right += 1;
      U.Bottom += 1;
      TkvCustomButtonMouseGroupMessage Set(FMouseGroup, mtInMouseGroupRectSet, U);
      TMessageManager::DefaultManager().SendMessage(this, Set);
      FMouseGroupRect = U;
    } else {
      FMouseGroupRect = S;
    }
  }
  return FMouseGroupRect;
}

// --- Repeat ---

void TkvCustomButton::SetRepeatClick(bool Value) {
  TCustomButton::SetRepeatClick(Value);
  if (Value == FRepeat) return;
  FRepeat = Value;
  // The timer exists only while repeating is on, which is why its users test the pointer; it stays
  // disabled until a press.
  if (Value) {
    FRepeatTimer = std::make_unique<TTimer>(nullptr);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(RepeatIntervalMs);
    FRepeatTimer->SetOnTimer([this](TObject* S) { RepeatFirstDelay(S); });
  } else {
    FRepeatTimer.reset();
  }
}

// Switches from the long wait to the fast ticks without clicking, so the first repeated click
// comes about 525 ms after the press.
void TkvCustomButton::RepeatFirstDelay(TObject* /*Sender*/) {
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetOnTimer([this](TObject* S) { RepeatTick(S); });
  FRepeatTimer->SetInterval(RepeatIntervalMs);
  FRepeatTimer->SetEnabled(true);
}

void TkvCustomButton::RepeatTick(TObject* /*Sender*/) {
  IRootControls* R = RootControls();
  // Losing the capture stops the repeating even if no MouseUp arrives.
  if (R && R->GetCaptured() == static_cast<IControl*>(this))
    Click();
  else
    FRepeatTimer->SetEnabled(false);
}

// --- Style ---

void TkvCustomButton::NeedStyleLookup() {
  FPainted = false;
  TCustomButton::NeedStyleLookup();
}

void TkvCustomButton::ApplyStyleLookup() {
  // PrepareForPaint below can lead back here; the flag ends that recursion.
  if (FInPrepareForPaint) return;
  // Every application here is a new clone of the style: the triggers start over.
  FPainted = false;
  TCustomButton::ApplyStyleLookup();
  if (!FPainted) {
    FInPrepareForPaint = true;
    try {
      PrepareForPaint();
      if (TFmxObject* Look = ResourceLink()) PrepareLookParts(Look);
    } catch (...) {
      FInPrepareForPaint = false;
      throw;
    }
    FInPrepareForPaint = false;
    // Set only once the look and its parts are ready, since ApplyTriggers sends nothing before.
    FPainted = true;
    ApplyTriggers();
  }
}

void TkvCustomButton::ApplyStyle() {
  TCustomButton::ApplyStyle();
  // The glyph comes first, because the layout is sized by its contents.
  UpdateGlyph();
  UpdateMainLayout();
}

void TkvCustomButton::FreeStyle() {
  if (FGlyph) FGlyph->ClearCache();
  // These point into the look that the inherited call is about to release.
  FGlyph = nullptr;
  FLayoutMain = nullptr;
  // A new look starts with no state shown, so whatever is true by then, such as a lasting
  // selection, is sent again.
  for (bool& V : FLastSent) V = false;
  TCustomButton::FreeStyle();
}

void TkvCustomButton::UpdateGlyph() {
  if (!FGlyph) FindStyleResource<TkvGlyph>(u"glyphstyle", FGlyph);
  if (!FGlyph) return;
  FGlyph->BeginUpdate();
  try {
    FGlyph->SetPictureHelper(FPictureHelper.get());
    // Without scaling the glyph takes the picture's own size, or 0 by 0 when there is no valid
    // picture.
    if (!FPictureHelper->ScaleSize()) {
      const TPoint D = GlyphDims();
      FGlyph->SetSize(float(D.X), float(D.Y));
    }
  } catch (...) {
    FGlyph->EndUpdate();
    throw;
  }
  FGlyph->EndUpdate();
}

void TkvCustomButton::UpdateMainLayout() {
  TControl* Layout = nullptr;
  // The layout is optional in a style; without it, or without a parent to align in, the glyph and
  // text stay where the style puts them.
  if (!FindStyleResource<TControl>(u"layoutmain", Layout) || !Layout->ParentControl()) {
    FLayoutMain = nullptr;
    return;
  }
  FLayoutMain = Layout;
  if (TextObject()) TextObject()->SetVisible(!Text().empty());
  // The layout takes the size of what it shows (the glyph, the text), so that aligning it
  // places them together.
  float W = Layout->Width(), H = Layout->Height();
  if (CalcContentSize(Layout, W, H)) Layout->SetSize(W, H);
  AlignMainLayout();
}

void TkvCustomButton::AlignMainLayout() {
  if (!FLayoutMain) return;
  TControl* P = FLayoutMain->ParentControl();
  TRectF R = P->LocalRect();
  // The usable area is the parent's rectangle less its padding and, below, less the layout's own
  // margins.
  R = TRectF(R.Left + P->Padding()->Left(), R.Top + P->Padding()->Top(), R.Right - P->Padding()->Right(),
             R.Bottom - P->Padding()->Bottom());
  TBounds* M = FLayoutMain->Margins();
  R = TRectF(R.Left + M->Left(), R.Top + M->Top(), R.Right - M->Right(), R.Bottom - M->Bottom());
  const TTextAlign H = ResultingTextSettings()->HorzAlign(), V = ResultingTextSettings()->VertAlign();
  if (H == TTextAlign::Center && V == TTextAlign::Center) {
    // Centring both ways is left to the framework's alignment; other combinations are placed by
    // hand.
    FLayoutMain->SetAlign(TAlignLayout::Center);
    return;
  }
  // With Start 4, Extent 100 and Size 40, leading gives 4, centre 34 and trailing 64.
  auto Place = [](TTextAlign A, float Start, float Extent, float Size) {
    switch (A) {
      case TTextAlign::Center: return Start + (Extent - Size) / 2;
      case TTextAlign::Trailing: return Start + Extent - Size;
      case TTextAlign::Leading: break;
    }
    return Start;
  };
  float X = Place(H, R.Left, R.Width(), FLayoutMain->Width());
  float Y = Place(V, R.Top, R.Height(), FLayoutMain->Height());
  // Whole pixels keep the text and glyph sharp; without a canvas the position stays unrounded.
  if (TCanvas* C = Canvas()) {
    X = C->AlignToPixelHorizontally(X);
    Y = C->AlignToPixelVertically(Y);
  }
  // Alignment goes off first, or the framework would override the position set next.
  FLayoutMain->SetAlign(TAlignLayout::None);
  FLayoutMain->Position()->SetPoint(TPointF(X, Y));
}

float TkvCustomButton::LayoutWidth() const { return FLayoutMain ? FLayoutMain->Width() : 0; }

TPoint TkvCustomButton::GlyphDims() const {
  if (!FPictureHelper->Valid()) return TPoint(0, 0);
  return TPoint(FPictureHelper->Width(), FPictureHelper->Height());
}

void TkvCustomButton::SetText(const String& Value) {
  if (Value == Text()) return;
  BeginUpdate();
  try {
    TCustomButton::SetText(Value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvCustomButton::UpdateTextObject() {
  TCustomButton::UpdateTextObject();
  if (Text().find(u'&') == String::npos) return;
  // Only the caption on screen loses the mark: Text() keeps "&Save" while the button shows "Save".
  if (auto* C = dynamic_cast<ICaption*>(TextObject())) C->SetText(StripHotkey(Text()));
}

void TkvCustomButton::DoTextChanged() {
  TCustomButton::DoTextChanged();
  UpdateGlyph();
  UpdateMainLayout();
  ApplyTriggers();
}

void TkvCustomButton::DoTextSettingsChanged() {
  UpdateGlyph();
  UpdateMainLayout();
  TCustomButton::DoTextSettingsChanged();
}

void TkvCustomButton::ImagesChanged() {
  UpdateGlyph();
  UpdateMainLayout();
  TCustomButton::ImagesChanged();
}

void TkvCustomButton::Resize() {
  TCustomButton::Resize();
  // The layout's size depends on its contents, not on the button, so only its place is worked out
  // again.
  AlignMainLayout();
}

// ---------------------------------------------------------------------------
// TkvButton, TkvSpeedButton
// ---------------------------------------------------------------------------

void TkvButton::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Return on a default button is left to AfterDialogKey, so one key stroke does not act twice. A
  // key used here is zeroed before the inherited call sees it.
  const bool Plain = Shift.Empty();
  if (Plain && (Key == vkReturn || KeyChar == u' ') && !(Key == vkReturn && FDefault) &&
      !(Key == vkEscape && FCancel)) {
    PressButton();
    Key = 0;
    KeyChar = 0;
  }
  TkvCustomButton::KeyDown(Key, KeyChar, Shift);
}

void TkvButton::AfterDialogKey(uint16_t& Key, TShiftState Shift) {
  // The inherited handling goes first and may consume the key, in which case neither test below
  // matches.
  TkvCustomButton::AfterDialogKey(Key, Shift);
  if ((Key == vkReturn && FDefault) || (Key == vkEscape && FCancel)) {
    Click();
    Key = 0;
  }
}

// Without focus, a click on it leaves the focus where the user was typing.
TkvSpeedButton::TkvSpeedButton(TComponent* AOwner) : TkvCustomButton(AOwner) { SetCanFocus(false); }

void PressButtonByTag(TFmxObject* AContainer, NativeInt ATag) {
  if (!AContainer) return;
  for (TFmxObject* Child : AContainer->Children())
    if (auto* B = dynamic_cast<TkvCustomButton*>(Child); B && B->Tag() == ATag) {
      // Only direct children are searched and the first match wins. This selects without
      // simulating a press, so OnSelect is not raised.
      B->SetIsSelected(true);
      return;
    }
}

void RegisterKVButtonClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The base classes and the glyph and picture types are registered before the button classes that
  // build on them.
  RegisterFmxStdCtrlsClasses();
  RegisterKVGlyphClasses();
  RegisterKVPictureHelperClasses();
  // A null setter makes a property read-only. IsSelected stands ahead of StaysSelected, the order
  // that FWantIsSelected and Loaded allow for.
  Publish<TkvCustomButton, TCustomButton>()
      .Ordinal(u"IsButton", &TkvCustomButton::IsButton, nullptr)
      .Ordinal(u"IsNormal", &TkvCustomButton::IsNormal, nullptr)
      .Ordinal(u"IsHot", &TkvCustomButton::IsHot, nullptr)
      .Ordinal(u"IsHotDown", &TkvCustomButton::IsHotDown, nullptr)
      .Ordinal(u"IsHotSelected", &TkvCustomButton::IsHotSelected, nullptr)
      .Ordinal(u"IsSelectedEx", &TkvCustomButton::IsSelectedEx, nullptr)
      .Ordinal(u"IsFramed", &TkvCustomButton::IsFramed, nullptr)
      .Ordinal(u"IsPressed", &TkvCustomButton::IsPressed, nullptr)
      .Ordinal(u"IsParentHot", &TkvCustomButton::IsParentHot, nullptr)
      .Ordinal(u"IsChecked", &TkvCustomButton::IsChecked, nullptr)
      .Ordinal(u"AllowAllUnSelected", &TkvCustomButton::AllowAllUnSelected, &TkvCustomButton::SetAllowAllUnSelected,
               false)
      .Object(u"DropDownMenu", &TkvCustomButton::DropDownMenu, &TkvCustomButton::SetDropDownMenu)
      .Str(u"GroupName", &TkvCustomButton::GroupName, &TkvCustomButton::SetGroupName)
      .Stored(&TkvCustomButton::GroupNameStored)
      .Ordinal(u"IsSelected", &TkvCustomButton::IsSelected, &TkvCustomButton::SetIsSelected, false)
      .Stored(&TkvCustomButton::IsCheckedStored)
      .Str(u"MouseGroup", &TkvCustomButton::MouseGroup, &TkvCustomButton::SetMouseGroup)
      .Object(u"PictureHelper", &TkvCustomButton::PictureHelper, nullptr)
      .Ordinal(u"SelectOnMouseDown", &TkvCustomButton::SelectOnMouseDown, &TkvCustomButton::SetSelectOnMouseDown, false)
      .Ordinal(u"StaysSelected", &TkvCustomButton::StaysSelected, &TkvCustomButton::SetStaysSelected, false)
      .Str(u"StyleLookup", &TkvCustomButton::StyleLookup, &TkvCustomButton::SetStyleLookup, u"kv.button.style")
      .Event(u"OnSelect", &TkvCustomButton::OnSelect)
      .Event(u"OnChange", &TkvCustomButton::OnChange);
  Publish<TkvButton, TkvCustomButton>()
      .Ordinal(u"Default", &TkvButton::Default, &TkvButton::SetDefault, false)
      .Ordinal(u"Cancel", &TkvButton::Cancel, &TkvButton::SetCancel, false);
  Publish<TkvSpeedButton, TkvCustomButton>();
  RegisterClass<TkvButton>(u"TkvButton");
  RegisterClass<TkvSpeedButton>(u"TkvSpeedButton");
}
