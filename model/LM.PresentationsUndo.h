// The undo records of the presentation model: property-set undo actions marked with the kind
// of model object that logged them (presentation, slide, element list, slide element),
// rectangles stored in an action, and the logging bracket each of those objects keeps.
#pragma once

#include "KV.UndoActionPropSet.h"
#include "KV.UndoIntf.h"
#include "KV.UndoLogState.h"
#include "System.h"

#include <cstdint>
#include <vector>

// A new action for the object id and caption whose marker key ("ActionFromPresentation",
// "ActionFromSlide", "ActionFromElementList", "ActionFromSlideElement") is true.
Ref<IkvUndoActionPropSet> CreatePresentationUndoAction(const TGUID& ObjectID, const String& Caption);
Ref<IkvUndoActionPropSet> CreateSlideUndoAction(const TGUID& ObjectID, const String& Caption);
Ref<IkvUndoActionPropSet> CreateElementListUndoAction(const TGUID& ObjectID, const String& Caption);
Ref<IkvUndoActionPropSet> CreateSlideElementUndoAction(const TGUID& ObjectID, const String& Caption);

// True for a property-set action whose marker key reads true; an action of another interface
// is of none of the four kinds.
bool IsPresentationUndoAction(const Ref<IkvUndoAction>& Action);
bool IsSlideUndoAction(const Ref<IkvUndoAction>& Action);
bool IsElementListUndoAction(const Ref<IkvUndoAction>& Action);
bool IsSlideElementUndoAction(const Ref<IkvUndoAction>& Action);

// Prefix + "x", "y", "w", "h" as numeric values.
void StoreUndoRect(const Ref<IkvUndoActionPropSet>& Action, float X, float Y, float W, float H, const String& Prefix);
// True when all four keys exist (each output then the stored value, 0 when unreadable);
// otherwise false with the outputs untouched.
bool ReadUndoRect(const Ref<IkvUndoActionPropSet>& Action, float& X, float& Y, float& W, float& H,
                  const String& Prefix);

// A value of an action's record read defensively: a missing or unreadable value is Default.
int32_t ReadUndoInt(TkvPropertySet* Set, const String& Key, int32_t Default);
int64_t ReadUndoInt64(TkvPropertySet* Set, const String& Key, int64_t Default);
bool ReadUndoBool(TkvPropertySet* Set, const String& Key, bool Default);

// The tag under which a selection change extends any selection sequence.
inline constexpr const char16_t* GenericSelectionUndoTag = u"ua-generic-selection";

// The nesting of one model object's undo-logging sections. Each Begin records whether it
// opened a new event sequence, extended the newest one or neither, and on which stack; the
// End that pairs with it closes exactly that, on that stack, whatever the object's stack or
// log state has become meanwhile. Inc and Dec nest a section that opens nothing, for work that
// logs into a sequence some other object opened. Used on the thread that edits the model.
class TkvUndoLogBracket {
 public:
  // The constructor of a marked action (one of the four Create... above).
  using TActionCreator = Ref<IkvUndoActionPropSet> (*)(const TGUID& ObjectID, const String& Caption);

  // Owner: the object whose id begins the sequences and whose stack and log state are asked.
  // KindKey: the key under which NewAction stores the kind ("p-undo-action", ...).
  // GenericSelection: whether a "ua-generic-selection" sequence of any object is extended.
  TkvUndoLogBracket(IkvUndoAwareObject* Owner, TkvUndoLogState* LogState, TActionCreator Creator, const String& KindKey,
                    bool GenericSelection);

  // Above 0 while a section is open; actions are created only then.
  int32_t Depth() const { return static_cast<int32_t>(FFrames.size()); }

  // Opens a section. When logging is possible and the owner is not being destroyed, extends
  // the newest sequence (Extend and CanExtend(Tag)) or begins one with the owner's id, Caption
  // and Tag, and answers true; otherwise answers false.
  bool Begin(bool Destroying, bool Extend, const String& Tag, const String& Caption);
  // Closes the innermost section opened by Begin. Raises "Unbalanced Begin/EndUndoLog" without
  // one.
  void End();
  // A section that opens nothing on the stack.
  void Inc();
  // Closes the innermost section opened by Inc. Raises "Unbalanced Begin/EndUndoLog" without
  // one.
  void Dec();

  // The newest sequence of the owner's stack may be extended and was begun by the owner under
  // Tag (or Tag and its tag are both the generic selection tag, when that rule applies).
  bool CanExtend(const String& Tag) const;

  // Inside an open section that may log: a new marked action of the owner with Caption, pushed
  // onto the stack of the innermost section that opened a sequence (the owner's stack for an
  // Inc section) and with Kind stored under the kind key. Null otherwise.
  Ref<IkvUndoActionPropSet> NewAction(bool Destroying, const String& Kind, const String& Caption);

 private:
  enum TFrameKind : uint8_t { fkNone, fkBegun, fkExtended, fkExternal };
  struct TFrame {
    TFrameKind Kind;
    Ref<IkvUndoStack> Stack;
  };

  IkvUndoAwareObject* FOwner;
  TkvUndoLogState* FLogState;
  TActionCreator FCreator;
  String FKindKey;
  bool FGenericSelection;
  std::vector<TFrame> FFrames;
};
