/*
 * Keeps a web page's address and scroll-bar option as a slide resource and turns them into
 * playback data that drives the output's browser through the controller's renderer.
 * CreateResourceData copies the resource into a data object, and Prepare sends the rewritten
 * address to the renderer. From then on the bridge's thread fetches pictures of the page through
 * CreatePreview, and BridgeChanged asks for a repaint when one has arrived. Key and mouse events
 * go straight on to the renderer. Resource and data each guard their own copy of the address with
 * their own lock, and the methods here call the browser after leaving it.
 */
#include "LM.SlideElementWeb.h"

#include "KV.DataSet.h"
#include "KV.WebUtils.h"
#include "LM.ShowControllerBase.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

// The two video services' hosts.
constexpr const char16_t* VideoSiteDomain = u"youtube.com";
constexpr const char16_t* VideoSiteHost = u"www.youtube.com";
constexpr const char16_t* PlayerSiteHost = u"player.vimeo.com";

// The option is hashed after the address as a byte of exactly 0 or 1, so the two settings of one
// address feed different bytes.
void HashWeb(const String& URL, bool RemoveScrollBars, uint32_t& Hash) {
  FNVHashUpdateResourceString(URL, Hash);
  const uint8_t Byte = RemoveScrollBars ? 1 : 0;
  FNVHashUpdate(&Byte, 1, Hash);
}

}  // namespace

String WebOutputURL(const String& URL) {
  String Result = URL;
  String V;
  // Only the v parameter survives this step: watch_popup?v=abc&t=5 becomes /embed/abc and the t is
  // dropped. Without a v the address stays as it came.
  if (ContainsText(Result, String(VideoSiteDomain) + u"/watch_popup?") && GetURLQueryParam(Result, u"v", V))
    Result = u"https://" + String(VideoSiteHost) + u"/embed/" + V;
  const TRegExOptions NoCase{roIgnoreCase};
  // Tests Result and not URL, so an address rewritten just above gets the options too. At least
  // one character other than a slash, question mark or ampersand must follow /embed/, so a bare
  // embed path is left alone.
  if (TRegEx::IsMatch(Result, TRegEx::Escape(VideoSiteDomain) + u"/embed/[^/?&]+", NoCase)) {
    SetURLQueryParam(Result, u"autoplay", u"1");
    SetURLQueryParam(Result, u"autohide", u"1");
    SetURLQueryParam(Result, u"modestbranding", u"1");
    SetURLQueryParam(Result, u"rel", u"0");
  }
  // The lookahead demands a slash right after the host; later a slash must be followed by a digit,
  // a letter from a to f or a colon. So /video/12345 matches and /video/ does not.
  if (TRegEx::IsMatch(Result, TRegEx::Escape(PlayerSiteHost) + u"(?=/)\\S*/[0-9a-f:]+", NoCase)) {
    SetURLQueryParam(Result, u"autoplay", u"1");
    SetURLQueryParam(Result, u"byline", u"0");
    SetURLQueryParam(Result, u"title", u"0");
    SetURLQueryParam(Result, u"transparent", u"0");
  }
  return Result;
}

TkvWebResource::TkvWebResource() { SetResourceType(rtWeb); }

// Returns a copy taken under the lock, so the caller's string stays whole while another thread
// sets a new address.
String TkvWebResource::URL() {
  Lock();
  const String Result = FURL;
  UnLock();
  return Result;
}

void TkvWebResource::SetURL(const String& Value) {
  Lock();
  // Both hashes cover the address, so both must go when it changes; one left standing would still
  // describe the old page. An equal value keeps them.
  if (FURL != Value) {
    FURL = Value;
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}

bool TkvWebResource::RemoveScrollBars() {
  Lock();
  const bool Result = FRemoveScrollBars;
  UnLock();
  return Result;
}

void TkvWebResource::SetRemoveScrollBars(bool Value) {
  Lock();
  if (FRemoveScrollBars != Value) {
    FRemoveScrollBars = Value;
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}

void TkvWebResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  HashWeb(FURL, FRemoveScrollBars, Hash);
}

void TkvWebResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  HashWeb(FURL, FRemoveScrollBars, Hash);
}

void TkvWebResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  // LockTwo gets a way to try and to undo this object's lock and a way to try the source's, so it
  // can back out instead of waiting for one lock while it holds the other. Both are left at the
  // end.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  // A source of another kind passes on the base part alone; the address and option here then keep
  // their values.
  if (auto* Web = dynamic_cast<TkvWebResource*>(Src)) {
    FURL = Web->FURL;
    FRemoveScrollBars = Web->FRemoveScrollBars;
  }
  UnLock();
  Src->UnLock();
}

void TkvWebResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                            const String& MediaPath, const String& MediaPathAlt) {
  Lock();
  try {
    // Taken before the base class reads anything, so a call with too few row sets fails with the
    // resource unchanged.
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    FURL = ResourceFieldText(Row, u"url");
    FRemoveScrollBars = ResourceFieldInt64(Row, u"remove_scroll_bars") != 0;
  } catch (...) {
    // No guard object holds this lock, so an exception must release it by hand before it goes on
    // to the caller.
    UnLock();
    throw;
  }
  UnLock();
}

void TkvWebResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                              TkvElementPainter* Painter) {
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Dest, 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    Row->AddField(u"url", dtStr)->SetAsString(FURL);
    Row->AddField(u"remove_scroll_bars", dtBoolean)->SetAsBoolean(FRemoveScrollBars);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvWebResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvWebResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  // Picks the overload that takes a resource. The data gets its own copy of the address and
  // option, so later edits of the resource do not reach it.
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// TkvWebResourceData
// ---------------------------------------------------------------------------

TkvWebResourceData::TkvWebResourceData(const Ref<IkvShowResourceDataList>& Owner)
    : TkvShowResourceData(Owner), FSurfaceBridge(TThread::Create<TkvContextSurfaceBridge>()) {
  FSurfaceBridge->SetOnManualUpdate([this](TObject*) { FrameSupply(); });
  FSurfaceBridge->SetOnChanged([this](TObject*) { BridgeChanged(); });
}

// Reset in the destructor's body, while every member the two callbacks use still exists; both
// callbacks capture this.
TkvWebResourceData::~TkvWebResourceData() { FSurfaceBridge.reset(); }

bool TkvWebResourceData::ActivePreview() { return FSurfaceBridge->ActivePreview(); }

void TkvWebResourceData::SetActivePreview(bool Value) { FSurfaceBridge->SetActivePreview(Value); }

uint32_t TkvWebResourceData::PreviewInterval() { return FSurfaceBridge->PreviewInterval(); }

void TkvWebResourceData::SetPreviewInterval(uint32_t Value) { FSurfaceBridge->SetPreviewInterval(Value); }

Ref<IkvContext> TkvWebResourceData::Context() { return FSurfaceBridge->Context(); }

void TkvWebResourceData::SetContext(const Ref<IkvContext>& Value) {
  // Prepare calls this whenever it finds a renderer, so the early return also keeps a repeated
  // Prepare from setting the mode again.
  if (!Value || FSurfaceBridge->Context()) return;
  FSurfaceBridge->SetContext(Value);
  FSurfaceBridge->SetBridgeMode(sbmManual);
}

Ref<IkvTexture> TkvWebResourceData::GetSurface() { return FSurfaceBridge->GetSurface(); }

void TkvWebResourceData::FrameSupply() {
  // Without a picture the bridge is handed nothing. The bitmap stays owned here and is freed when
  // the statement ends, so AddBitmap gets a pointer that is good for the call only.
  if (std::unique_ptr<TkvBitmap> Picture = CreatePreview()) FSurfaceBridge->AddBitmap(Picture.get());
}

void TkvWebResourceData::BridgeChanged() {
  Lock();
  TkvSlideElement* E = FElement;
  UnLock();
  TkvSlide* S = E != nullptr ? E->Slide() : nullptr;
  TkvPresentation* P = S != nullptr ? S->Presentation() : nullptr;
  TkvShowControllerBase* Controller = ShowController();
  if (P == nullptr || Controller == nullptr) return;
  bool Current = false;
  {
    // The controller's lock covers the comparison alone; the repaint is asked for after it is
    // left.
    TkvShowControllerLock L(Controller);
    Current = Controller->CurrentPresentation() == P;
  }
  if (Current) Invalidate();
}

String TkvWebResourceData::URL() {
  Lock();
  const String Result = FURL;
  UnLock();
  return Result;
}

bool TkvWebResourceData::RemoveScrollBars() {
  Lock();
  const bool Result = FRemoveScrollBars;
  UnLock();
  return Result;
}

bool TkvWebResourceData::Interactive() {
  Lock();
  const bool Result = FInteractive;
  UnLock();
  return Result;
}

bool TkvWebResourceData::Transitioning() {
  Lock();
  const bool Result = FTransitioning;
  UnLock();
  return Result;
}

std::unique_ptr<TkvBitmap> TkvWebResourceData::CreatePreview() {
  TkvPresentationsRendererBase* R = ShowController() ? Renderer() : nullptr;
  return R ? R->CreateBitmapFromBrowser() : nullptr;
}

void TkvWebResourceData::SetTransitioning(bool Value) {
  Lock();
  // The change is noted in the same locked step that sets the flag, so of two threads that set
  // true at once just one fetches a picture. Leaving a transition ends here as well and keeps the
  // last still.
  const bool Changed = FTransitioning != Value;
  FTransitioning = Value;
  UnLock();
  if (!Changed || !Value) return;
  // The browser is asked outside the data lock: its answer may wait for the main thread.
  std::unique_ptr<TkvBitmap> Still = CreatePreview();
  Lock();
  if (Still) {
    // This is the base class's context, not the bridge's, which Context() of this class returns.
    // Without it there is no texture, but the size is still taken from the picture.
    const Ref<IkvContext> C = TkvShowResourceData::Context();
    SetTexture(C ? C->CreateTexture(Still.get(), {rtTexture}, nullptr) : nullptr);
    SetWidth(Still->Width());
    SetHeight(Still->Height());
  } else {
    SetTexture(nullptr);
    SetWidth(0);
    SetHeight(0);
  }
  UnLock();
}

bool TkvWebResourceData::Prepare(bool Again, TkvSlideElement* Element, TkvShowResource* /*Resource*/) {
  // False means that nothing was done this time, because the data is already prepared and Again is
  // not set.
  if (Prepared() && !Again) return false;
  Lock();
  const String Address = FURL;
  const bool NoBars = FRemoveScrollBars;
  FInteractive = false;
  FElement = Element;
  UnLock();
  // The render context of the element's presentation's controller; it takes effect once.
  {
    TkvSlide* S = Element != nullptr ? Element->Slide() : nullptr;
    TkvPresentation* P = S != nullptr ? S->Presentation() : nullptr;
    TkvShowControllerBase* Controller = P != nullptr ? P->ShowController() : nullptr;
    TkvPresentationsRendererBase* R = Controller != nullptr ? Controller->Renderer() : nullptr;
    if (R != nullptr) SetContext(R->FContext);
  }
  // The address goes to the data's own controller, while the context above came from the element's
  // presentation; either may be absent without stopping the other. The data counts as prepared
  // even without a renderer, so sending later takes a call with Again set.
  if (ShowController() != nullptr) {
    if (TkvPresentationsRendererBase* R = Renderer()) R->GoLiveWeb(WebOutputURL(Address), NoBars);
  }
  SetPrepared(true);
  return true;
}

bool TkvWebResourceData::KeyDown(uint16_t& Key, TShiftState Shift) {
  TkvPresentationsRendererBase* R = ShowController() ? Renderer() : nullptr;
  return R ? R->WebKeyDown(Key, Shift) : false;
}

bool TkvWebResourceData::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TkvPresentationsRendererBase* R = ShowController() ? Renderer() : nullptr;
  return R ? R->WebMouseDown(Button, Shift, Point, Cursor) : false;
}

bool TkvWebResourceData::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TkvPresentationsRendererBase* R = ShowController() ? Renderer() : nullptr;
  return R ? R->WebMouseMove(Shift, Point, Cursor) : false;
}

bool TkvWebResourceData::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TkvPresentationsRendererBase* R = ShowController() ? Renderer() : nullptr;
  return R ? R->WebMouseUp(Button, Shift, Point, Cursor) : false;
}

void TkvWebResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Web = dynamic_cast<TkvWebResourceData*>(Src);
  if (Web == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Web] { return Web->TryLock(); });
  FURL = Web->FURL;
  FRemoveScrollBars = Web->FRemoveScrollBars;
  Web->UnLock();
  UnLock();
}

void TkvWebResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Web = dynamic_cast<TkvWebResource*>(Src);
  if (Web == nullptr) return;
  // The resource is read through its locked getters before this object's lock is taken, so the two
  // locks are not held together here.
  const String Address = Web->URL();
  const bool NoBars = Web->RemoveScrollBars();
  Lock();
  FURL = Address;
  FRemoveScrollBars = NoBars;
  UnLock();
}
