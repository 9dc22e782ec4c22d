// The interfaces of the undo core: undo actions, the undo-aware objects that perform them and
// the undo stack that keeps them, grouped into event sequences.
//
// Actions and stacks are reference-counted and live in Ref<>. Undo-aware objects are not: their
// reference count does nothing, their owner deletes them, and everyone else keeps a plain
// non-owning IkvUndoAwareObject*.
#pragma once

#include "System.Classes.h"
#include "System.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

class IkvUndoStack;

class IkvUndoAction : public virtual IInterface {
 public:
  // The id of the object that performs this action.
  virtual TGUID UndoObjectID() = 0;
  // The text shown for the action.
  virtual String Caption() = 0;
};

class IkvUndoAwareObject : public virtual IInterface {
 public:
  virtual TGUID UndoObjectID() = 0;
  // Null when the object is not attached to a stack.
  virtual Ref<IkvUndoStack> UndoStack() = 0;
  // Sets UndoAwareObject to the object (this one or one it contains) whose id is ID and answers
  // true; otherwise answers false and leaves UndoAwareObject alone.
  virtual bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) = 0;
  // Performs the undo (redo) of Action; true on success.
  virtual bool UndoAction(const Ref<IkvUndoAction>& Action) = 0;
  virtual bool RedoAction(const Ref<IkvUndoAction>& Action) = 0;
  // Attaches to AUndoStack (null detaches).
  virtual void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) = 0;
  // Takes ID as this object's id, then attaches.
  virtual void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) = 0;
};

enum TkvUndoSequenceType : uint8_t { uscUndo, uscRedo };

// A procedure called when the undo or redo being processed completes: a bound method, whose
// identity is its object and its member function, or a callable with an explicit object, whose
// identity is that object and the callable's type (one per lambda expression).
class TkvUndoSequenceCompleteNotifyProc {
 public:
  using TProc = std::function<void(const Ref<IkvUndoStack>& Sender, TkvUndoSequenceType SequenceType)>;

  TkvUndoSequenceCompleteNotifyProc() = default;

  template <typename C, typename O>
  requires std::is_base_of_v<C, O> TkvUndoSequenceCompleteNotifyProc(O* Obj, void (C::*Method)(const Ref<IkvUndoStack>&,
                                                                                               TkvUndoSequenceType))
      : FProc([Obj, Method](const Ref<IkvUndoStack>& S, TkvUndoSequenceType T) { (Obj->*Method)(S, T); }),
        FData(static_cast<const void*>(static_cast<C*>(Obj))),
        FCodeType(&typeid(Method)) {
    static_assert(sizeof(Method) <= sizeof(FCodeBytes), "member function pointer fits the key");
    std::memcpy(FCodeBytes.data(), &Method, sizeof(Method));
  }

  template <typename F>
  requires std::is_invocable_v < F&, const Ref<IkvUndoStack>
  &,
      TkvUndoSequenceType > TkvUndoSequenceCompleteNotifyProc(const void* Data, F Fn)
      : FProc(std::move(Fn)),
  FData(Data), FCodeType(&typeid(F)) {}

  void operator()(const Ref<IkvUndoStack>& Sender, TkvUndoSequenceType SequenceType) const {
    FProc(Sender, SequenceType);
  }
  explicit operator bool() const noexcept { return bool(FProc); }
  // The same object and the same code.
  bool SameMethod(const TkvUndoSequenceCompleteNotifyProc& Other) const noexcept {
    return FData == Other.FData && FCodeType && Other.FCodeType && *FCodeType == *Other.FCodeType &&
           FCodeBytes == Other.FCodeBytes;
  }

 private:
  TProc FProc;
  const void* FData = nullptr;
  const std::type_info* FCodeType = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> FCodeBytes{};
};

struct TkvUndoSequenceInfo {
  // The object id given when the sequence was begun.
  TGUID BeginSeqObjectID;
  // The tag given when the sequence was begun.
  String Tag;
  // The last entry of the sequence (its header when it holds no action).
  Ref<IkvUndoAction> LastInSequence;
  bool CanExtend = false;
  bool NextSeqForcedNew = false;
  int64_t RevID = 0;
};

// The undo and redo history: one flat list of entries, each event sequence a header followed
// by its actions. Used on the main thread only.
class IkvUndoStack : public virtual IInterface {
 public:
  // The object that finds, by id, the object performing an action; not kept alive by the
  // stack. Its owner sets it to null before the owner object goes.
  virtual IkvUndoAwareObject* Owner() = 0;
  virtual void SetOwner(IkvUndoAwareObject* Value) = 0;
  // Sender: the stack object.
  virtual TNotifyEvent OnChange() = 0;
  virtual void SetOnChange(TNotifyEvent Value) = 0;
  // An owner is set and something is done (redoable).
  virtual bool CanUndo() = 0;
  virtual bool CanRedo() = 0;
  // Entries, headers and undone entries included.
  virtual int32_t ActionCount() = 0;
  virtual TNotifyEvent OnBeforeProcessSequence() = 0;
  virtual void SetOnBeforeProcessSequence(TNotifyEvent Value) = 0;
  virtual TNotifyEvent OnAfterProcessSequence() = 0;
  virtual void SetOnAfterProcessSequence(TNotifyEvent Value) = 0;
  // No undo, redo or deletion of entries runs and new actions are not blocked. Objects ask this
  // before they create an action; Push itself does not check the block.
  virtual bool CanAdd() = 0;
  virtual bool ProcessingActions() = 0;
  // The caption of the current sequence; "Can't Undo" when there is none.
  virtual String UndoCaption() = 0;
  // The caption of the next sequence to redo; "Can't Redo" when there is none.
  virtual String RedoCaption() = 0;
  // Opens an event sequence (they nest; the arguments of inner begins are not used). The
  // outermost begin drops the redoable part.
  virtual void BeginEventSequence(const TGUID& ObjectID, const String& SequenceCaption, const String& Tag) = 0;
  // Opens the last sequence again, so that further pushes join it.
  virtual void ExtendLastEventSequence() = 0;
  virtual void DeleteLastAction() = 0;
  virtual void Push(const Ref<IkvUndoAction>& UndoAction) = 0;
  // The outermost end gives the sequence a new revision id, drops it when empty and trims the
  // history to the newest 100 sequences (and at most about 100000 actions).
  virtual void EndEventSequence() = 0;
  // Undoes the current sequence; false when there is nothing to undo. A failure raises after
  // the whole history is dropped.
  virtual bool Undo() = 0;
  // Redoes the next sequence; false when there is nothing to redo or it fails (the whole history
  // is then dropped).
  virtual bool Redo() = 0;
  virtual void Clear() = 0;
  virtual void ClearRedo() = 0;
  virtual void ForceRemoveUndoActionFromSeq(const Ref<IkvUndoAction>& UndoAction) = 0;
  // The next sequence will not be offered for extension.
  virtual void SetForceNewSequenceNext() = 0;
  virtual void BeginBlockNewActions() = 0;
  virtual void EndBlockNewActions() = 0;
  // The current sequence; false (and an empty record) when there is none.
  virtual bool GetUndoSeqInfo(TkvUndoSequenceInfo& UndoSeqInfo) = 0;
  // One record per done sequence, newest first.
  virtual std::vector<TkvUndoSequenceInfo> GetAllUndoSeqInfosFromBookmarkDown() = 0;
  // The revision id of the current sequence, -1 when nothing is done; the bookmarked sequence is
  // never extended afterwards.
  virtual int64_t GetCurrentBookmarkRevID() = 0;
  // Undoes until the current sequence has BookmarkRevID (-1: everything); nothing when no done
  // sequence has it.
  virtual void UndoToBookmarkID(int64_t BookmarkRevID) = 0;
  // Only while an undo or redo is processed: NotifyProc is called when it completes (once, even
  // when registered more than once).
  virtual void NotifyOnCurrentSequenceComplete(const TkvUndoSequenceCompleteNotifyProc& NotifyProc) = 0;
  // A fingerprint of the history's state that changes with every undo, redo, push and trim.
  virtual int32_t GetStateHash() = 0;
};
