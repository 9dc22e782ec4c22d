/*
 * Tags undo actions with the kind of model object that logged them, moves rectangles and simple
 * values in and out of their property sets, and runs the logging bracket. The bracket is a stack
 * of frames: Begin and Inc push one, End and Dec pop the matching one, and NewAction searches the
 * frames from the innermost outwards for the sequence to log into. Calls must therefore pair
 * strictly in reverse order of opening, and a section that opened nothing on the undo stack still
 * needs its End. A frame keeps its own reference to the undo stack it used, so closing does not
 * depend on the owner's current stack.
 */
#include "LM.PresentationsUndo.h"

#include "KV.PropertySet.h"

namespace {

constexpr const char16_t* PresentationMarker = u"ActionFromPresentation";
constexpr const char16_t* SlideMarker = u"ActionFromSlide";
constexpr const char16_t* ElementListMarker = u"ActionFromElementList";
constexpr const char16_t* SlideElementMarker = u"ActionFromSlideElement";

Ref<IkvUndoActionPropSet> CreateMarked(const TGUID& ObjectID, const String& Caption, const char16_t* Marker) {
  Ref<IkvUndoActionPropSet> Action = CreateUndoActionPropSet(ObjectID, Caption);
  Action->PropSet()->SetPropertyValue(Marker, dtBoolean, Variant(true));
  return Action;
}

// A null action fails the cast and is of no kind. A missing marker reads as false through the
// default, and a marker that cannot be converted to a boolean is caught here, so asking for the
// kind does not raise an Exception for it.
bool IsMarked(const Ref<IkvUndoAction>& Action, const char16_t* Marker) {
  auto* PropAction = dynamic_cast<IkvUndoActionPropSet*>(Action.get());
  if (!PropAction) return false;
  Variant V = PropAction->PropSet()->GetPropertyValue(Marker, Variant(false));
  try {
    return V.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

float ReadSingle(TkvPropertySet* Set, const String& Key) {
  try {
    return static_cast<float>(Set->GetPropertyValue(Key, Variant(0.0)).AsDouble());
  } catch (const Exception&) {
    return 0;
  }
}

[[noreturn]] void RaiseUnbalanced() { throw Exception(u"Unbalanced Begin/EndUndoLog"); }

}  // namespace

// Default serves twice: the property set hands it back for a missing key, and the handler returns
// it when the stored value raises on conversion. A caller cannot tell either case from a stored
// value equal to Default.
int32_t ReadUndoInt(TkvPropertySet* Set, const String& Key, int32_t Default) {
  try {
    return Set->GetPropertyValue(Key, Variant(Default)).AsInteger();
  } catch (const Exception&) {
    return Default;
  }
}

int64_t ReadUndoInt64(TkvPropertySet* Set, const String& Key, int64_t Default) {
  try {
    return Set->GetPropertyValue(Key, Variant(Default)).AsInt64();
  } catch (const Exception&) {
    return Default;
  }
}

bool ReadUndoBool(TkvPropertySet* Set, const String& Key, bool Default) {
  try {
    return Set->GetPropertyValue(Key, Variant(Default)).AsBoolean();
  } catch (const Exception&) {
    return Default;
  }
}

Ref<IkvUndoActionPropSet> CreatePresentationUndoAction(const TGUID& ObjectID, const String& Caption) {
  return CreateMarked(ObjectID, Caption, PresentationMarker);
}
Ref<IkvUndoActionPropSet> CreateSlideUndoAction(const TGUID& ObjectID, const String& Caption) {
  return CreateMarked(ObjectID, Caption, SlideMarker);
}
Ref<IkvUndoActionPropSet> CreateElementListUndoAction(const TGUID& ObjectID, const String& Caption) {
  return CreateMarked(ObjectID, Caption, ElementListMarker);
}
Ref<IkvUndoActionPropSet> CreateSlideElementUndoAction(const TGUID& ObjectID, const String& Caption) {
  return CreateMarked(ObjectID, Caption, SlideElementMarker);
}

bool IsPresentationUndoAction(const Ref<IkvUndoAction>& Action) { return IsMarked(Action, PresentationMarker); }
bool IsSlideUndoAction(const Ref<IkvUndoAction>& Action) { return IsMarked(Action, SlideMarker); }
bool IsElementListUndoAction(const Ref<IkvUndoAction>& Action) { return IsMarked(Action, ElementListMarker); }
bool IsSlideElementUndoAction(const Ref<IkvUndoAction>& Action) { return IsMarked(Action, SlideElementMarker); }

// The prefix lets one action hold several rectangles: "old-" gives the keys "old-x", "old-y",
// "old-w" and "old-h". ReadUndoRect needs the same prefix to find them again. Widening a float to
// double is exact.
void StoreUndoRect(const Ref<IkvUndoActionPropSet>& Action, float X, float Y, float W, float H, const String& Prefix) {
  TkvPropertySet* Set = Action->PropSet();
  Set->SetPropertyValue(Prefix + u"x", dtNumeric, Variant(static_cast<double>(X)));
  Set->SetPropertyValue(Prefix + u"y", dtNumeric, Variant(static_cast<double>(Y)));
  Set->SetPropertyValue(Prefix + u"w", dtNumeric, Variant(static_cast<double>(W)));
  Set->SetPropertyValue(Prefix + u"h", dtNumeric, Variant(static_cast<double>(H)));
}

bool ReadUndoRect(const Ref<IkvUndoActionPropSet>& Action, float& X, float& Y, float& W, float& H,
                  const String& Prefix) {
  TkvPropertySet* Set = Action->PropSet();
  // All four keys are checked before the first output is written, so a record that lacks only "h"
  // does not leave the caller with a half-filled rectangle.
  for (const char16_t* Suffix : {u"x", u"y", u"w", u"h"})
    if (!Set->Contains(Prefix + Suffix)) return false;
  X = ReadSingle(Set, Prefix + u"x");
  Y = ReadSingle(Set, Prefix + u"y");
  W = ReadSingle(Set, Prefix + u"w");
  H = ReadSingle(Set, Prefix + u"h");
  return true;
}

TkvUndoLogBracket::TkvUndoLogBracket(IkvUndoAwareObject* Owner, TkvUndoLogState* LogState, TActionCreator Creator,
                                     const String& KindKey, bool GenericSelection)
    : FOwner(Owner), FLogState(LogState), FCreator(Creator), FKindKey(KindKey), FGenericSelection(GenericSelection) {}

bool TkvUndoLogBracket::CanExtend(const String& Tag) const {
  Ref<IkvUndoStack> Stack = FOwner->UndoStack();
  if (!Stack) return false;
  TkvUndoSequenceInfo Info;
  if (!Stack->GetUndoSeqInfo(Info) || !Info.CanExtend) return false;
  if (Info.BeginSeqObjectID == FOwner->UndoObjectID() && Info.Tag == Tag) return true;
  // The sequence may come from another object here. With FGenericSelection set, a selection change
  // of object B joins the selection sequence begun by object A; with it clear, B begins a sequence
  // of its own.
  return FGenericSelection && Tag == GenericSelectionUndoTag && Info.Tag == GenericSelectionUndoTag;
}

bool TkvUndoLogBracket::Begin(bool Destroying, bool Extend, const String& Tag, const String& Caption) {
  // The section counts from here on, also when the stack raises below: the caller's End
  // (in its finally part) then closes a section that opened nothing.
  FFrames.push_back({fkNone, nullptr});
  if (Destroying || !FLogState->CanLogAction()) return false;
  Ref<IkvUndoStack> Stack = FOwner->UndoStack();
  if (Extend && CanExtend(Tag)) {
    Stack->ExtendLastEventSequence();
    // The frame is upgraded only after the stack call has returned. Until then it stays fkNone,
    // for which End makes no call on the stack.
    FFrames.back() = {fkExtended, Stack};
  } else {
    Stack->BeginEventSequence(FOwner->UndoObjectID(), Caption, Tag);
    FFrames.back() = {fkBegun, Stack};
  }
  return true;
}

void TkvUndoLogBracket::End() {
  // A mismatched call raises before any frame is popped, so the nesting stays as it was. Inc
  // followed by End raises, just as Begin followed by Dec does.
  if (FFrames.empty() || FFrames.back().Kind == fkExternal) RaiseUnbalanced();
  TFrame Frame = std::move(FFrames.back());
  // The frame leaves the list before the sequence is closed, so the depth is already right if
  // EndEventSequence raises. The moved-out copy keeps the stack referenced for that call.
  FFrames.pop_back();
  if (Frame.Kind != fkNone) Frame.Stack->EndEventSequence();
}

void TkvUndoLogBracket::Inc() { FFrames.push_back({fkExternal, nullptr}); }

void TkvUndoLogBracket::Dec() {
  if (FFrames.empty() || FFrames.back().Kind != fkExternal) RaiseUnbalanced();
  FFrames.pop_back();
}

Ref<IkvUndoActionPropSet> TkvUndoLogBracket::NewAction(bool Destroying, const String& Kind, const String& Caption) {
  if (Destroying) return nullptr;
  // The innermost section that opened something decides (one that could not open, such as a
  // section begun while logging was disabled, logs into the sequence around it).
  auto It = FFrames.rbegin();
  while (It != FFrames.rend() && It->Kind == fkNone) ++It;
  if (It == FFrames.rend()) return nullptr;
  const TFrame& Frame = *It;
  Ref<IkvUndoStack> Stack;
  switch (Frame.Kind) {
    case fkNone: return nullptr;
    case fkExternal:
      // Logs into a sequence that another object opened on the shared stack.
      if (!FLogState->CanLogAction()) return nullptr;
      Stack = FOwner->UndoStack();
      break;
    case fkBegun:
    case fkExtended:
      // Logging can be switched off after the section was opened, so the state is asked again for
      // each action. CanAdd is put to the stack kept in the frame, because the sequence was opened
      // there and the owner may have changed stacks since.
      if (FLogState->ProcessingUndoAction() || FLogState->DisabledExplicitly() || !Frame.Stack->CanAdd())
        return nullptr;
      Stack = Frame.Stack;
      break;
  }
  Ref<IkvUndoActionPropSet> Action = FCreator(FOwner->UndoObjectID(), Caption);
  Stack->Push(Action);
  Action->PropSet()->SetPropertyValue(FKindKey, dtStr, Variant(Kind));
  return Action;
}
