#include "KV.UndoLogState.h"

void TkvUndoLogState::BeginProcessUndoAction() { ++FProcessingUndoAction; }

void TkvUndoLogState::EndProcessUndoAction() {
  if (--FProcessingUndoAction < 0) {
    // A programming error; the count is set back so that later pairs balance again.
    FProcessingUndoAction = 0;
    throw Exception(u"Unbalanced Begin/EndProcessUndoAction");
  }
}

void TkvUndoLogState::DisableUndoLog() {
  if (FDisableLog++ == 0 && FOnDisableUndoLog) FOnDisableUndoLog(this);
}

void TkvUndoLogState::EnableUndoLog() {
  if (FDisableLog-- == 1 && FOnEnableUndoLog) FOnEnableUndoLog(this);
  if (FDisableLog < 0) {
    // A programming error; a negative count would leave logging on through the next disable.
    FDisableLog = 0;
    throw Exception(u"Unbalanced Disable/EnableUndoLog");
  }
}

bool TkvUndoLogState::CanLogAction() const {
  if (ProcessingUndoAction() || FDisableLog > 0) return false;
  if (!FOwner) return false;
  Ref<IkvUndoStack> Stack = FOwner->UndoStack();
  return Stack && Stack->CanAdd();
}
