// Actions kept in an action list: TContainedAction with the properties clients show
// (Caption, Checked, Enabled, GroupIndex, Visible, ShortCut, Hint, ImageIndex),
// TCustomAction's execution (automatic checking, disabled actions do nothing), the
// link through which a client follows those properties, and the action list.
//
// Setting a property tells every link of the action (the link's Set... hook) and then
// calls Change. Checking an action of a group (GroupIndex > 0) unchecks the other
// actions of its list in that group. Everything here runs on the main thread.
#pragma once

#include <functional>
#include <vector>

#include "System.Classes.h"

class TContainedActionList;

class TContainedAction : public TBasicAction {
 public:
  explicit TContainedAction(TComponent* AOwner);
  // Leaves its action list.
  ~TContainedAction() override;

  // Asks the action list first (its OnExecute may handle it), then OnExecute.
  bool Execute() override;
  bool Update() override;
  // While the action list is suspended.
  bool Suspended() const override;

  TContainedActionList* ActionList() const { return FActionList; }
  void SetActionList(TContainedActionList* Value);
  // The position in the action list (-1 outside one).
  int32_t Index() const;
  void SetIndex(int32_t Value);

  const String& Category() const { return FCategory; }
  void SetCategory(const String& Value);
  bool AutoCheck() const { return FAutoCheck; }
  virtual void SetAutoCheck(bool Value);
  const String& Caption() const { return FCaption; }
  virtual void SetCaption(const String& Value);
  bool Checked() const { return FChecked; }
  virtual void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  int32_t GroupIndex() const { return FGroupIndex; }
  virtual void SetGroupIndex(int32_t Value);
  const String& Hint() const { return FHint; }
  virtual void SetHint(const String& Value);
  int32_t ImageIndex() const { return FImageIndex; }
  virtual void SetImageIndex(int32_t Value);
  TShortCut ShortCut() const { return FShortCut; }
  virtual void SetShortCut(TShortCut Value);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);

  TComponent* GetParentComponent() const override;
  bool HasParent() const override;
  void SetParentComponent(TComponent* AParent) override;

 private:
  friend class TContainedActionList;
  // Calls Apply on every link that is a TContainedActionLink.
  template <typename F>
  void ForEachLink(F Apply);

  TContainedActionList* FActionList = nullptr;
  String FCategory;
  String FCaption;
  String FHint;
  bool FAutoCheck = false;
  bool FChecked = false;
  bool FChecking = false;
  bool FEnabled = true;
  bool FVisible = true;
  int32_t FGroupIndex = 0;
  int32_t FImageIndex = -1;
  TShortCut FShortCut = 0;
};

// A client's link to a contained action: the action calls the Set... hooks when its
// properties change; a client's link overrides them to update the client, and the
// Is...Linked tests to say which properties follow the action.
class TContainedActionLink : public TBasicActionLink {
 public:
  using TBasicActionLink::TBasicActionLink;

 protected:
  friend class TContainedAction;
  virtual bool IsCaptionLinked();
  virtual bool IsCheckedLinked();
  virtual bool IsEnabledLinked();
  virtual bool IsGroupIndexLinked();
  virtual bool IsHintLinked();
  virtual bool IsImageIndexLinked();
  virtual bool IsShortCutLinked();
  virtual bool IsVisibleLinked();
  virtual void SetAutoCheck(bool) {}
  virtual void SetCaption(const String&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetGroupIndex(int32_t) {}
  virtual void SetHint(const String&) {}
  virtual void SetImageIndex(int32_t) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetVisible(bool) {}

 private:
  bool LinkedAction() const;
};

// An action that executes as a command: it updates first, then, when enabled, toggles
// Checked if AutoCheck (a checked action of a group stays checked) and runs.
class TCustomAction : public TContainedAction {
 public:
  using TContainedAction::TContainedAction;
  bool Execute() override;
};

enum TActionListState : uint8_t { asNormal, asSuspended, asSuspendedEnabled };

// Handled: the list took care of the action and the action's own handler is skipped.
using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

// The actions of a form. The list refers to its actions; their owner (the form) frees
// them. A suspended list executes nothing (asSuspendedEnabled also enables every action
// while suspended).
class TContainedActionList : public TComponent {
 public:
  explicit TContainedActionList(TComponent* AOwner);
  ~TContainedActionList() override;

  int32_t ActionCount() const { return static_cast<int32_t>(FActions.size()); }
  TContainedAction* Actions(int32_t Index) const;
  // OnExecute's verdict (false when not set or not handled).
  virtual bool ExecuteAction(TBasicAction* Action);
  virtual bool UpdateAction(TBasicAction* Action);
  TActionListState State() const { return FState; }
  void SetState(TActionListState Value);

  // Streams write an action list's actions as its children.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Component, int32_t Order) override;

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TContainedAction;
  void AddAction(TContainedAction* Action);
  void RemoveAction(TContainedAction* Action);

  std::vector<TContainedAction*> FActions;  // not owned
  TActionListState FState = asNormal;
};

// Publishes the action classes' properties (Caption, Checked, Enabled, GroupIndex,
// Hint, ImageIndex, ShortCut, Visible, AutoCheck, Category, OnExecute, OnUpdate) and
// registers TContainedActionList's and TCustomAction's classes. Idempotent.
void RegisterActionClasses();
