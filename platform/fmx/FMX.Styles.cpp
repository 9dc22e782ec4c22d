#include "FMX.Styles.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "FMX.Ani.h"
#include "FMX.Controls.Presentation.h"
#include "FMX.Controls.h"
#include "FMX.Effects.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "LmrStreams_platform.h"
#include "System.IOUtils.h"

namespace {

const char16_t* const SPlatformStyleResource = u"platformstyle";
const char16_t* const SNoStyleInStream = u"The stream holds no style";

struct TStyleState {
  std::unique_ptr<TFmxObject> Platform;
  std::once_flag PlatformRead;
  std::unique_ptr<TFmxObject> Active;
  std::vector<TFmxObject*> Merged;  // the last merged first
};

// Kept for the life of the process: the styles' objects must not outlive the resource
// pool and the class registry they reach when freed, so they are never freed at exit.
TStyleState& State() {
  static TStyleState* S = new TStyleState;
  return *S;
}

// Once per process; a render thread may be the first to look up a style colour.
void EnsureInitialized() {
  static std::once_flag Done;
  std::call_once(Done, [] { RegisterFmxStylesClasses(); });
}

}  // namespace

// ===========================================================================
// TStyleStreaming
// ===========================================================================

std::unique_ptr<TFmxObject> TStyleStreaming::LoadFromText(const String& Text) {
  EnsureInitialized();
  std::unique_ptr<TComponent> Root(ReadComponentFromText(Text, nullptr));
  auto* Style = dynamic_cast<TFmxObject*>(Root.get());
  if (!Style) throw EReadError(SNoStyleInStream);
  Root.release();
  return std::unique_ptr<TFmxObject>(Style);
}

std::unique_ptr<TFmxObject> TStyleStreaming::LoadFromStream(TStream& Stream) {
  EnsureInitialized();
  std::unique_ptr<TComponent> Root(ReadComponentFromStream(Stream, nullptr));
  auto* Style = dynamic_cast<TFmxObject*>(Root.get());
  if (!Style) throw EReadError(SNoStyleInStream);
  Root.release();
  return std::unique_ptr<TFmxObject>(Style);
}

std::unique_ptr<TFmxObject> TStyleStreaming::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadFromStream(Stream);
}

std::unique_ptr<TFmxObject> TStyleStreaming::LoadFromResource(const String& ResourceName) {
  LmrRegisterStreams_platform();
  String Text;
  if (!FindComponentResource(ResourceName, Text)) return nullptr;
  return LoadFromText(Text);
}

// ===========================================================================
// TStyleManager
// ===========================================================================

TFmxObject* TStyleManager::PlatformStyle() {
  EnsureInitialized();
  TStyleState& S = State();
  // Read once: a second thread asking meanwhile waits for the style, never sees none.
  std::call_once(S.PlatformRead, [&S] {
    S.Platform = TStyleStreaming::LoadFromResource(SPlatformStyleResource);
    if (!S.Platform) S.Platform = std::make_unique<TStyleContainer>(nullptr);
  });
  return S.Platform.get();
}

TFmxObject* TStyleManager::ActiveStyle(TObject* /*Context*/) {
  EnsureInitialized();
  TStyleState& S = State();
  return S.Active ? S.Active.get() : PlatformStyle();
}

TFmxObject* TStyleManager::ActiveStyleForScene(TObject* AScene) {
  if (auto* Owner = dynamic_cast<IStyleBookOwner*>(AScene))
    if (TStyleBook* Book = Owner->GetStyleBook())
      if (!Book->UseStyleManager() && Book->Style()) return Book->Style();
  return ActiveStyle(AScene);
}

void TStyleManager::SetStyle(std::unique_ptr<TFmxObject> AStyle) {
  EnsureInitialized();
  TStyleState& S = State();
  // The old style goes after the message: controls drop their clones, not the originals,
  // but a listener may still look at the old style while the message runs.
  std::unique_ptr<TFmxObject> Old = std::move(S.Active);
  S.Active = std::move(AStyle);
  NotifyStyleChanged();
  Old.reset();
}

void TStyleManager::SetStyleFromFile(const String& FileName) { SetStyle(TStyleStreaming::LoadFromFile(FileName)); }

void TStyleManager::AddMergedStyle(TFmxObject* AStyle) {
  if (!AStyle) return;
  EnsureInitialized();
  auto& M = State().Merged;
  M.erase(std::remove(M.begin(), M.end(), AStyle), M.end());
  M.insert(M.begin(), AStyle);
  NotifyStyleChanged();
}

void TStyleManager::RemoveMergedStyle(TFmxObject* AStyle) {
  auto& M = State().Merged;
  auto It = std::find(M.begin(), M.end(), AStyle);
  if (It == M.end()) return;
  M.erase(It);
  NotifyStyleChanged();
}

void TStyleManager::MergedStyleChanged(TFmxObject* AStyle) {
  auto& M = State().Merged;
  if (std::find(M.begin(), M.end(), AStyle) != M.end()) NotifyStyleChanged();
}

const std::vector<TFmxObject*>& TStyleManager::MergedStyles() { return State().Merged; }

TFmxObject* TStyleManager::FindStyleResource(const String& AStyleLookup, bool APlatform) {
  if (AStyleLookup.empty()) return nullptr;
  for (TFmxObject* Style : State().Merged)
    if (TFmxObject* Found = Style->FindStyleResource(AStyleLookup)) return Found;
  TFmxObject* Active = ActiveStyle();
  if (TFmxObject* Found = Active->FindStyleResource(AStyleLookup)) return Found;
  TFmxObject* Platform = PlatformStyle();
  if (APlatform && Platform != Active) return Platform->FindStyleResource(AStyleLookup);
  return nullptr;
}

void TStyleManager::NotifyStyleChanged(TFmxObject* AScene) {
  TMessageManager::DefaultManager().SendMessage(nullptr, new TStyleChangedMessage(ActiveStyle(), AScene));
}

void RegisterFmxStylesClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxGraphicsClasses();
  RegisterFmxControlsClasses();
  RegisterFmxObjectsClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxAniClasses();
  RegisterFmxEffectsClasses();
  RegisterFmxPresentationClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterClass<TStyleContainer>(u"TStyleContainer");
  SetStyleResourceLookup([](const String& AStyleLookup) { return TStyleManager::FindStyleResource(AStyleLookup); });
}
