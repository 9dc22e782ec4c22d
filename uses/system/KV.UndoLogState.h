// TkvUndoLogState: the per-object switch that tells an undo-aware object whether a change it
// makes now is to be logged on its undo stack.
#pragma once

#include "KV.Base.h"
#include "KV.UndoIntf.h"
#include "System.Classes.h"

#include <cstdint>

// One per undo-aware object, living exactly as long as it. No lock: used on the thread that
// edits the model.
class TkvUndoLogState : public TkvObject {
 public:
  explicit TkvUndoLogState(IkvUndoAwareObject* AOwner) : FOwner(AOwner) {}

  // Enter and leave the owner's processing of an undo or redo (they nest). An end without a
  // begin raises Exception "Unbalanced Begin/EndProcessUndoAction" and leaves the count at 0.
  void BeginProcessUndoAction();
  void EndProcessUndoAction();
  // Switch logging off and on again (they nest). The outermost disable fires OnDisableUndoLog,
  // the enable that closes it OnEnableUndoLog. An enable without a disable raises Exception
  // "Unbalanced Disable/EnableUndoLog" and leaves the count at 0.
  void DisableUndoLog();
  void EnableUndoLog();

  bool ProcessingUndoAction() const { return FProcessingUndoAction > 0; }
  bool DisabledExplicitly() const { return FDisableLog > 0; }
  // Not while processing an undo or redo, not while disabled; otherwise the owner's stack's
  // CanAdd (false without a stack).
  bool CanLogAction() const;

  IkvUndoAwareObject* Owner() const { return FOwner; }
  TNotifyEvent OnDisableUndoLog() const { return FOnDisableUndoLog; }
  void SetOnDisableUndoLog(TNotifyEvent Value) { FOnDisableUndoLog = std::move(Value); }
  TNotifyEvent OnEnableUndoLog() const { return FOnEnableUndoLog; }
  void SetOnEnableUndoLog(TNotifyEvent Value) { FOnEnableUndoLog = std::move(Value); }

 private:
  IkvUndoAwareObject* FOwner;
  int32_t FProcessingUndoAction = 0;
  int32_t FDisableLog = 0;
  TNotifyEvent FOnDisableUndoLog;
  TNotifyEvent FOnEnableUndoLog;
};
