// The kit's buttons: TkvCustomButton (the base of push, tool and speed buttons, header
// columns, combo boxes and radio buttons), TkvButton (Default and Cancel keys) and
// TkvSpeedButton (takes no focus). Default style "kv.button.style".
//
// Visual states, which the style selectors read through the triggers the button raises:
//   inside        mouse over, a parent, and the mouse in MouseGroupRect (left and top
//                 edges in, right and bottom out)
//   IsPressed     a left press held inside, or a pressed lock held
//   IsSelected    StaysSelected ? the selection : IsPressed
//   IsNormal      not inside, not pressed, not selected, not focused
//   IsHot         inside, not pressed, not selected
//   IsHotDown     inside, pressed, not selected
//   IsHotSelected inside and selected
//   IsSelectedEx  selected and not hot-selected
//   IsFramed      focused, not inside, not pressed
//   IsChecked     IsSelected
//   IsParentHot   an enclosing button is selected (staying selected) or hot
// ApplyTriggers sends, in the order "IsNormal", "IsSelected", "IsChecked", "IsHot",
// "IsHotDown", "IsHotSelected", "IsSelectedEx", "IsPressed", "IsFocused", "IsFramed",
// "IsParentHot", each state whose value changed since it was last sent (all false after
// each new style), then lets the buttons inside it do the same. The class library's own
// "Pressed" trigger never reaches the style.
//
// Presses: every press and release takes and gives back a pressed lock; giving back the
// last one opens a 250 ms window in which the next press is swallowed (so the click that
// closes a popup the button opened does not press it again). A release inside (left and
// top edges in) is a click: a button that stays selected toggles (a member of a group,
// "0", "-1" and blanks being no group, is not unselected by its own click unless
// AllowAllUnSelected), then OnSelect runs and the drop-down menu, if any, pops up below
// the mouse group's rectangle. With SelectOnMouseDown both happen on the press instead.
// RepeatClick clicks 500 ms into a held press and then every 25 ms while the button holds
// the capture.
//
// Groups: selecting a member of a radio group (GroupName) unselects the others of the same
// scene without their OnChange. Mouse groups (MouseGroup): entering or leaving one member
// enters or leaves them all, and they are hot while the mouse is anywhere in the union of
// their screen rectangles grown by 1 at the right and bottom.
//
// A text GroupName on a button bound to an action raises EComponentError "Invalid property
// value" (an action's group is a number).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "FMX.Types.h"
#include "KV.PictureHelper.h"
#include "System.Messaging.h"

class TkvGlyph;

enum TkvCustomButtonMouseGroupMessageType : uint8_t {
  mtInMouseEnter,
  mtInMouseLeave,
  mtWantMouseGroupRect,
  mtInMouseGroupRectSet
};

class TkvCustomButtonMouseGroupMessage : public TMessage<String> {
 public:
  TkvCustomButtonMouseGroupMessage(const String& AGroup, TkvCustomButtonMouseGroupMessageType AType,
                                   const TRectF& ARect = TRectF())
      : TMessage<String>(AGroup), MsgType(AType), MouseGroupRect(ARect) {}
  TkvCustomButtonMouseGroupMessageType MsgType;
  TRectF MouseGroupRect;
};

class TkvCustomButton : public TCustomButton, public IIsChecked, public IGroupName {
 public:
  explicit TkvCustomButton(TComponent* AOwner);
  ~TkvCustomButton() override;

  // --- States ---
  bool IsButton() const noexcept { return FIsButton; }
  virtual bool IsNormal() const;
  virtual bool IsHot() const;
  virtual bool IsHotDown() const;
  virtual bool IsHotSelected() const;
  virtual bool IsSelectedEx() const;
  virtual bool IsSelected() const;
  virtual void SetIsSelected(bool Value);
  bool IsSelectedNoCheck() const { return IsSelected(); }
  virtual void SetIsSelectedNoCheck(bool Value);
  virtual bool IsFramed() const;
  virtual bool IsPressed() const;
  bool IsParentHot() const;
  bool IsChecked() const { return IsSelected(); }
  void SetIsChecked(bool Value) override { SetIsSelected(Value); }
  bool GetIsChecked() const override { return IsSelected(); }
  bool CheckedNoChange() const { return IsSelected(); }
  void SetCheckedNoChange(bool Value) { SetIsSelectedNoCheck(Value); }
  bool IsCheckedStored() const override { return !IsActionChecked(); }

  // --- Settings ---
  bool StaysSelected() const noexcept { return FStaysSelected; }
  virtual void SetStaysSelected(bool Value);
  bool StaysPressed() const noexcept { return FStaysSelected; }
  bool AllowAllUnSelected() const noexcept { return FAllowAllUnSelected; }
  void SetAllowAllUnSelected(bool Value) { FAllowAllUnSelected = Value; }
  bool SelectOnMouseDown() const noexcept { return FSelectOnMouseDown; }
  void SetSelectOnMouseDown(bool Value) { FSelectOnMouseDown = Value; }
  void SetRepeatClick(bool Value) override;
  const String& GroupName() const noexcept { return FGroupName; }
  void SetGroupName(const String& Value) override;
  String GetGroupName() const override { return FGroupName; }
  bool GroupNameStored() const override;
  const String& MouseGroup() const noexcept { return FMouseGroup; }
  void SetMouseGroup(const String& Value);
  TPopupMenu* DropDownMenu() const noexcept { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* Value);
  TkvPictureHelperBS* PictureHelper() const noexcept { return FPictureHelper.get(); }
  void SetPictureHelper(TkvPictureHelperBS* Value) { FPictureHelper->Assign(Value); }
  void SetText(const String& Value) override;

  float LayoutWidth() const;
  TPoint GlyphDims() const;
  TRectF MouseGroupRect();
  TkvGlyph* Glyph() const noexcept { return FGlyph; }
  TControl* LayoutMain() const noexcept { return FLayoutMain; }

  // --- Operations ---
  void PressedLockEnter();
  void PressedLockLeave();
  void PressButton();
  virtual void ApplyTriggers();
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override;
  void ApplyStyleLookup() override;
  void NeedStyleLookup();

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DoEnter() override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  String GetDefaultStyleLookupName() const override { return u"kv.button.style"; }

  TNotifyEvent OnSelect;
  TNotifyEvent OnChange;

 protected:
  virtual void SelectedChanged();
  virtual void DoSelect();
  virtual void AlignMainLayout();
  virtual void UpdateMainLayout();
  void UpdateGlyph();
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoTextChanged() override;
  // The look shows the text without its accelerator marks ("&Cancel" shows "Cancel");
  // Text keeps them.
  void UpdateTextObject() override;
  void DoTextSettingsChanged() override;
  void ImagesChanged() override;
  void Resize() override;
  // Bound to a contained action's Checked (the link passes the selection on).
  bool IsActionChecked() const;

 private:
  bool Inside() const;
  void ReleasePressedLock();
  void GroupMessage(TObject* Sender, TMessageBase* M);
  void MouseGroupMessage(TObject* Sender, TMessageBase* M);
  bool SameScene(TObject* Sender) const;
  bool UnselectAllowed() const;
  void RepeatFirstDelay(TObject* Sender);
  void RepeatTick(TObject* Sender);

  std::unique_ptr<TkvPictureHelperBS> FPictureHelper;
  TkvGlyph* FGlyph = nullptr;       // in the clone
  TControl* FLayoutMain = nullptr;  // in the clone
  bool FAllowAllUnSelected = false;
  int32_t FPressedLockedCount = 0;
  int32_t FTriggerLockedCount = 0;
  bool FWantTrigger = false;
  bool FIsButton = true;
  String FGroupName;
  String FMouseGroup;
  bool FInMouseGroupMessage = false;
  TPopupMenu* FDropDownMenu = nullptr;
  bool FSelectOnMouseDown = false;
  std::unique_ptr<TTimer> FSupressMouseDownTimer;
  bool FWantIsSelected = false;
  bool FPainted = false;
  bool FIsPressed = false;
  bool FIsSelected = false;
  std::unique_ptr<TTimer> FRepeatTimer;
  bool FRepeat = false;
  bool FWasSelected = false;
  bool FInPrepareForPaint = false;
  // The value each trigger was last sent with, in ApplyTriggers' order.
  bool FLastSent[11] = {};
  TRectF FMouseGroupRect;
  TRectF FLastScreenRect;
  bool FStaysSelected = false;
  int32_t FGroupMessageId = 0;
  int32_t FMouseGroupMessageId = 0;
};

class TkvButton : public TkvCustomButton {
 public:
  explicit TkvButton(TComponent* AOwner) : TkvCustomButton(AOwner) {}
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void AfterDialogKey(uint16_t& Key, TShiftState Shift) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
};

class TkvSpeedButton : public TkvCustomButton {
 public:
  explicit TkvSpeedButton(TComponent* AOwner);
};

// The first child of AContainer that is a TkvCustomButton with tag ATag is selected.
void PressButtonByTag(TFmxObject* AContainer, NativeInt ATag);

// Registers TkvButton and TkvSpeedButton with their published properties, once.
void RegisterKVButtonClasses();
