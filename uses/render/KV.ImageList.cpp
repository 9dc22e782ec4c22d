/*
 * Keeps named pictures in collections and tells interested links, through one process-wide
 * registry, when a collection changes. A picture set on an item travels upwards: the holder
 * signals its item, the item list's Update passes the change to the registry, and the registry
 * calls the links watching the collection's name. Lookups go the other way, from a collection name
 * to the collection and on to the first item that has the wanted kind of picture. The registry
 * owns neither collections nor links, so both take themselves out in their destructors. Shape text
 * and shape rendering depend on services registered from outside, and the code copes with their
 * absence.
 */
#include "KV.ImageList.h"

#include <algorithm>

#include "KV.Bitmap.h"
#include "KV.SVGImage.h"
#include "KV.Types.h"
#include "System.Math.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// The process-wide registry. Plain pointers, constant-initialised: no order of static
// construction matters. The finaliser, made with the registry, outlives every object
// made before it and frees the registry at exit, clearing the pointer first.
TkvImageCollectionList* GRegistry = nullptr;
// Tells a registry that was freed from one not made yet; without it Instance() would build a new
// one for an object destroyed late in process exit.
bool GRegistryFreed = false;

// Clears the pointer and sets the flag before the delete, so a call to Instance() made during the
// registry's destruction already gets nullptr.
struct TRegistryFinalizer {
  ~TRegistryFinalizer() {
    TkvImageCollectionList* R = GRegistry;
    GRegistry = nullptr;
    GRegistryFreed = true;
    delete R;
  }
};

// A local static is made on first use, so services can be registered during static construction of
// another module.
TkvShapeServices& Services() {
  static TkvShapeServices S;
  return S;
}

// The first item of that name, in item order, whose picture of the kind Get picks is there.
template <class TGet>
auto FindPicture(const TkvImageCollectionItems& Items, const String& Name, TGet Get) -> decltype(Get(nullptr)) {
  // A name match without the wanted kind does not end the search. With two items named "Logo", the
  // first holding a bitmap and the second an SVG, the SVG lookup returns the second one's picture.
  for (int32_t I = 0; I < Items.Count(); ++I) {
    TkvImageCollectionItem* Item = Items.GetItem(I);
    if (!SameText(Item->Name(), Name)) continue;
    if (auto* P = Get(Item->Image())) return P;
  }
  return nullptr;
}

}  // namespace

void RegisterShapeServices(const TkvShapeServices& AServices) { Services() = AServices; }
const TkvShapeServices& ShapeServices() { return Services(); }

// ---------------------------------------------------------------------------
// Change links
// ---------------------------------------------------------------------------

TkvImageCollectionChangeLink::~TkvImageCollectionChangeLink() { TkvImageCollectionList::UnRegisterChanges(this); }

// Passes the sender stored in the link, unlike the registry's Changed(), which calls OnChange
// directly with the sender of that change and leaves FSender as it is.
void TkvImageCollectionChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

TkvImageCollectionList::TkvImageCollectionList() = default;
TkvImageCollectionList::~TkvImageCollectionList() = default;

// Makes the registry on first use, and the finaliser with it, so a process that never needs a
// registry has nothing to free. Callers must check for nullptr, which is the answer during late
// process exit.
TkvImageCollectionList* TkvImageCollectionList::Instance() {
  if (!GRegistry && !GRegistryFreed) {
    static TRegistryFinalizer Finalizer;
    GRegistry = new TkvImageCollectionList();
  }
  return GRegistry;
}

int32_t TkvImageCollectionList::GetCount() {
  TkvImageCollectionList* R = Instance();
  return R ? int32_t(R->FList.size()) : 0;
}

void TkvImageCollectionList::AddCollection(TkvImageCollection* C) {
  TkvImageCollectionList* R = Instance();
  // A second registration of the same collection is ignored and announces nothing.
  if (!R || !C || std::find(R->FList.begin(), R->FList.end(), C) != R->FList.end()) return;
  R->FList.push_back(C);
  Changed(C, C->Name());
}

void TkvImageCollectionList::RemoveCollection(TkvImageCollection* C) {
  TkvImageCollectionList* R = Instance();
  if (!R) return;
  auto It = std::find(R->FList.begin(), R->FList.end(), C);
  if (It == R->FList.end()) return;
  // Taken off the list before the announcement, so a handler that looks the name up again no
  // longer finds the collection that is going away. A collection that was not listed returns above
  // without any announcement.
  R->FList.erase(It);
  Changed(nullptr, C->Name());
}

// Compares with ==, so letter case counts here, while Changed() matches the links' names with
// SameText.
TkvImageCollection* TkvImageCollectionList::FindImageCollection(const String& CollectionName) {
  TkvImageCollectionList* R = Instance();
  if (!R) return nullptr;
  for (TkvImageCollection* C : R->FList)
    if (C->Name() == CollectionName) return C;
  return nullptr;
}

// Replaces the contents of aList with the names in registration order. Empty and repeated names
// are listed as they stand.
void TkvImageCollectionList::GetImageCollectionNames(TStrings& aList) {
  aList.BeginUpdate();
  try {
    aList.Clear();
    if (TkvImageCollectionList* R = Instance())
      for (TkvImageCollection* C : R->FList) aList.Add(C->Name());
  } catch (...) {
    // Pairs with BeginUpdate when adding a name throws, so the caller's list is not left in its
    // updating state.
    aList.EndUpdate();
    throw;
  }
  aList.EndUpdate();
}

bool TkvImageCollectionList::SetImageCollectionName(TkvImageCollection* ImageCollection, const String& NewName) {
  return FindImageCollection(NewName) != ImageCollection;
}

void TkvImageCollectionList::Changed(TkvImageCollection* Sender, const String& aName) {
  TkvImageCollectionList* R = Instance();
  if (!R) return;
  // A handler may register or unregister links: the watchers are taken first, and each
  // is called only while it is still registered.
  std::vector<TkvImageCollectionChangeLink*> Watchers;
  // The names are compared here once. A link registered by a handler during this round is not in
  // Watchers and waits for the next change.
  for (const TClient& C : R->FClients)
    if (SameText(C.Name, aName)) Watchers.push_back(C.Link);
  for (TkvImageCollectionChangeLink* L : Watchers) {
    // Fetched anew on each turn, because the handler just called may have altered the client list.
    TkvImageCollectionList* Now = Instance();
    if (!Now) return;
    // Compares the pointer only, without following it, since a handler called earlier may have
    // destroyed the link.
    const bool Registered =
        std::any_of(Now->FClients.begin(), Now->FClients.end(), [&](const TClient& C) { return C.Link == L; });
    if (Registered && L->OnChange) L->OnChange(Sender);
  }
}

void TkvImageCollectionList::RegisterChanges(const String& aName, TkvImageCollectionChangeLink* Value) {
  TkvImageCollectionList* R = Instance();
  if (!R || !Value) return;
  // Keeps each link in the list at most once, so a link watches one name at a time and
  // UnRegisterChanges can stop at the first entry it finds.
  UnRegisterChanges(Value);
  R->FClients.push_back({aName, Value});
}

void TkvImageCollectionList::UnRegisterChanges(TkvImageCollectionChangeLink* Value) {
  TkvImageCollectionList* R = GRegistry;  // never made for an unregistration
  if (!R) return;
  auto It = std::find_if(R->FClients.begin(), R->FClients.end(), [&](const TClient& C) { return C.Link == Value; });
  if (It != R->FClients.end()) R->FClients.erase(It);
}

void TkvImageCollectionList::LoadBitmap(TkvBitmap& Bitmap, const String& CollectionName, const String& ItemName,
                                        const TSizeF& Size, float Scale) {
  // Emptied first, so each early return below leaves an empty bitmap and not the caller's previous
  // picture.
  Bitmap.SetSize(0, 0);
  if (CollectionName.empty()) return;
  TkvImageCollection* C = FindImageCollection(CollectionName);
  if (!C) return;
  TkvSVGImage* SVG = C->GetSVG(ItemName);
  if (!SVG) return;
  // Scaled in double and rounded to whole pixels: 16 at scale 1.5 gives 24, and 5 at scale 0.5 is
  // a tie that gives 2.
  const int32_t W = int32_t(Round(double(Size.cx) * double(Scale)));
  const int32_t H = int32_t(Round(double(Size.cy) * double(Scale)));
  TRect R;
  FitSizeCentered(R, W, H, SVG->Width(), SVG->Height(), false, 2);
  // Only the size of R is used and its position is dropped, so the bitmap has the fitted size and
  // no margins to fill W by H.
  SVG->RenderToBitmap(Bitmap, R.Width(), R.Height(), true);
}

// ---------------------------------------------------------------------------
// Image holder
// ---------------------------------------------------------------------------

TkvImageCollectionImage::TkvImageCollectionImage(TkvImageCollectionItem* AItem) : FItem(AItem) {}

TkvImageCollectionImage::~TkvImageCollectionImage() { Clear(); }

// An SVG object without content counts as no picture. Rendering, the aspect ratio and streaming
// all ask through these getters, so an empty SVG does not hide a bitmap or shape held beside it.
TkvSVGImage* TkvImageCollectionImage::GetSVG() { return FSVGImage && !FSVGImage->Empty() ? FSVGImage.get() : nullptr; }

TkvBitmap* TkvImageCollectionImage::GetBitmap() { return FBitmap && !FBitmap->IsEmpty() ? FBitmap.get() : nullptr; }

IkvShape* TkvImageCollectionImage::GetShape() { return FShape && !FShape->IsEmpty() ? FShape.get() : nullptr; }

bool TkvImageCollectionImage::Valid() { return GetSVG() || GetBitmap() || GetShape(); }

// Uses the same order of kinds as RenderToBitmap, so the ratio belongs to the picture that would
// be drawn. A 200 by 100 shape gives 2; a shape with a side of 0 gives 1, which avoids a division
// by zero.
double TkvImageCollectionImage::AspectRatio() {
  if (TkvSVGImage* S = GetSVG()) return S->AspectRatio();
  if (TkvBitmap* B = GetBitmap()) return double(B->Width()) / double(B->Height());
  if (IkvShape* Sh = GetShape()) {
    const float W = Sh->Width(), H = Sh->Height();
    if (W != 0 && H != 0) return double(W) / double(H);
  }
  return 1;
}

// Replaces the SVG only; a bitmap or shape in the same holder stays. Value remains the caller's,
// as its content is copied into a new object. The change is signalled for nullptr too.
void TkvImageCollectionImage::SetSVGImage(TkvSVGImage* Value) {
  FSVGImage.reset();
  if (Value) {
    FSVGImage = std::make_unique<TkvSVGImage>();
    FSVGImage->Assign(Value);
  }
  ImageChanged();
}

void TkvImageCollectionImage::SetBitmap(TkvBitmap* Value) {
  FBitmap.reset();
  if (Value) {
    FBitmap = TkvBitmap::CreateBitmap(btGUI);
    FBitmap->Assign(Value);
  }
  ImageChanged();
}

void TkvImageCollectionImage::SetShape(IkvShape* Value) {
  FShape = nullptr;
  // Text kept from a stream belongs to the shape being replaced and would otherwise be written out
  // again in its place.
  FShapeXML.clear();
  if (Value) {
    const TkvShapeServices& S = ShapeServices();
    // A deep copy through the shape's text; without the services the shape is shared.
    FShape =
        S.ShapeToXMLText && S.ShapeFromXMLText ? S.ShapeFromXMLText(S.ShapeToXMLText(*Value)) : Ref<IkvShape>(Value);
  }
  ImageChanged();
}

// Takes each kind through the getters, so an empty picture in the source clears the one here. Each
// of the three setters signals a change of its own; a caller that wants a single announcement must
// batch the updates.
void TkvImageCollectionImage::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TkvImageCollectionImage*>(Source)) {
    if (S == this) return;
    SetSVGImage(S->GetSVG());
    SetBitmap(S->GetBitmap());
    SetShape(S->GetShape());
    // Has to follow SetShape, which clears the text. It carries over a shape that the source could
    // only keep as XML.
    if (!FShape) FShapeXML = S->FShapeXML;
    return;
  }
  TPersistent::Assign(Source);
}

// Drops the pictures without signalling, unlike the setters called with nullptr, which also lets
// the destructor use it.
void TkvImageCollectionImage::Clear() {
  FBitmap.reset();
  FSVGImage.reset();
  FShape = nullptr;
  FShapeXML.clear();
}

void TkvImageCollectionImage::RenderToBitmap(TkvBitmap& Bitmap, int32_t Width, int32_t Height) {
  if (TkvSVGImage* S = GetSVG()) {
    S->RenderToBitmap(Bitmap, Width, Height, true);
  } else if (TkvBitmap* B = GetBitmap()) {
    Bitmap.Assign(B);
    // Resized to exactly Width by Height, so a bitmap of another aspect is stretched.
    Bitmap.Resize(Width, Height);
  } else if (IkvShape* Sh = GetShape()) {
    Bitmap.SetSize(Width, Height);
    // The shape need not cover the whole bitmap, so the pixels are zeroed first. Without a render
    // service the result is this blank bitmap.
    Bitmap.Clear(0);
    if (ShapeServices().RenderShapeFit) ShapeServices().RenderShapeFit(*Sh, Bitmap, true);
  }
}

void TkvImageCollectionImage::Changed() {
  if (OnChanged) OnChanged(this);
}

// Tells the item first, which leads to the registry's links, and the holder's own OnChanged
// afterwards. A holder made without an item has only the second.
void TkvImageCollectionImage::ImageChanged() {
  if (FItem) FItem->Changed(false);
  Changed();
}

// Loads straight into the held object and does not go through SetSVGImage, so streaming a form in
// signals no change.
void TkvImageCollectionImage::ReadSVG(TStream& S) {
  if (!FSVGImage) FSVGImage = std::make_unique<TkvSVGImage>();
  FSVGImage->LoadFromStream(S);
}

// Requires a held SVG: DefineProperties offers this writer only when GetSVG() finds one.
void TkvImageCollectionImage::WriteSVG(TStream& S) { FSVGImage->SaveToStream(S); }

void TkvImageCollectionImage::ReadBitmap(TStream& S) {
  if (!FBitmap) FBitmap = TkvBitmap::CreateBitmap(btGUI);
  bool Ok = false;
  try {
    Ok = FBitmap->LoadFromStream(S);
  } catch (const Exception&) {
    // A picture that does not decode is no picture; the rest of the stream still counts.
  }
  // Also drops a bitmap held before the read, so a failed load leaves no half-read picture behind.
  if (!Ok) FBitmap.reset();
}

void TkvImageCollectionImage::WriteBitmap(TStream& S) { FBitmap->SaveToStream(S); }

// Starts with the text form and turns it into a shape only if the service is there at this moment.
// Services registered later do not convert text that was already read.
void TkvImageCollectionImage::ReadShape(TStream& S) {
  TStringStream Text;
  Text.CopyFrom(S, 0);
  FShape = nullptr;
  FShapeXML = Text.DataString();
  if (const TkvShapeServices& Sv = ShapeServices(); Sv.ShapeFromXMLText) {
    FShape = Sv.ShapeFromXMLText(FShapeXML);
    // From here on the shape object is the source for writing. The text goes even when it held no
    // shape, which leaves the picture empty.
    FShapeXML.clear();
  }
}

void TkvImageCollectionImage::WriteShape(TStream& S) {
  // Prefers fresh XML made from the shape and falls back on the text kept from reading.
  const String Text = FShape && ShapeServices().ShapeToXMLText ? ShapeServices().ShapeToXMLText(*FShape) : FShapeXML;
  TStringStream Out(Text);
  S.CopyFrom(Out, 0);
}

// Uses one set of property names for both directions. The last argument of each call says whether
// there is anything to write, and the writers rely on it.
void TkvImageCollectionImage::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      u"SVG", [this](TStream& S) { ReadSVG(S); }, [this](TStream& S) { WriteSVG(S); }, GetSVG() != nullptr);
  Filer.DefineBinaryProperty(
      u"Bitmap", [this](TStream& S) { ReadBitmap(S); }, [this](TStream& S) { WriteBitmap(S); }, GetBitmap() != nullptr);
  // Kept text counts as a shape too, so loading and saving a form without the services does not
  // lose it.
  const bool HasShape = GetShape() != nullptr || (!FShape && !FShapeXML.empty());
  Filer.DefineBinaryProperty(
      u"Shape", [this](TStream& S) { ReadShape(S); }, [this](TStream& S) { WriteShape(S); }, HasShape);
}

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

TkvImageCollectionItem::TkvImageCollectionItem(TCollection* Collection)
    : TCollectionItem(Collection), FImage(std::make_unique<TkvImageCollectionImage>(this)) {
  // A virtual call made by the base constructor does not reach this class's SetCollection, so an
  // item created inside a collection takes its name here.
  NameOnJoining();
}

TkvImageCollectionItem::TkvImageCollectionItem(TCollection* Collection, TkvSVGImage* SVGImage)
    : TkvImageCollectionItem(Collection) {
  // The delegated constructor has finished by now: the item has its holder and has had its chance
  // to take a name before the picture signals a change.
  FImage->SetSVGImage(SVGImage);
}

TkvImageCollectionItem::TkvImageCollectionItem(TCollection* Collection, TkvBitmap* Bitmap)
    : TkvImageCollectionItem(Collection) {
  FImage->SetBitmap(Bitmap);
}

TkvImageCollectionItem::TkvImageCollectionItem(TCollection* Collection, IkvShape* Shape)
    : TkvImageCollectionItem(Collection) {
  FImage->SetShape(Shape);
}

TkvImageCollectionItem::~TkvImageCollectionItem() = default;

// Names an item once. While the index is negative it does nothing, and SetCollection tries again
// later. An item joining at index 2 becomes "Image2" and keeps that name when it is moved.
void TkvImageCollectionItem::NameOnJoining() {
  if (FNamed || Index() < 0) return;
  FNamed = true;
  FName = Format(u"Image%d", {Index()});
}

void TkvImageCollectionItem::SetCollection(TCollection* Value) {
  // The base call comes first because the name is built from the index the item has in its new
  // collection.
  TCollectionItem::SetCollection(Value);
  NameOnJoining();
}

void TkvImageCollectionItem::SetName(const String& Value) {
  // Set before the comparison, so giving an unnamed item an empty name on purpose also counts:
  // joining a collection later will not replace it.
  FNamed = true;
  if (FName == Value) return;
  FName = Value;
  Changed(false);
}

// Copies the pictures and the name. The name goes through SetName, so the copy counts as named and
// is not renamed when it joins a collection.
void TkvImageCollectionItem::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TkvImageCollectionItem*>(Source)) {
    if (S == this) return;
    FImage->Assign(S->FImage.get());
    SetName(S->FName);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TkvImageCollectionItem::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvImageCollectionItem*>(Dest)) {
    // Ends there, because Assign handles this type itself and does not hand over to its base
    // class.
    D->Assign(this);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

String TkvImageCollectionItem::GetDisplayName() { return FName.empty() ? TCollectionItem::GetDisplayName() : FName; }

// ---------------------------------------------------------------------------
// Item list
// ---------------------------------------------------------------------------

TkvImageCollectionItems::TkvImageCollectionItems(TPersistent* AOwner)
    : TCollection(CollectionItemClass<TkvImageCollectionItem>()), FOwner(AOwner) {}

// Adding the item and setting its picture would each signal a change; the update batch holds both
// back until EndUpdate. The catch block closes the batch on an exception, since an open one would
// keep holding back later changes.
template <class TPicture>
TkvImageCollectionItem* TkvImageCollectionItems::AddPicture(TPicture* Picture) {
  BeginUpdate();
  TkvImageCollectionItem* Item;
  try {
    // The cast holds because the constructor gave TCollection this item class to create.
    Item = static_cast<TkvImageCollectionItem*>(Add());
    if constexpr (std::is_same_v<TPicture, TkvSVGImage>)
      Item->Image()->SetSVGImage(Picture);
    else if constexpr (std::is_same_v<TPicture, TkvBitmap>)
      Item->Image()->SetBitmap(Picture);
    else
      Item->Image()->SetShape(Picture);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return Item;
}

TkvImageCollectionItem* TkvImageCollectionItems::Add(TkvSVGImage* SVGImage) { return AddPicture(SVGImage); }
TkvImageCollectionItem* TkvImageCollectionItems::Add(TkvBitmap* Bitmap) { return AddPicture(Bitmap); }
TkvImageCollectionItem* TkvImageCollectionItems::Add(IkvShape* Shape) { return AddPicture(Shape); }

// The item is appended and then moved, so its default name comes from the appended position:
// inserting at 0 into a list of three gives "Image3" at the front. The move happens after Add has
// closed its update batch.
TkvImageCollectionItem* TkvImageCollectionItems::Insert(TkvSVGImage* SVGImage, int32_t Index) {
  TkvImageCollectionItem* Item = Add(SVGImage);
  Item->SetIndex(Index);
  return Item;
}

TkvImageCollectionItem* TkvImageCollectionItems::Insert(TkvBitmap* Bitmap, int32_t Index) {
  TkvImageCollectionItem* Item = Add(Bitmap);
  Item->SetIndex(Index);
  return Item;
}

TkvImageCollectionItem* TkvImageCollectionItems::Insert(IkvShape* Shape, int32_t Index) {
  TkvImageCollectionItem* Item = Add(Shape);
  Item->SetIndex(Index);
  return Item;
}

void TkvImageCollectionItems::Assign(TPersistent* Source) {
  TCollection::Assign(Source);
  // Announces the new contents directly, whether or not the base class did so.
  Update(nullptr);
}

int32_t TkvImageCollectionItems::IndexOf(const TkvImageCollectionItem* Item) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I) == Item) return I;
  return -1;
}

// Checks the range so that callers can probe an index without an exception.
TkvImageCollectionItem* TkvImageCollectionItems::GetItem(int32_t Index) const {
  return Index >= 0 && Index < Count() ? static_cast<TkvImageCollectionItem*>(Items(Index)) : nullptr;
}

void TkvImageCollectionItems::SetItem(int32_t Index, TkvImageCollectionItem* Value) {
  if (Index >= 0 && Index < Count()) TCollection::SetItem(Index, Value);
}

void TkvImageCollectionItems::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  // An item list with another kind of owner, or with none, changes without any announcement.
  if (auto* C = dynamic_cast<TkvImageCollection*>(FOwner)) TkvImageCollectionList::Changed(C, C->Name());
}

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

TkvImageCollection::TkvImageCollection(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TkvImageCollectionItems>(this)) {
  // Comes last, when FItems exists, because registering calls handlers that may already look into
  // the collection.
  TkvImageCollectionList::AddCollection(this);
}

TkvImageCollection::~TkvImageCollection() {
  // Comes before the items are freed, so links hear of the removal while pictures they may have
  // looked up still exist.
  TkvImageCollectionList::RemoveCollection(this);
  FItems.reset();
}

void TkvImageCollection::SetName(const String& Value) {
  if (!TkvImageCollectionList::SetImageCollectionName(this, Value))
    throw EComponentError(u"Name must be unique across all Image Collections");
  TComponent::SetName(Value);
  // Sent after the rename, so a handler that looks the collection up by its new name can find it.
  TkvImageCollectionList::Changed(this, Name());
}

// The kind picked by the lambda also sets FindPicture's return type. The result still belongs to
// its item and must not be kept beyond a change of that picture or the end of the item.
TkvSVGImage* TkvImageCollection::GetSVG(const String& Name) const {
  return FindPicture(*FItems, Name, [](TkvImageCollectionImage* I) { return I ? I->GetSVG() : nullptr; });
}

TkvBitmap* TkvImageCollection::GetBitmap(const String& Name) const {
  return FindPicture(*FItems, Name, [](TkvImageCollectionImage* I) { return I ? I->GetBitmap() : nullptr; });
}

IkvShape* TkvImageCollection::GetShape(const String& Name) const {
  return FindPicture(*FItems, Name, [](TkvImageCollectionImage* I) { return I ? I->GetShape() : nullptr; });
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void RegisterImageListClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  Publish<TkvImageCollectionImage, TPersistent>();
  // Image, like Items below, is published without a setter: the owner keeps the one object made in
  // its constructor, and only the contents are replaced.
  Publish<TkvImageCollectionItem, TPersistent>()
      .Object(u"Image", &TkvImageCollectionItem::Image, nullptr)
      .Str(u"Name", &TkvImageCollectionItem::Name, &TkvImageCollectionItem::SetName);
  Publish<TkvImageCollection, TComponent>()
      .Object(u"Items", &TkvImageCollection::Items, nullptr)
      .Event(u"OnChange", &TkvImageCollection::OnChange);
  RegisterClass<TkvImageCollection>(u"TkvImageCollection");
}
