// Test support: a small real list of running message alerts on the model's abstract bases. It
// keeps the list's rules: the current message moves on only when it is finished (its marks
// cleared as it goes), finished messages are removed first when the list removes them itself,
// a nested call answers the current message unchanged, and a reset moves to the priority
// message, else the next, when the current one allows it. Every member takes the list's lock.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "LM.MessageAlertsBase.h"
#include "LM.TokenData.h"

namespace lmrtest {

class TTestMessageAlertItem : public TInterfacedObject, public IkvMessageAlertItemBase {
 public:
  explicit TTestMessageAlertItem(String ARTF, TkvMessageAlertDisplayType ADisplayType = dtStatic,
                                 int32_t ATextAlignment = 0)
      : FInstanceID(TGUID::NewGuid()),
        FRTF(std::move(ARTF)),
        FDisplayType(ADisplayType),
        FTextAlignment(ATextAlignment) {}

  TGUID InstanceID() override {
    std::lock_guard<std::mutex> L(FLock);
    return FInstanceID;
  }
  String RTF() override {
    std::lock_guard<std::mutex> L(FLock);
    return FRTF;
  }
  TkvMessageAlertDisplayType DisplayType() override { return FDisplayType; }
  int32_t TextAlignment() override { return FTextAlignment; }
  TkvTokenData* TokenData() override { return &FTokens; }
  void SetScrolling(bool Value) override {
    std::lock_guard<std::mutex> L(FLock);
    FScrolling = Value;
  }
  void FinishedScrolling() override {
    std::lock_guard<std::mutex> L(FLock);
    ++FFinishedCount;
    FFinished = true;
  }

  // The test's side.
  void SetRTF(const String& Value) {
    std::lock_guard<std::mutex> L(FLock);
    FRTF = Value;
  }
  // A new showing of the message.
  void Renew() {
    std::lock_guard<std::mutex> L(FLock);
    FInstanceID = TGUID::NewGuid();
  }
  bool Scrolling() {
    std::lock_guard<std::mutex> L(FLock);
    return FScrolling;
  }
  bool Finished() {
    std::lock_guard<std::mutex> L(FLock);
    return FFinished;
  }
  int32_t FinishedCount() {
    std::lock_guard<std::mutex> L(FLock);
    return FFinishedCount;
  }
  // The list clears the marks when it moves on from the message.
  void ClearMarks() {
    std::lock_guard<std::mutex> L(FLock);
    FScrolling = FFinished = false;
  }
  // Whether the list may move on from it by a reset.
  bool AllowsReset = true;

 private:
  std::mutex FLock;
  TGUID FInstanceID;
  String FRTF;
  TkvMessageAlertDisplayType FDisplayType;
  int32_t FTextAlignment;
  TkvTokenData FTokens;
  bool FScrolling = false;
  bool FFinished = false;
  int32_t FFinishedCount = 0;
};

class TTestMessageAlerts : public TkvMessageAlertsBase {
 public:
  using TItem = TTestMessageAlertItem;

  Ref<IkvMessageAlertItemBase> GetNextMessage() override {
    std::lock_guard<std::recursive_mutex> L(FLock);
    ++FGetNextCalls;
    if (FInGetNext) return FCurrent;
    FInGetNext = true;
    if (FAutoRemove)
      FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                                  [this](const Ref<TItem>& I) { return I->Finished() && I != FCurrent; }),
                   FItems.end());
    if (!FCurrent || FCurrent->Finished()) {
      Ref<TItem> Next;
      if (FCurrent) {
        FCurrent->ClearMarks();
        if (FAutoRemove) {
          // The message after it takes its place.
          auto It = std::find(FItems.begin(), FItems.end(), FCurrent);
          const size_t Index = size_t(It - FItems.begin());
          if (It != FItems.end()) FItems.erase(It);
          if (!FItems.empty()) Next = FItems[Index < FItems.size() ? Index : 0];
        } else {
          Next = NextAfter(FCurrent);
        }
      } else {
        Next = NextAfter(nullptr);
      }
      FCurrent = Next;
      if (OnGetNext) OnGetNext();
    }
    FInGetNext = false;
    return FCurrent;
  }

  void ResetCurrent() override {
    std::lock_guard<std::recursive_mutex> L(FLock);
    ++FResets;
    if (FCurrent && !FCurrent->AllowsReset) return;
    FCurrent = FPriority ? FPriority : NextAfter(FCurrent);
    FPriority = nullptr;
  }

  bool Showing() override {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return FVisible && !FItems.empty();
  }

  // The test's side.
  Ref<TItem> Add(const String& RTF, TkvMessageAlertDisplayType DisplayType = dtStatic, int32_t TextAlignment = 0) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    auto Item = MakeRef<TItem>(RTF, DisplayType, TextAlignment);
    FItems.push_back(Item);
    return Item;
  }
  void Remove(const Ref<TItem>& Item) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
    if (FCurrent == Item) FCurrent = nullptr;
    if (FPriority == Item) FPriority = nullptr;
  }
  void SetVisible(bool Value) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FVisible = Value;
  }
  void SetPriority(const Ref<TItem>& Item) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FPriority = Item;
  }
  void SetAutoRemove(bool Value) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FAutoRemove = Value;
  }
  Ref<TItem> Current() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return FCurrent;
  }
  int32_t Resets() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return FResets;
  }
  int32_t GetNextCalls() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return FGetNextCalls;
  }
  // Run when a new message becomes current, under the lock (a nested GetNextMessage answers the
  // current one).
  std::function<void()> OnGetNext;

 private:
  // The message after Item in the list, the first one for none or one no longer listed.
  Ref<TItem> NextAfter(const Ref<TItem>& Item) const {
    if (FItems.empty()) return nullptr;
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end() || ++It == FItems.end()) return FItems.front();
    return *It;
  }

  std::recursive_mutex FLock;
  std::vector<Ref<TItem>> FItems;
  Ref<TItem> FCurrent;
  Ref<TItem> FPriority;
  bool FVisible = true;
  bool FAutoRemove = false;
  bool FInGetNext = false;
  int32_t FResets = 0;
  int32_t FGetNextCalls = 0;
};

}  // namespace lmrtest
