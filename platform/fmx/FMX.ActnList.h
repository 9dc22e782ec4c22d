// Actions of the user-interface class library: the action list, the shortcut texts
// menus show and read, and the value range (minimum, maximum, value, frequency,
// viewport) that track bars, scroll bars and spin boxes share with their actions.
//
// Shortcut texts: ShortCutToText gives the modifiers in the order "Shift+", "Ctrl+",
// "Alt+", then the key's name: letters and digits as themselves, "F1" … "F24", "BkSp",
// "Tab", "Enter", "Esc", "Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right",
// "Down", "Ins", "Del"; the numeric pad's digits and operators as the characters they
// type ("5", "*", "+", "-", ".", "/"); the punctuation keys by the US layout's unshifted
// character (";", "=", ",", "-", ".", "/", "`", "[", "\", "]", "'"). A key without a name
// gives "". TextToShortCut reads the same texts, modifiers in any order, without regard
// to case; it gives 0 for a text it cannot read. A character of the numeric pad reads as
// the main keyboard's key (the digits and "-", "." and "/"), as the pad's key for "*"
// and "+".
//
// Value range: Min ≤ Max always (setting one past the other moves the other along);
// ViewportSize lies in 0 … Max − Min; Value lies in Min … Max − ViewportSize and, with
// a Frequency above 0, on a step Min + k × Frequency (Max − ViewportSize excepted, which
// stays reachable). Each setter, Assign and a whole BeginUpdate … EndUpdate batch call
// BeforeChange before the first change and OnChanged once after, and only when something
// changed.
#pragma once

#include <cstdint>
#include <functional>

#include <memory>

#include "System.Actions.h"
#include "System.Classes.h"

String ShortCutToText(TShortCut ShortCut);
TShortCut TextToShortCut(const String& Text);

class TCustomValueRange : public TPersistent {
 public:
  explicit TCustomValueRange(TComponent* AOwner);
  ~TCustomValueRange() override;

  // Copies Min, Max, ViewportSize, Frequency, Value and Tracking in one change.
  void Assign(TPersistent* Source) override;
  bool Same(const TCustomValueRange& Other) const;

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  double Min() const { return FMin; }
  void SetMin(double Value);
  double Max() const { return FMax; }
  void SetMax(double Value);
  double Value() const { return FValue; }
  void SetValue(double Value);
  double ViewportSize() const { return FViewportSize; }
  void SetViewportSize(double Value);
  double Frequency() const { return FFrequency; }
  void SetFrequency(double Value);
  // Value as a fraction of its range (0 … 1; 0 when the range is empty).
  double RelativeValue() const;
  void SetRelativeValue(double Value);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool Value);
  // Increments Value by Frequency (1 when Frequency is 0) times Steps.
  void Inc(double Steps = 1);
  void Dec(double Steps = 1);

  TComponent* Owner() const { return FOwner; }

  TNotifyEvent BeforeChange;
  TNotifyEvent OnChanged;

 protected:
  TPersistent* GetOwner() override { return FOwner; }
  virtual void DoBeforeChange();
  virtual void DoChanged();

 private:
  // Applies the rules above after any setter; notifies when the state differs from the
  // one before the outermost change.
  void Change(double AMin, double AMax, double AValue, double AViewport, double AFrequency, bool ATracking);
  void Normalize(double& AMin, double& AMax, double& AValue, double& AViewport, double& AFrequency) const;

  TComponent* FOwner;
  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
  double FViewportSize = 0;
  double FFrequency = 0;
  bool FTracking = true;
  int32_t FUpdateCount = 0;
  bool FChanged = false;  // a change is pending the end of the batch
};

class TValueRange : public TCustomValueRange {
 public:
  using TCustomValueRange::TCustomValueRange;
};

// ---------------------------------------------------------------------------
// Action lists and value-range actions
// ---------------------------------------------------------------------------

// The action list of forms and frames.
class TCustomActionList : public TContainedActionList {
 public:
  using TContainedActionList::TContainedActionList;
};

class TActionList : public TCustomActionList {
 public:
  using TCustomActionList::TCustomActionList;
};

// A control whose value range can follow an action's (track bars, scroll bars).
class IValueRange : public virtual IInterface {
 public:
  virtual TCustomValueRange* GetValueRange() = 0;
  virtual void SetValueRange(TCustomValueRange* AValue) = 0;
};

// An action with a value range. A change of its range reaches every linked client once
// (TValueRangeActionLink makes the client's range equal to it) and then the action's
// OnChange; a client hands its own changes to the action with ValueRange()->Assign,
// which reaches the other clients (the client itself sees no change, its range being
// equal already).
class TCustomValueRangeAction : public TCustomAction {
 public:
  explicit TCustomValueRangeAction(TComponent* AOwner);
  ~TCustomValueRangeAction() override;

  TCustomValueRange* ValueRange() const { return FValueRange.get(); }
  void SetValueRange(TCustomValueRange* Value) { FValueRange->Assign(Value); }

 private:
  void ValueRangeChanged();
  std::unique_ptr<TValueRange> FValueRange;
};

class TValueRangeAction : public TCustomValueRangeAction {
 public:
  using TCustomValueRangeAction::TCustomValueRangeAction;
};

// The link of a client that implements IValueRange: when it is attached to a value-range
// action, and whenever that action's range changes, the client's range is made equal to
// the action's.
class TValueRangeActionLink : public TContainedActionLink {
 public:
  explicit TValueRangeActionLink(TObject* AClient);
  void SetAction(TBasicAction* Value) override;

 protected:
  friend class TCustomValueRangeAction;
  void AssignClient(TObject* AClient) override;
  // Whether the client's range follows the action's (a value-range action is linked).
  virtual bool IsValueRangeLinked();
  virtual void SetValueRange(TCustomValueRange* Value);

 private:
  IValueRange* FClient = nullptr;
};

// Registers this module's classes and publishes their properties (once).
void RegisterActnListClasses();
