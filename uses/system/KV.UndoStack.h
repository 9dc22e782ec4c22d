// TkvUndoStack: the undo and redo history shared by an editor's objects, reached through
// IkvUndoStack. Event sequences open with a header entry (TkvDummyAction) and carry revision
// ids that serve as bookmarks of a saved state; the history trims itself to a bounded size.
#pragma once

#include "KV.UndoIntf.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The header entry that opens every sequence. Its UndoObjectID is the bookmark id of the stack
// that made it, which is how headers are told from actions.
class TkvDummyAction : public TInterfacedObject, public IkvUndoAction {
 public:
  TkvDummyAction(const TGUID& AFakeID, const TGUID& ASeqObjectID, const String& ACaption, const String& ATag,
                 int64_t ARevID)
      : FRevID(ARevID), FFakeID(AFakeID), FSeqObjectID(ASeqObjectID), FCaption(ACaption), FTag(ATag) {}

  TGUID UndoObjectID() override { return FFakeID; }
  String Caption() override { return FCaption; }
  const String& Tag() const { return FTag; }
  const TGUID& SeqObjectID() const { return FSeqObjectID; }
  int64_t RevID() const { return FRevID; }
  void SetRevID(int64_t Value) { FRevID = Value; }

 private:
  int64_t FRevID;
  TGUID FFakeID;
  TGUID FSeqObjectID;
  String FCaption;
  String FTag;
};

// Used on the main thread only; lives as long as references to it exist.
class TkvUndoStack : public TInterfacedObject, public IkvUndoStack {
 public:
  explicit TkvUndoStack(IkvUndoAwareObject* AOwner);
  ~TkvUndoStack() override;

  IkvUndoAwareObject* Owner() override { return FOwner; }
  void SetOwner(IkvUndoAwareObject* Value) override { FOwner = Value; }
  TNotifyEvent OnChange() override { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) override { FOnChange = std::move(Value); }
  bool CanUndo() override;
  bool CanRedo() override;
  int32_t ActionCount() override { return Count(); }
  TNotifyEvent OnBeforeProcessSequence() override { return FOnBeforeProcessSequence; }
  void SetOnBeforeProcessSequence(TNotifyEvent Value) override { FOnBeforeProcessSequence = std::move(Value); }
  TNotifyEvent OnAfterProcessSequence() override { return FOnAfterProcessSequence; }
  void SetOnAfterProcessSequence(TNotifyEvent Value) override { FOnAfterProcessSequence = std::move(Value); }
  bool CanAdd() override;
  bool ProcessingActions() override { return FDoing; }
  String UndoCaption() override;
  String RedoCaption() override;
  void BeginEventSequence(const TGUID& ObjectID, const String& SequenceCaption, const String& Tag) override;
  void ExtendLastEventSequence() override;
  void DeleteLastAction() override;
  void Push(const Ref<IkvUndoAction>& UndoAction) override;
  void EndEventSequence() override;
  bool Undo() override;
  bool Redo() override;
  void Clear() override;
  void ClearRedo() override;
  void ForceRemoveUndoActionFromSeq(const Ref<IkvUndoAction>& UndoAction) override;
  void SetForceNewSequenceNext() override { FLastPushTime = 0; }
  void BeginBlockNewActions() override { ++FBlock; }
  void EndBlockNewActions() override;
  bool GetUndoSeqInfo(TkvUndoSequenceInfo& UndoSeqInfo) override;
  std::vector<TkvUndoSequenceInfo> GetAllUndoSeqInfosFromBookmarkDown() override;
  int64_t GetCurrentBookmarkRevID() override;
  void UndoToBookmarkID(int64_t BookmarkRevID) override;
  void NotifyOnCurrentSequenceComplete(const TkvUndoSequenceCompleteNotifyProc& NotifyProc) override;
  int32_t GetStateHash() override;

 private:
  int32_t Count() const { return static_cast<int32_t>(FActionList.size()); }
  const Ref<IkvUndoAction>& Entry(int32_t Index) const { return FActionList[static_cast<size_t>(Index)]; }
  bool IsHeader(const Ref<IkvUndoAction>& Entry);
  // The index of the nearest header at or below Index; -1 when there is none.
  int32_t HeaderIndexAtOrBelow(int32_t Index);
  TkvDummyAction* CurrentHeader();
  void CheckNotProcessing() const;
  void CheckNotBuilding() const;
  void DoChange();
  void DeleteRange(int32_t Low, int32_t High);
  void TrimHistory();
  bool NextSeqForcedNew() const;
  // Calls and drops the completion procedures, fires OnAfterProcessSequence and ends processing.
  void CompleteSequence(TkvUndoSequenceType SequenceType);

  IkvUndoAwareObject* FOwner;
  int32_t FPushingEvents = 0;
  TGUID FBookmarkID;
  std::vector<Ref<IkvUndoAction>> FActionList;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnBeforeProcessSequence;
  TNotifyEvent FOnAfterProcessSequence;
  bool FDoing = false;
  int32_t FBlock = 0;
  std::unique_ptr<std::vector<TkvUndoSequenceCompleteNotifyProc>> FCurrentSequenceCompleteNotifyList;
  uint32_t FLastPushTime = 0;
  int32_t FListPos = -1;
};

// A new, empty stack owned (in the undo sense) by AOwner, which may be null.
Ref<IkvUndoStack> CreateUndoStack(IkvUndoAwareObject* AOwner);

// Bob Jenkins' lookup3 hash (hashlittle) of Length bytes at Key, seeded with InitVal.
uint32_t HashLittle(const void* Key, size_t Length, uint32_t InitVal) noexcept;
