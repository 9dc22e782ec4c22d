// Colours, brushes and pictures by style name, for the active interface colour scheme and
// a visual state.
//
// Elements live in the active style (the style book of the main window merges them in):
// a TBrushObject is the same in every scheme and state; a TLayout holds variants: children
// named "light"/"dark" (scheme variants) and children named by a state (state variants),
// either level optional. A state variant is a TBrushObject, a TkvStyleResourceObject (an
// alias of another element, resolved in the state its own style name gives) or a
// TkvPictureHelperObject (a picture).
//
// Resolving (lookup L, state S):
//   the element for the scheme: the object the style search finds for L; when it is a
//     TLayout, its first direct child whose style name is exactly InterfaceColorName(),
//     else the layout itself;
//   not a layout, or S empty: that is the result;
//   else its first direct child named S, falling back hotdown → hot → normal,
//     hotselected → selected → hot → normal, selected → normal, any other → normal; no
//     match: the element layout itself.
// Values: a brush object's colour / brush, an alias's resolved colour / brush / picture,
// a picture object's helper; anything else reads colour 0, a nil brush, a nil picture.
//
// TkvStyleResource resolves lazily (at the first read of Color, Brush or PictureHelper)
// and keeps the item until a style change, a scheme change (read from the scheme's
// generation at the next use rather than by a subscription of every resource), the item
// being freed (which fires OnChanged) or a new StyleLookup (which fires OnChanged).
// A lookup that found nothing usable is not tried again until one of those happens (a
// style or scheme change lets it try again even though no item was held).
//
// The style search is the class library's (merged styles, the active style, the platform
// style, each depth first, names compared without regard to case), answered from a hashed
// index of those styles that is built at the first search after a style change and
// dropped when any indexed object is freed.
//
// Main thread only, but for the static GetColor: once the style book is loaded, any thread
// may read a colour by style name (the text renderers read their default colours on their
// own threads); the index those reads share is locked.
#pragma once

#include <cstdint>

#include "FMX.Graphics.h"
#include "FMX.Types.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleState.FMX.h"
#include "System.Classes.h"

class TkvPictureHelper;
class TStyleBook;

// The kit's built-in style stream, "_kv.resources" with the kit's colours and pictures.
extern const char16_t* const SKitStyleResource;
// A style book holding the kit's style, merged into the active style (UseStyleManager on);
// AOwner frees it. Registers the stream classes the style is made of.
TStyleBook* CreateKitStyleBook(TComponent* AOwner);

// The class library's style search through the kit's index.
TFmxObject* kvFindStyleResource(const String& AStyleLookup);
// The element for the active scheme, and for a state (the rules above).
TFmxObject* kvFindSchemeElement(const String& AStyleLookup);
TFmxObject* kvResolveStyleElement(const String& AStyleLookup, const String& AStyleState);

class TkvStyleResource : public TInterfacedPersistent, public IFreeNotification {
 public:
  TkvStyleResource();
  ~TkvStyleResource() override;

  void Assign(TPersistent* Source) override;

  const String& StyleLookup() const noexcept { return FStyleLookup; }
  void SetStyleLookup(const String& Value);
  const String& StyleState() const noexcept { return FStyleState; }
  void SetStyleState(const String& Value) { FStyleState = Value; }
  // Nothing once the scheme has changed since the item was resolved.
  TFmxObject* StyleResourceItem() const noexcept {
    return FSchemeGeneration == InterfaceColorGeneration() ? FStyleResourceItem : nullptr;
  }
  void SetStyleResourceItem(TFmxObject* Value);
  TkvStyleStates ValidStates();

  // Once resolved to a brush element, Color reads that brush's colour directly.
  TAlphaColor Color() {
    return FItemBrush && FSchemeGeneration == InterfaceColorGeneration() ? FItemBrush->Color() : ColorSlow();
  }
  TBrush* Brush();
  TkvPictureHelper* PictureHelper();

  // Resolved afresh on every call; for occasional use.
  static TAlphaColor GetColor(const String& AStyleLookup, const String& AStyleState);
  static TAlphaColor GetColor(const String& AStyleLookup, TkvStyleState AStyleState);

  TNotifyEvent OnChanged;

 protected:
  virtual void DoChanged();
  void FreeNotification(TObject* AObject) override;

 private:
  void DropItem();
  // Drops what was resolved under another scheme.
  void CheckScheme();
  void Resolve();
  TAlphaColor ColorSlow();

  TFmxObject* FStyleResourceItem = nullptr;
  // The brush of FStyleResourceItem when that is a TBrushObject (whose free notification
  // clears both); nullptr otherwise.
  TBrush* FItemBrush = nullptr;
  String FStyleLookup;
  String FStyleState;
  TkvStyleStates FValidStates;
  String FLastStyleLookup;
  String FLastStyleStateLookup;
  int32_t FStyleChangedId = 0;
  // The scheme generation the item and the remembered lookups belong to.
  uint64_t FSchemeGeneration = InterfaceColorGeneration();
};

// The value of a resolved object (see the top of this file).
TAlphaColor StyleObjectColor(TFmxObject* AObject);
TBrush* StyleObjectBrush(TFmxObject* AObject);
TkvPictureHelper* StyleObjectPictureHelper(TFmxObject* AObject);
