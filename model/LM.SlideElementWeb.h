// A web page shown by an element; its data is never shared. The page runs in the output's
// browser, reached through the renderer's web operations; without a browser those answer none
// or false and the element shows nothing of the page.
#pragma once

#include "KV.ContextSurfaceBridge.h"
#include "LM.Presentations.h"
#include "System.Thread.h"

class TkvWebResource : public TkvShowResource {
 public:
  // Of type rtWeb.
  TkvWebResource();

  String URL();
  // A different address or option renews both hashes.
  void SetURL(const String& Value);
  bool RemoveScrollBars();
  void SetRemoveScrollBars(bool Value);

  // The base part, then the address (UTF-16) and the option's byte; the data hash likewise.
  void UpdateResourceHash(uint32_t& Hash) override;
  void UpdateDataHash(uint32_t& Hash) override;
  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  void Assign(TkvShowResource* Src) override;
  // Second row set: "url" and "remove_scroll_bars", in every mode. Raises
  // EArgumentOutOfRangeException with fewer than two row sets.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // A web data owned by the controller's resource-data list; nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // Guarded by the resource lock.
  String FURL;
  bool FRemoveScrollBars = false;
};

// The address the output's browser is sent for URL: pop-up watch links of the video site become
// its embed page, and embed pages of both video services get options to start by themselves
// without decoration. Other addresses come back unchanged.
String WebOutputURL(const String& URL);

// The browser's pictures reach the render context through a surface bridge in manual mode: on
// the bridge's thread the data asks the renderer for the browser's picture and hands it over;
// each picture that arrives repaints the output while the element's presentation is current.
class TkvWebResourceData : public TkvShowResourceData {
 public:
  explicit TkvWebResourceData(const Ref<IkvShowResourceDataList>& Owner);
  // Ends the bridge (and its thread) before the base goes.
  ~TkvWebResourceData() override;

  // The bridge's periodic refresh, which the renderer turns on while its previews need
  // pictures of the page; the interval in ms.
  bool ActivePreview();
  void SetActivePreview(bool Value);
  uint32_t PreviewInterval();
  void SetPreviewInterval(uint32_t Value);
  // The bridge's render context. Set once (a later value is ignored): the bridge then runs in
  // manual mode on it.
  Ref<IkvContext> Context();
  void SetContext(const Ref<IkvContext>& Value);
  // The texture holding the latest picture of the page; none before the first.
  Ref<IkvTexture> GetSurface();
  // The bridge itself, for a producer in this process that hands it frames.
  TkvContextSurfaceBridge* SurfaceBridge() const noexcept { return FSurfaceBridge.get(); }

  String URL();
  bool RemoveScrollBars();
  bool Interactive();
  bool Transitioning();
  // On entering a transition the browser's current picture becomes the data's texture and size
  // (none: no texture, 0 x 0), so a transition can blend a still of the page.
  void SetTransitioning(bool Value);

  // A picture of the browser's output from the controller's renderer; nil without a controller
  // or a browser.
  std::unique_ptr<TkvBitmap> CreatePreview();

  // Sends the (rewritten) address to the renderer's web output when there is a controller.
  bool Prepare(bool Again, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // Forwarded to the renderer's web input; false without a controller.
  bool KeyDown(uint16_t& Key, TShiftState Shift) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  using TkvShowResourceData::Assign;
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;

 private:
  // Guarded by the data lock.
  String FURL;
  bool FRemoveScrollBars = false;
  bool FInteractive = false;
  bool FTransitioning = false;
  // Owned; its thread calls FrameSupply and BridgeChanged.
  TThreadPtr<TkvContextSurfaceBridge> FSurfaceBridge;
  TkvSlideElement* FElement = nullptr;

  // On the bridge's thread: the browser's picture, when there is one, into the bridge.
  void FrameSupply();
  // A new picture: the output repaints while the element's presentation is the current one.
  void BridgeChanged();
};
