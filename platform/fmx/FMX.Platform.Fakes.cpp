/*
 * Stands in for a desktop host in tests by keeping windows, displays, dialogs and the like as
 * plain records. A modal run or the application loop goes round through HandleMessage, which runs
 * queued main-thread calls and then moves the fake clock, so timers fire without real waiting. The
 * window service and the device metrics read the same display list, so displays a test adds later
 * count at the next question. TFakePlatform builds the fakes in dependency order, registers them,
 * and withdraws them in its destructor.
 */
#include "FMX.Platform.Fakes.h"

#include <algorithm>
#include <cstring>

#include "FMX.Controls.h"
#include "System.Thread.h"

// ---------------------------------------------------------------------------
// TFakeApplicationService
// ---------------------------------------------------------------------------

void TFakeApplicationService::Run() {
  // The flag is tested before the first round, so after an earlier Terminate this returns at once
  // until Reset is called. With the defaults, 20000 rounds of 10 ms let about 200 seconds of fake
  // time pass before the limit raises.
  for (int64_t Round = 0; !FTerminated; ++Round) {
    if (Round >= LoopLimit) throw Exception(u"Fake application loop ran past its limit");
    HandleMessage();
  }
}

// The result tells only whether queued calls ran; timers that fire in the same round do not change
// it. The clock moves after the calls, so a timer created by one of them can already fall due in
// this round.
bool TFakeApplicationService::HandleMessage() {
  const bool Ran = CheckSynchronize(WaitMs);
  if (FTimers) FTimers->Advance(StepMs);
  return Ran;
}

// Unlike HandleMessage, this leaves the fake clock where it is, so no timer falls due through it.
void TFakeApplicationService::WaitMessage() { CheckSynchronize(WaitMs); }

// ---------------------------------------------------------------------------
// TFakeMultiDisplayService
// ---------------------------------------------------------------------------

TDisplay TFakeMultiDisplayService::GetDisplay(int32_t Index) {
  if (Index < 0 || Index >= GetDisplayCount()) throw Exception(u"No display of that index");
  return Displays[size_t(Index)];
}

void TFakeMultiDisplayService::AddDisplay(const TRectF& ABounds, float AScale, float ATaskbarHeight) {
  TDisplay D;
  // Index and Primary are read from the list before the push: the first display gets index 0 and
  // is primary, the next gets index 1 and is not.
  D.Index = int32_t(Displays.size());
  D.Primary = Displays.empty();
  D.Bounds = ABounds;
  D.WorkArea = ABounds;
  // Only the work area shrinks: bounds of 0 to 1080 with a taskbar of 40 give a work area ending
  // at 1040.
  D.WorkArea.Bottom -= ATaskbarHeight;
  D.Scale = AScale;
  Displays.push_back(D);
}

// ---------------------------------------------------------------------------
// TFakeWindowService
// ---------------------------------------------------------------------------

const TFakeWindowService::TWindow* TFakeWindowService::FindInMap(TCommonCustomForm* AForm) const {
  auto It = FWindows.find(AForm);
  if (It == FWindows.end()) return nullptr;
  // A map node keeps its address while other windows come and go, so the pointer stays good until
  // this record is erased. A miss is not remembered, so a window created later is found.
  FLastFound.store(&*It, std::memory_order_release);
  return &It->second;
}

void TFakeWindowService::NoWindow() { throw Exception(u"No window for the form"); }

// A second call for the same form leaves its record as it is, with no reset to the defaults.
void TFakeWindowService::CreateWindow(TCommonCustomForm* AForm) { FWindows.try_emplace(AForm); }

void TFakeWindowService::DestroyWindow(TCommonCustomForm* AForm) {
  // The remembered record must be forgotten before the erase, or Find would follow a pointer to a
  // freed node.
  FLastFound.store(nullptr, std::memory_order_release);
  FWindows.erase(AForm);
}

void TFakeWindowService::ShowWindow(TCommonCustomForm* AForm) {
  TWindow& W = Window(AForm);
  W.Visible = true;
  // Counts calls, including those for a window that is already visible.
  ++W.ShowCount;
}

bool TFakeWindowService::IsWindowVisible(TCommonCustomForm* AForm) const {
  // Find rather than Window: a form without a window answers false instead of raising.
  const TWindow* W = Find(AForm);
  return W && W->Visible;
}

void TFakeWindowService::SetWindowRect(TCommonCustomForm* AForm, const TRectF& ARect) {
  TWindow& W = Window(AForm);
  W.Rect = ARect;
  // While the window is maximized or minimized the normal rectangle stays untouched, so that
  // returning to wsNormal has something to restore.
  if (W.State == wsNormal) W.Normal = ARect;
}

// The outer size less the frame, never below zero. With the default margins a 640 by 480 window
// has a client area of 632 by 452.
TSizeF TFakeWindowService::GetClientSize(TCommonCustomForm* AForm) const {
  const TRectF& R = Window(AForm).Rect;
  const float CW = R.Width() - FrameMargins.Left - FrameMargins.Right;
  const float CH = R.Height() - FrameMargins.Top - FrameMargins.Bottom;
  return {CW > 0 ? CW : 0, CH > 0 ? CH : 0};
}

// Adds the window's corner and the frame's left and top margins, with no scaling: in a window at
// (100, 50) with default margins, client point (10, 10) is screen point (114, 84). ScreenToClient
// is the exact reverse, so the two must change together.
TPointF TFakeWindowService::ClientToScreen(TCommonCustomForm* AForm, const TPointF& Point) const {
  const TRectF& R = Window(AForm).Rect;
  return {R.Left + FrameMargins.Left + Point.X, R.Top + FrameMargins.Top + Point.Y};
}

TPointF TFakeWindowService::ScreenToClient(TCommonCustomForm* AForm, const TPointF& Point) const {
  const TRectF& R = Window(AForm).Rect;
  return {Point.X - R.Left - FrameMargins.Left, Point.Y - R.Top - FrameMargins.Top};
}

float TFakeWindowService::ScaleOf(const TWindow& W) const {
  if (!FDisplays) return 1;
  const TPointF C = W.Rect.CenterPoint();
  for (const TDisplay& D : FDisplays->Displays)
    if (D.Bounds.Contains(C)) return D.Scale;
  // A centre that lies on no display takes the first display's scale.
  return FDisplays->Displays.empty() ? 1 : FDisplays->Displays.front().Scale;
}

void TFakeWindowService::SetWindowState(TCommonCustomForm* AForm, TWindowState AState) {
  TWindow& W = Window(AForm);
  // Setting the state it already has changes nothing, so a maximized window is not fitted again
  // when the displays change.
  if (W.State == AState) return;
  W.State = AState;
  if (AState == wsNormal) {
    W.Rect = W.Normal;
  } else if (AState == wsMaximized) {
    // The work area of the display that holds the normal rectangle's centre.
    TRectF Area{0, 0, 1920, 1080};
    // Starts from the first display for a normal rectangle whose centre lies on none; without
    // displays the 1920 by 1080 area stands. Normal itself is not written, so it survives the
    // maximizing.
    if (FDisplays && !FDisplays->Displays.empty()) {
      Area = FDisplays->Displays.front().WorkArea;
      for (const TDisplay& D : FDisplays->Displays)
        if (D.Bounds.Contains(W.Normal.CenterPoint())) Area = D.WorkArea;
    }
    W.Rect = Area;
  }
}

void TFakeWindowService::SetNormalBounds(TCommonCustomForm* AForm, const TRectF& ARect) {
  TWindow& W = Window(AForm);
  W.Normal = ARect;
  // The counterpart of SetWindowRect: in wsNormal both rectangles move together, otherwise the new
  // bounds wait for the next return to wsNormal.
  if (W.State == wsNormal) W.Rect = ARect;
}

void TFakeWindowService::EndPaintSuppression(TCommonCustomForm* AForm) {
  TWindow& W = Window(AForm);
  assert(W.Suppression > 0 && "EndPaintSuppression without BeginPaintSuppression");
  // Suppressions nest, and only the end of the outermost one counts a full repaint: two begins and
  // two ends go 2, 1, 0 and add one. The test for a positive count keeps it from going negative
  // where assert is compiled out.
  if (W.Suppression > 0 && --W.Suppression == 0) ++W.FullRepaints;
}

void TFakeWindowService::InvalidateWindowRect(TCommonCustomForm* AForm, const TRectF& R) {
  TWindow& W = Window(AForm);
  // Rectangles that arrive during suppression are dropped, not queued; the full repaint counted at
  // its end stands for them.
  if (W.Suppression == 0) W.Invalidated.push_back(R);
}

void TFakeWindowService::ActivateWindow(TCommonCustomForm* AForm) {
  // One pass keeps at most one window active. A form without a window raises nothing and leaves
  // them all inactive.
  for (auto& [Form, W] : FWindows) W.Active = Form == AForm;
}

void TFakeWindowService::RunModalLoop(TCommonCustomForm* AForm, const std::function<bool()>& Done,
                                      const std::function<bool()>& KeepOthersEnabled) {
  std::vector<TCommonCustomForm*> Disabled;
  // KeepOthersEnabled is asked once, before the loop; an empty function counts as no.
  if (!(KeepOthersEnabled && KeepOthersEnabled())) {
    for (auto& [Form, W] : FWindows) {
      // Windows that are already disabled stay off the list, so a nested modal run does not enable
      // what an outer run disabled.
      if (Form == AForm || !W.Enabled) continue;
      W.Enabled = false;
      Disabled.push_back(Form);
    }
  }
  if (OnModalStart) OnModalStart(AForm, Disabled);
  // Enables the listed windows again however the loop ends, also when Done, a message or the round
  // limit raises. Each form is looked up anew because its window may have been destroyed during
  // the run.
  struct TReenable {
    TFakeWindowService* Self;
    std::vector<TCommonCustomForm*>& List;
    ~TReenable() {
      for (TCommonCustomForm* F : List) {
        auto It = Self->FWindows.find(F);
        if (It != Self->FWindows.end()) It->second.Enabled = true;
      }
    }
  } Reenable{this, Disabled};
  Ref<IFMXApplicationService> App = TPlatformServices::Current().GetPlatformService<IFMXApplicationService>();
  // Done is asked before each round, so a run that is already finished handles no message. Without
  // an application service, queued calls still run but the fake clock stands still.
  for (int64_t Round = 0; !Done(); ++Round) {
    if (Round >= LoopLimit) throw Exception(u"Fake modal loop ran past its limit");
    if (App)
      App->HandleMessage();
    else
      CheckSynchronize(1);
  }
}

// ---------------------------------------------------------------------------
// Small fakes
// ---------------------------------------------------------------------------

bool TFakeClipboardService::GetFormat(const String& AFormat, TBytes& Data) {
  auto It = FFormats.find(AFormat);
  // Data keeps its old content when the format is absent.
  if (It == FFormats.end()) return false;
  Data = It->second;
  return true;
}

TSize TFakeDefaultMetricsService::GetDefaultSize(TComponentKind AComponent) const {
  switch (AComponent) {
    case TComponentKind::Button: return {80, 22};
    case TComponentKind::Label: return {120, 17};
    case TComponentKind::Edit: return {100, 22};
    case TComponentKind::ScrollBar: return {18, 18};
    case TComponentKind::ListBoxItem: return {19, 19};
    case TComponentKind::RadioButton:
    case TComponentKind::CheckBox: return {120, 19};
    case TComponentKind::Calendar: return {180, 160};
  }
  return {0, 0};
}

TDeviceDisplayMetrics TFakeDeviceBehavior::GetDisplayMetrics(TFmxObject* /*Context*/) {
  TDeviceDisplayMetrics M;
  TDisplay D;
  D.Bounds = TRectF(0, 0, 1920, 1080);
  // The first display replaces the default one. At 1920 by 1080 and scale 1.5 this gives a
  // physical size of 2880 by 1620 and 144 pixels per inch.
  if (FDisplays && !FDisplays->Displays.empty()) D = FDisplays->Displays.front();
  M.ScreenScale = D.Scale;
  M.LogicalScreenSize = TSize(int32_t(D.Bounds.Width()), int32_t(D.Bounds.Height()));
  M.PhysicalScreenSize = TSize(int32_t(D.Bounds.Width() * D.Scale), int32_t(D.Bounds.Height() * D.Scale));
  M.AspectRatio = D.Bounds.Height() > 0 ? D.Bounds.Width() / D.Bounds.Height() : 1;
  M.PixelsPerInch = int32_t(96 * D.Scale);
  return M;
}

// Notes the title before looking at the queue, so cancelled dialogs are in Asked too. An answer is
// used up even when it is not accepted, which keeps later answers in step with later dialogs.
bool TFakeDialogService::Next(const String& ATitle, TAnswer& A) {
  Asked.push_back(ATitle);
  if (Answers.empty()) return false;
  A = std::move(Answers.front());
  Answers.pop_front();
  return A.Accepted;
}

bool TFakeDialogService::DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter,
                                         bool AMultiSelect, std::vector<String>& AFiles) {
  Requests.push_back({ATitle, AInitialDir, AFilter, String(), AMultiSelect});
  TAnswer A;
  if (!Next(ATitle, A)) return false;
  AFiles = A.Files;
  // A single-select dialog keeps only the first file of a longer answer. On a cancel AFiles is
  // left untouched.
  if (!AMultiSelect && AFiles.size() > 1) AFiles.resize(1);
  return true;
}

bool TFakeDialogService::DialogSaveFile(const String& ATitle, const String& AInitialDir, const String& AFilter,
                                        const String& ADefaultName, String& AFileName) {
  Requests.push_back({ATitle, AInitialDir, AFilter, ADefaultName, false});
  TAnswer A;
  if (!Next(ATitle, A)) return false;
  // An accepted answer without files means the user kept the suggested name.
  AFileName = A.Files.empty() ? ADefaultName : A.Files.front();
  return true;
}

bool TFakeDialogService::SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory) {
  // ADirectory is both input and output: its starting value is recorded here before an answer can
  // overwrite it, and an accepted answer without files leaves it as it was.
  Requests.push_back({ACaption, ARoot, String(), ADirectory, false});
  TAnswer A;
  if (!Next(ACaption, A)) return false;
  if (!A.Files.empty()) ADirectory = A.Files.front();
  return true;
}

// The control's rectangle is read once, so the surface does not follow later moves by itself. A
// null control gives an empty rectangle. Both kinds of surface draw their ids from one counter, so
// no two from this service share one.
Ref<INativeSurface> TFakeNativeSurfaceService::CreateSurfaceOver(TControl* AControl) {
  return Ref<INativeSurface>(
      new TFakeNativeSurface(AControl, AControl ? AControl->AbsoluteRect() : TRectF(), FNextId++));
}

Ref<INativeSurface> TFakeNativeSurfaceService::CreateOutputSurface(const TRectF& AScreenRect) {
  return Ref<INativeSurface>(new TFakeNativeSurface(nullptr, AScreenRect, FNextId++));
}

// ---------------------------------------------------------------------------
// TFakePlatform
// ---------------------------------------------------------------------------

TFakePlatform::TFakePlatform()
    : Timers(new TFakeTimerService),
      App(new TFakeApplicationService(Timers)),
      Displays(new TFakeMultiDisplayService),
      Windows(new TFakeWindowService(Displays)),
      Mouse(new TFakeMouseService),
      Clipboard(new TFakeClipboardService),
      Cursor(new TFakeCursorService),
      Metrics(new TFakeDefaultMetricsService),
      Device(new TFakeDeviceBehavior(Displays)),
      Dialogs(new TFakeDialogService),
      Surfaces(new TFakeNativeSurfaceService),
      EventFilter(new TFakeEventFilterService) {
  // The registry refuses a second service of the same type, so two of these platforms cannot be
  // registered at once.
  TPlatformServices& S = TPlatformServices::Current();
  S.AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  S.AddPlatformService<IFMXApplicationService>(Ref<IFMXApplicationService>(App.get()));
  S.AddPlatformService<IFMXMultiDisplayService>(Ref<IFMXMultiDisplayService>(Displays.get()));
  S.AddPlatformService<IFMXWindowService>(Ref<IFMXWindowService>(Windows.get()));
  S.AddPlatformService<IFMXMouseService>(Ref<IFMXMouseService>(Mouse.get()));
  S.AddPlatformService<IFMXClipboardService>(Ref<IFMXClipboardService>(Clipboard.get()));
  S.AddPlatformService<IFMXCursorService>(Ref<IFMXCursorService>(Cursor.get()));
  S.AddPlatformService<IFMXDefaultMetricsService>(Ref<IFMXDefaultMetricsService>(Metrics.get()));
  S.AddPlatformService<IDeviceBehavior>(Ref<IDeviceBehavior>(Device.get()));
  S.AddPlatformService<IFMXDialogService>(Ref<IFMXDialogService>(Dialogs.get()));
  S.AddPlatformService<IFMXNativeSurfaceService>(Ref<IFMXNativeSurfaceService>(Surfaces.get()));
  S.AddPlatformService<IFMXEventFilterService>(Ref<IFMXEventFilterService>(EventFilter.get()));
}

TFakePlatform::~TFakePlatform() {
  // Removal goes by service type, in the reverse of the order of registration. The members are
  // released after this body, so the fakes outlive their registration.
  TPlatformServices& S = TPlatformServices::Current();
  S.RemovePlatformService<IFMXEventFilterService>();
  S.RemovePlatformService<IFMXNativeSurfaceService>();
  S.RemovePlatformService<IFMXDialogService>();
  S.RemovePlatformService<IDeviceBehavior>();
  S.RemovePlatformService<IFMXDefaultMetricsService>();
  S.RemovePlatformService<IFMXCursorService>();
  S.RemovePlatformService<IFMXClipboardService>();
  S.RemovePlatformService<IFMXMouseService>();
  S.RemovePlatformService<IFMXWindowService>();
  S.RemovePlatformService<IFMXMultiDisplayService>();
  S.RemovePlatformService<IFMXApplicationService>();
  S.RemovePlatformService<IFMXTimerService>();
}

void TFakeLayeredWindowService::UpdateLayeredWindow(uint64_t Window, int32_t Width, int32_t Height, const void* Bits,
                                                    int32_t Pitch) {
  TPicture P;
  P.Width = std::max(Width, 0);
  P.Height = std::max(Height, 0);
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height));
  // Pitch is the distance between source rows in bytes, and any padding is dropped: with Width 3
  // and Pitch 16, row 1 is read from byte 16 and its 12 bytes go to Pixels[3]. Null Bits leave the
  // pixels zero but still count as an update.
  if (Bits)
    for (int32_t Y = 0; Y < P.Height; ++Y)
      std::memcpy(&P.Pixels[size_t(Y) * size_t(P.Width)], static_cast<const uint8_t*>(Bits) + ptrdiff_t(Y) * Pitch,
                  size_t(P.Width) * 4);
  // The copying is done before the lock is taken, so readers wait only for the swap. The old count
  // must be read before the move replaces the record; a new window starts from 0 and gets 1.
  std::lock_guard<std::mutex> Guard(FLock);
  P.Updates = FPictures[Window].Updates + 1;
  FPictures[Window] = std::move(P);
}

// Returns a copy made under the lock, so the caller can examine it while another update comes in.
TFakeLayeredWindowService::TPicture TFakeLayeredWindowService::Picture(uint64_t Window) const {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FPictures.find(Window);
  return It == FPictures.end() ? TPicture() : It->second;
}
