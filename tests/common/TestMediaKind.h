// Test support: a content kind of the model's own (resource and run-time data) whose data
// records what reaches it — playback, volume, preparation, its freeing and on which thread —
// so that tests of painters, sharing and release watch the real paths without a media player.
// The resource takes any resource type, so it stands for video, feed, web or image content.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LM.Presentations.h"

namespace lmrtest {

// What the data of one resource (and every copy it made) saw. Shared by the resource and its
// data, so it outlives data freed on the collector thread.
struct TTestMediaLog {
  std::mutex Lock;
  std::vector<std::string> Calls;
  std::atomic<int32_t> Created{0};
  std::atomic<int32_t> Destroyed{0};
  std::thread::id DestroyedOn;
  // With HoldPrepare set, Prepare reports PrepareEntered and waits until ReleasePrepare.
  bool HoldPrepare = false;
  // With NotReadyAfterPrepare set, a prepared data reports not ready (as media still opening
  // does) until the test calls SetReady (true) on it.
  std::atomic<bool> NotReadyAfterPrepare{false};
  std::atomic<bool> PrepareEntered{false};
  // Prepares waiting at the latch now (one that was let go leaves it soon after).
  std::atomic<int32_t> PrepareWaiting{0};
  std::condition_variable PrepareGate;
  bool PrepareReleased = false;
  // When set, called first by every Prepare, on the thread that prepares.
  std::function<void()> OnPrepare;
  // When set, called by every Prepare after the latch with the resource it was given.
  std::function<void(TkvShowResource* Resource)> OnPrepareResumed;
  // Resources of this log freed.
  std::atomic<int32_t> ResourcesDestroyed{0};
  // When set, called by SelectedChanged after it logged.
  std::function<void(bool Selected)> OnSelectedChanged;

  void Add(std::string Call) {
    std::lock_guard<std::mutex> L(Lock);
    Calls.push_back(std::move(Call));
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> L(Lock);
    std::vector<std::string> Out;
    Out.swap(Calls);
    return Out;
  }
  void ReleasePrepare() {
    std::lock_guard<std::mutex> L(Lock);
    PrepareReleased = true;
    PrepareGate.notify_all();
  }
  std::thread::id DestroyedThread() {
    std::lock_guard<std::mutex> L(Lock);
    return DestroyedOn;
  }
};

class TTestMediaData : public TkvShowResourceData {
 public:
  TTestMediaData(const Ref<IkvShowResourceDataList>& Owner, std::shared_ptr<TTestMediaLog> Log)
      : TkvShowResourceData(Owner), FLog(std::move(Log)) {
    FLog->Created.fetch_add(1);
  }
  ~TTestMediaData() override {
    {
      std::lock_guard<std::mutex> L(FLog->Lock);
      FLog->DestroyedOn = std::this_thread::get_id();
    }
    FLog->Destroyed.fetch_add(1);
  }

  void Play(uint8_t Flags) override { FLog->Add("Play " + std::to_string(Flags)); }
  void Pause(uint8_t Flags) override { FLog->Add("Pause " + std::to_string(Flags)); }
  void Stop() override { FLog->Add("Stop"); }
  void VolumeChanged() override { FLog->Add("VolumeChanged"); }
  void SelectedChanged(bool Selected) override {
    FLog->Add(Selected ? "Selected" : "Unselected");
    if (FLog->OnSelectedChanged) FLog->OnSelectedChanged(Selected);
  }
  void FocusChanged(bool Focused) override { FLog->Add(Focused ? "Focused" : "Unfocused"); }
  void KillFocus() override { FLog->Add("KillFocus"); }
  void HiddenChanged() override { FLog->Add("HiddenChanged"); }
  void StopMediaPreview() override { FLog->Add("StopMediaPreview"); }
  int64_t Progress() override { return FProgress; }
  void SetProgress(int64_t Value) override {
    FProgress = Value;
    FLog->Add("SetProgress " + std::to_string(Value));
  }
  bool SeekStart(bool Rewinding) override {
    FLog->Add(Rewinding ? "SeekStart rewinding" : "SeekStart");
    return true;
  }
  void PlayNext() override { FLog->Add("PlayNext"); }
  bool KeyDown(uint16_t& Key, TShiftState Shift) override {
    (void)Shift;
    FLog->Add("KeyDown " + std::to_string(Key));
    return true;
  }
  // Pointer, drag, menu and caret calls log their point in content pixels to one decimal and
  // answer what the test set below.
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override {
    (void)Shift;
    FLog->Add("MouseDown " + std::to_string(int(Button)) + " " + At(Point));
    Cursor = FCursor;
    return FHandled;
  }
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) override {
    (void)Shift;
    FLog->Add("MouseMove " + At(Point));
    Cursor = FCursor;
    return FHandled;
  }
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override {
    (void)Shift;
    FLog->Add("MouseUp " + std::to_string(int(Button)) + " " + At(Point));
    Cursor = FCursor;
    return FHandled;
  }
  int32_t HitTest(TPointF Point) override {
    FLog->Add("HitTest " + At(Point));
    return FHitCode;
  }
  void DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) override {
    (void)DataObject;
    FLog->Add("DragOver " + At(Point));
    Effect = FEffect;
  }
  bool DragDrop(IkvDataObject* DataObject, TPointF Point) override {
    (void)DataObject;
    FLog->Add("DragDrop " + At(Point));
    return FHandled;
  }
  void DragLeave() override { FLog->Add("DragLeave"); }
  // A handled menu moves the point to MenuAt (content pixels).
  bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) override {
    (void)PopupMenu;
    FLog->Add("ContextPopup " + At(Point));
    if (FHandled) Point = FMenuAt;
    return FHandled;
  }
  bool GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims) override {
    FLog->Add(DragCaret ? "GetCaretDims drag" : "GetCaretDims");
    if (FHandled) CaretDims = FCaret;
    return FHandled;
  }
  void SetAnswers(bool Handled, TCursor Cursor, int32_t HitCode, uint32_t Effect, TPointF MenuAt,
                  TkvVectorRectF Caret) {
    FHandled = Handled;
    FCursor = Cursor;
    FHitCode = HitCode;
    FEffect = Effect;
    FMenuAt = MenuAt;
    FCaret = Caret;
  }
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override {
    if (FLog->OnPrepare) FLog->OnPrepare();
    if (FLog->HoldPrepare) {
      std::unique_lock<std::mutex> L(FLog->Lock);
      FLog->PrepareWaiting.fetch_add(1);
      FLog->PrepareEntered.store(true);
      FLog->PrepareGate.wait(L, [this] { return FLog->PrepareReleased; });
      FLog->PrepareWaiting.fetch_sub(1);
    }
    if (FLog->OnPrepareResumed) FLog->OnPrepareResumed(Resource);
    TkvShowResourceData::Prepare(Flag, Element, Resource);
    if (FLog->NotReadyAfterPrepare.load()) SetReady(false);
    return true;
  }
  // While running, the data answers another hash and key (as a playing video mixes its
  // position in).
  void SetHot(uint32_t Hash, uint64_t Key) {
    FHot = true;
    FHotHash = Hash;
    FHotKey = Key;
  }
  uint32_t HotDataHash() override { return FHot ? FHotHash : DataHash(); }
  uint64_t HotDataKey() override { return FHot ? FHotKey : DataKey(); }

 private:
  static std::string At(TPointF Point) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.1f,%.1f", double(Point.X), double(Point.Y));
    return Text;
  }

  std::shared_ptr<TTestMediaLog> FLog;
  int64_t FProgress = 0;
  bool FHandled = true;
  TCursor FCursor = 0;
  int32_t FHitCode = 0;
  uint32_t FEffect = 0;
  TPointF FMenuAt{};
  TkvVectorRectF FCaret{};
  bool FHot = false;
  uint32_t FHotHash = 0;
  uint64_t FHotKey = 0;
};

// Content is a text hashed as resources hash texts. With a forced hash every such resource
// answers that painter data hash whatever its content (a collision of the 32-bit hash).
class TTestMediaResource : public TkvShowResource {
 public:
  TTestMediaResource(TkvShowResourceType Type, String Content, std::shared_ptr<TTestMediaLog> Log = nullptr)
      : FContent(std::move(Content)), FLog(Log ? std::move(Log) : std::make_shared<TTestMediaLog>()) {
    SetResourceType(Type);
  }
  ~TTestMediaResource() override { FLog->ResourcesDestroyed.fetch_add(1); }

  const std::shared_ptr<TTestMediaLog>& Log() const { return FLog; }
  String Content() const { return FContent; }
  void SetContent(const String& Value) {
    FContent = Value;
    InvalidateDataHash();
  }
  void ForceHash(uint32_t Value) {
    FForced = true;
    FForcedHash = Value;
  }

  void UpdateDataHash(uint32_t& Hash) override { FNVHashUpdateResourceString(FContent, Hash); }
  uint32_t PainterDataHash(TkvElementPainter* Painter) override {
    return FForced ? FForcedHash : TkvShowResource::PainterDataHash(Painter);
  }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    TkvShowControllerBase* Controller = ShowController();
    if (Controller == nullptr) return nullptr;
    auto* Data = new TTestMediaData(Controller->ResourceDataList(), FLog);
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    return Data;
  }

 private:
  String FContent;
  std::shared_ptr<TTestMediaLog> FLog;
  bool FForced = false;
  uint32_t FForcedHash = 0;
};

}  // namespace lmrtest
