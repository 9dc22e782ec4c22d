#include "KV.UndoStack.h"

#include "KV.HighResTickCount.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <exception>
#include <utility>

namespace {

constexpr int32_t MaxActions = 100000;
constexpr int32_t MaxSequences = 100;
// Push refuses once the last index is one below the largest signed 32-bit value.
constexpr int32_t MaxListPos = 2147483646;
// A sequence whose last push is this old is no longer offered for extension.
constexpr uint32_t ExtendWindowMs = 5000;

// The process-wide revision counter: starts at 1, so the first id issued is 2, and ids are
// unique across all stacks.
std::atomic<int64_t> GRevisionCounter{1};

int64_t NewRevID() { return GRevisionCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TickCount() { return HighResTickCount(); }

[[noreturn]] void Raise(const char16_t* Msg) { throw Exception(Msg); }

constexpr uint32_t Rot(uint32_t X, int K) { return (X << K) | (X >> (32 - K)); }

void Mix(uint32_t& A, uint32_t& B, uint32_t& C) {
  A -= C;
  A ^= Rot(C, 4);
  C += B;
  B -= A;
  B ^= Rot(A, 6);
  A += C;
  C -= B;
  C ^= Rot(B, 8);
  B += A;
  A -= C;
  A ^= Rot(C, 16);
  C += B;
  B -= A;
  B ^= Rot(A, 19);
  A += C;
  C -= B;
  C ^= Rot(B, 4);
  B += A;
}

void Final(uint32_t& A, uint32_t& B, uint32_t& C) {
  C ^= B;
  C -= Rot(B, 14);
  A ^= C;
  A -= Rot(C, 11);
  B ^= A;
  B -= Rot(A, 25);
  C ^= B;
  C -= Rot(B, 16);
  A ^= C;
  A -= Rot(C, 4);
  B ^= A;
  B -= Rot(A, 14);
  C ^= B;
  C -= Rot(B, 24);
}

// Little-endian word of up to four bytes.
uint32_t LoadWord(const uint8_t* K, size_t N) {
  uint32_t W = 0;
  for (size_t I = 0; I < N; ++I) W |= static_cast<uint32_t>(K[I]) << (8 * I);
  return W;
}

template <typename T>
uint32_t HashValue(const T& Value, uint32_t InitVal) {
  uint8_t Bytes[sizeof(T)];
  std::memcpy(Bytes, &Value, sizeof(T));
  return HashLittle(Bytes, sizeof(T), InitVal);
}

uint64_t Identity(const void* P) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(P)); }

}  // namespace

uint32_t HashLittle(const void* Key, size_t Length, uint32_t InitVal) noexcept {
  const uint8_t* K = static_cast<const uint8_t*>(Key);
  uint32_t A = 0xdeadbeefu + static_cast<uint32_t>(Length) + InitVal;
  uint32_t B = A;
  uint32_t C = A;
  while (Length > 12) {
    A += LoadWord(K, 4);
    B += LoadWord(K + 4, 4);
    C += LoadWord(K + 8, 4);
    Mix(A, B, C);
    Length -= 12;
    K += 12;
  }
  if (Length == 0) return C;
  // The last 1 to 12 bytes, zero-padded.
  A += LoadWord(K, Length < 4 ? Length : 4);
  if (Length > 4) B += LoadWord(K + 4, Length < 8 ? Length - 4 : 4);
  if (Length > 8) C += LoadWord(K + 8, Length - 8);
  Final(A, B, C);
  return C;
}

Ref<IkvUndoStack> CreateUndoStack(IkvUndoAwareObject* AOwner) { return Ref<IkvUndoStack>(new TkvUndoStack(AOwner)); }

// ---------------------------------------------------------------------------
// TkvUndoStack
// ---------------------------------------------------------------------------

TkvUndoStack::TkvUndoStack(IkvUndoAwareObject* AOwner) : FOwner(AOwner), FBookmarkID(TGUID::NewGuid()) {}

TkvUndoStack::~TkvUndoStack() {
  if (!FActionList.empty()) DeleteRange(0, Count() - 1);
}

bool TkvUndoStack::IsHeader(const Ref<IkvUndoAction>& E) { return E->UndoObjectID() == FBookmarkID; }

int32_t TkvUndoStack::HeaderIndexAtOrBelow(int32_t Index) {
  for (int32_t I = Index; I >= 0; --I)
    if (IsHeader(Entry(I))) return I;
  return -1;
}

TkvDummyAction* TkvUndoStack::CurrentHeader() {
  int32_t I = HeaderIndexAtOrBelow(FListPos);
  return I < 0 ? nullptr : dynamic_cast<TkvDummyAction*>(Entry(I).get());
}

void TkvUndoStack::CheckNotProcessing() const {
  if (FDoing) Raise(u"Invalid operation: Undo/Redo/Clear operation in progress");
}

void TkvUndoStack::CheckNotBuilding() const {
  if (FPushingEvents > 0) Raise(u"Invalid operation: Sequence is being added");
}

void TkvUndoStack::DoChange() {
  if (FOnChange) FOnChange(this);
}

bool TkvUndoStack::CanUndo() { return FOwner && FListPos >= 0; }

bool TkvUndoStack::CanRedo() { return FOwner && FListPos < Count() - 1; }

bool TkvUndoStack::CanAdd() { return !FDoing && FBlock <= 0; }

String TkvUndoStack::UndoCaption() {
  int32_t I = HeaderIndexAtOrBelow(FListPos);
  return I < 0 ? String(u"Can't Undo") : Entry(I)->Caption();
}

String TkvUndoStack::RedoCaption() {
  if (!CanRedo()) return u"Can't Redo";
  if (FListPos + 1 >= Count()) Raise(u"Invalid undo stack");
  return Entry(FListPos + 1)->Caption();
}

void TkvUndoStack::DeleteRange(int32_t Low, int32_t High) {
  bool WasDoing = FDoing;
  FDoing = true;
  // The entries are taken out first and released only when the list is consistent again, so
  // that nothing their destruction triggers sees a half-deleted history.
  std::vector<Ref<IkvUndoAction>> Taken;
  Taken.reserve(static_cast<size_t>(High - Low + 1));
  for (int32_t I = High; I >= Low; --I) {
    Taken.push_back(std::move(FActionList[static_cast<size_t>(I)]));
    FActionList.erase(FActionList.begin() + I);
    if (I <= FListPos) --FListPos;
  }
  for (Ref<IkvUndoAction>& E : Taken) E = nullptr;
  FDoing = WasDoing;
}

void TkvUndoStack::BeginEventSequence(const TGUID& ObjectID, const String& SequenceCaption, const String& Tag) {
  CheckNotProcessing();
  if (FPushingEvents++ != 0) return;
  try {
    ClearRedo();
    Push(Ref<IkvUndoAction>(new TkvDummyAction(FBookmarkID, ObjectID, SequenceCaption, Tag, NewRevID())));
  } catch (...) {
    --FPushingEvents;
    throw;
  }
}

void TkvUndoStack::ExtendLastEventSequence() {
  if (CanRedo()) Raise(u"Can't extend event sequence with Redo");
  if (!CanUndo()) Raise(u"Can't extend non-existing sequence");
  CheckNotProcessing();
  ++FPushingEvents;
}

void TkvUndoStack::DeleteLastAction() {
  CheckNotProcessing();
  if (FListPos < 0 || FListPos != Count() - 1) Raise(u"Invalid operation");
  Ref<IkvUndoAction> Taken = std::move(FActionList.back());
  FActionList.pop_back();
  --FListPos;
}

void TkvUndoStack::Push(const Ref<IkvUndoAction>& UndoAction) {
  assert(UndoAction && "Push of a nil undo action");
  CheckNotProcessing();
  if (FPushingEvents <= 0) Raise(u"Not inside an event sequence");
  if (FListPos == MaxListPos) Raise(u"Too many undo actions");
  FActionList.push_back(UndoAction);
  ++FListPos;
  FLastPushTime = TickCount();
}

void TkvUndoStack::EndEventSequence() {
  if (--FPushingEvents < 0) {
    FPushingEvents = 0;
    Raise(u"unbalanced Begin/EndEventSequence");
  }
  if (FPushingEvents > 0) return;
  // A new revision id also for an extended sequence, so that a bookmark taken before it no
  // longer matches.
  if (TkvDummyAction* Header = CurrentHeader()) Header->SetRevID(NewRevID());
  if (FListPos >= 0 && IsHeader(FActionList.back())) DeleteLastAction();
  TrimHistory();
  DoChange();
}

void TkvUndoStack::TrimHistory() {
  if (FListPos < 0 || Count() < 100) return;
  int32_t I = FListPos;
  int32_t Sequences = 1;
  int32_t Actions = 0;
  while (I >= 0 && Sequences < MaxSequences && Actions < MaxActions) {
    if (IsHeader(Entry(I)))
      ++Sequences;
    else
      ++Actions;
    --I;
  }
  if (I < 0) return;
  while (I > 0 && !IsHeader(Entry(I))) --I;
  if (I == 0 || !IsHeader(Entry(I))) return;
  DeleteRange(0, I - 1);
}

void TkvUndoStack::ForceRemoveUndoActionFromSeq(const Ref<IkvUndoAction>& UndoAction) {
  if (FPushingEvents <= 0) Raise(u"You can only remove an undo action while building a sequence");
  int32_t I = FListPos;
  while (I >= 0 && !IsHeader(Entry(I)) && Entry(I).get() != UndoAction.get()) --I;
  if (I < 0 || IsHeader(Entry(I))) Raise(u"Undo action not found in current sequence");
  Ref<IkvUndoAction> Taken = std::move(FActionList[static_cast<size_t>(I)]);
  FActionList.erase(FActionList.begin() + I);
  --FListPos;
}

void TkvUndoStack::Clear() {
  CheckNotBuilding();
  CheckNotProcessing();
  if (FActionList.empty()) return;
  DeleteRange(0, Count() - 1);
  DoChange();
}

void TkvUndoStack::ClearRedo() {
  CheckNotProcessing();
  if (FListPos >= Count() - 1) return;
  DeleteRange(FListPos + 1, Count() - 1);
  DoChange();
}

void TkvUndoStack::EndBlockNewActions() {
  if (--FBlock < 0) {
    FBlock = 0;
    Raise(u"Unbalanced Begin/EndBlockNewActions");
  }
}

void TkvUndoStack::CompleteSequence(TkvUndoSequenceType SequenceType) {
  // Processing ends (FDoing false) also when a completion procedure or the event raises.
  struct TEndProcessing {
    bool& Doing;
    ~TEndProcessing() { Doing = false; }
  } EndProcessing{FDoing};
  std::unique_ptr<std::vector<TkvUndoSequenceCompleteNotifyProc>> List = std::move(FCurrentSequenceCompleteNotifyList);
  if (List) {
    Ref<IkvUndoStack> Self(this);
    for (const TkvUndoSequenceCompleteNotifyProc& Proc : *List) Proc(Self, SequenceType);
  }
  if (FOnAfterProcessSequence) FOnAfterProcessSequence(this);
}

bool TkvUndoStack::Undo() {
  CheckNotBuilding();
  FLastPushTime = 0;
  if (!CanUndo()) return false;
  if (!FOwner) Raise(u"Can't process Undo without Owner set");
  // Keeps the stack alive when an action or an event lets go of the last outside reference.
  Ref<IkvUndoStack> Self(this);
  FDoing = true;
  try {
    if (FOnBeforeProcessSequence) FOnBeforeProcessSequence(this);
    // Down from the last done entry to the sequence's header, inclusive.
    for (;;) {
      if (FListPos < 0) Raise(u"Invalid undo stack");
      Ref<IkvUndoAction> E = Entry(FListPos);
      --FListPos;
      if (IsHeader(E)) break;
      IkvUndoAwareObject* Obj = nullptr;
      if (!FOwner || !FOwner->FindUndoObject(E->UndoObjectID(), Obj) || !Obj)
        throw Exception(u"Failed to find undo object for " + E->Caption());
      if (!Obj->UndoAction(E)) Raise(u"An undo action could not be successfully processed.");
    }
  } catch (...) {
    std::exception_ptr Error = std::current_exception();
    // The history no longer matches the objects: it is dropped whole, even when completing
    // raises too. The first error is the one reported.
    try {
      CompleteSequence(uscUndo);
    } catch (...) {
      // Dropped: the first error is the one reported.
    }
    if (!FActionList.empty()) DeleteRange(0, Count() - 1);
    FListPos = -1;
    std::rethrow_exception(Error);
  }
  CompleteSequence(uscUndo);
  DoChange();
  return true;
}

bool TkvUndoStack::Redo() {
  CheckNotBuilding();
  if (!CanRedo()) return false;
  if (!FOwner) Raise(u"Can't process Redo without Owner set");
  Ref<IkvUndoStack> Self(this);
  FDoing = true;
  bool Result = true;
  try {
    if (FOnBeforeProcessSequence) FOnBeforeProcessSequence(this);
    ++FListPos;
    if (FListPos >= Count() || !IsHeader(Entry(FListPos))) Raise(u"Invalid undo stack");
    while (FListPos + 1 < Count() && !IsHeader(Entry(FListPos + 1))) {
      ++FListPos;
      Ref<IkvUndoAction> E = Entry(FListPos);
      IkvUndoAwareObject* Obj = nullptr;
      if (!FOwner || !FOwner->FindUndoObject(E->UndoObjectID(), Obj) || !Obj || !Obj->RedoAction(E)) {
        Result = false;
        break;
      }
    }
  } catch (...) {
    // A redo that raised leaves a half-redone sequence behind: dropped like a failed one.
    std::exception_ptr Error = std::current_exception();
    try {
      if (!FActionList.empty()) DeleteRange(0, Count() - 1);
      FListPos = -1;
      DoChange();
    } catch (...) {
      // Dropped: the first error is the one reported.
    }
    try {
      CompleteSequence(uscRedo);
    } catch (...) {
      // Dropped: the first error is the one reported.
    }
    std::rethrow_exception(Error);
  }
  if (!Result) {
    // The history is emptied as by Clear (which itself refuses while processing).
    try {
      if (!FActionList.empty()) DeleteRange(0, Count() - 1);
      FListPos = -1;
      DoChange();
    } catch (...) {
      CompleteSequence(uscRedo);
      throw;
    }
  }
  CompleteSequence(uscRedo);
  DoChange();
  return Result;
}

bool TkvUndoStack::NextSeqForcedNew() const {
  return FLastPushTime == 0 || static_cast<uint32_t>(TickCount() - FLastPushTime) >= ExtendWindowMs;
}

bool TkvUndoStack::GetUndoSeqInfo(TkvUndoSequenceInfo& UndoSeqInfo) {
  UndoSeqInfo = TkvUndoSequenceInfo{};
  TkvDummyAction* Header = CurrentHeader();
  if (!Header) return false;
  UndoSeqInfo.BeginSeqObjectID = Header->SeqObjectID();
  UndoSeqInfo.Tag = Header->Tag();
  UndoSeqInfo.LastInSequence = Entry(FListPos);
  UndoSeqInfo.NextSeqForcedNew = NextSeqForcedNew();
  UndoSeqInfo.CanExtend = !CanRedo() && !UndoSeqInfo.NextSeqForcedNew;
  UndoSeqInfo.RevID = Header->RevID();
  return true;
}

std::vector<TkvUndoSequenceInfo> TkvUndoStack::GetAllUndoSeqInfosFromBookmarkDown() {
  std::vector<TkvUndoSequenceInfo> Result;
  const bool ForcedNew = NextSeqForcedNew();
  const bool CanExtend = !CanRedo() && !ForcedNew;
  // The last entry of the sequence being walked: the entry at FListPos for the newest one, the
  // entry just below the newer header for the older ones.
  int32_t Last = FListPos;
  for (int32_t I = FListPos; I >= 0; --I) {
    if (!IsHeader(Entry(I))) continue;
    auto* Header = dynamic_cast<TkvDummyAction*>(Entry(I).get());
    TkvUndoSequenceInfo Info;
    if (Header) {
      Info.BeginSeqObjectID = Header->SeqObjectID();
      Info.Tag = Header->Tag();
      Info.RevID = Header->RevID();
    }
    Info.LastInSequence = Entry(Last);
    Info.CanExtend = CanExtend;
    Info.NextSeqForcedNew = ForcedNew;
    Result.push_back(std::move(Info));
    Last = I - 1;
  }
  return Result;
}

int64_t TkvUndoStack::GetCurrentBookmarkRevID() {
  CheckNotBuilding();
  CheckNotProcessing();
  TkvDummyAction* Header = CurrentHeader();
  if (!Header) return -1;
  FLastPushTime = 0;
  return Header->RevID();
}

void TkvUndoStack::UndoToBookmarkID(int64_t BookmarkRevID) {
  CheckNotBuilding();
  CheckNotProcessing();
  if (BookmarkRevID == 0 || FListPos < 0) return;
  if (BookmarkRevID == -1) {
    while (FListPos >= 0)
      if (!Undo()) break;
    return;
  }
  if (BookmarkRevID == GetCurrentBookmarkRevID()) return;
  bool Found = false;
  for (int32_t I = FListPos; I >= 0 && !Found; --I)
    if (IsHeader(Entry(I))) {
      auto* Header = dynamic_cast<TkvDummyAction*>(Entry(I).get());
      Found = Header && Header->RevID() == BookmarkRevID;
    }
  if (!Found) return;
  while (FListPos >= 0 && GetCurrentBookmarkRevID() != BookmarkRevID)
    if (!Undo()) break;
}

void TkvUndoStack::NotifyOnCurrentSequenceComplete(const TkvUndoSequenceCompleteNotifyProc& NotifyProc) {
  if (!FDoing) Raise(u"A sequence is not currently being processed.");
  if (!FCurrentSequenceCompleteNotifyList)
    FCurrentSequenceCompleteNotifyList = std::make_unique<std::vector<TkvUndoSequenceCompleteNotifyProc>>();
  for (const TkvUndoSequenceCompleteNotifyProc& P : *FCurrentSequenceCompleteNotifyList)
    if (P.SameMethod(NotifyProc)) return;
  FCurrentSequenceCompleteNotifyList->push_back(NotifyProc);
}

int32_t TkvUndoStack::GetStateHash() {
  uint32_t H = 0;
  H = HashValue(Identity(static_cast<const void*>(this)), H);
  H = HashValue(FListPos, H);
  H = HashValue(FLastPushTime, H);
  if (!FActionList.empty()) {
    H = HashValue(static_cast<int64_t>(Count()), H);
    H = HashValue(Identity(FActionList.back().get()), H);
    H = HashValue(Identity(FActionList.front().get()), H);
  }
  return static_cast<int32_t>(H);
}
