// Image collections: named components holding named pictures (an SVG image, a bitmap or a
// vector shape per item), designed into forms and data modules, and the process-wide
// registry that knows every collection by name. Controls name a picture by a collection
// name and an image name only; change links tell them when a collection takes the name
// they watch, changes, or goes away (then with a nil sender).
//
// Names: collections are looked up by exact name (letter case matters); change links
// match the collection name without regard to ASCII letter case; items match without
// regard to ASCII letter case. Renaming a collection raises EComponentError "Name must be
// unique across all Image Collections" only when the collection already is the first
// registered one of that name (another collection's name is accepted: forms holding
// collections of the same name load side by side).
//
// Streaming: a collection publishes Items (each item its Name and Image); an item's image
// holder writes the binary properties "SVG" (the SVG text), "Bitmap" (the bitmap encoded
// in the format it was loaded from, PNG when none) and "Shape" (the shape's XML text, in
// UTF-8), each only when that picture is present and not empty. Reading them fires no
// change notification; a property that does not decode leaves that picture empty and the
// rest of the stream is read. Without the shapes subsystem's services a "Shape" keeps its
// XML text and is written back unchanged.
//
// Main thread only; the registry has no lock. It lives until the process ends; after it is
// gone, collections and links destroyed later skip unregistering.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "System.Classes.h"
#include "System.Types.h"

class TkvBitmap;
class TkvSVGImage;
class TkvImageCollection;
class TkvImageCollectionItem;

// ---------------------------------------------------------------------------
// Vector shapes, as the shapes subsystem provides them
// ---------------------------------------------------------------------------

// A vector shape: its size in its own units and whether it has any geometry.
class IkvShape : public virtual IInterface {
 public:
  virtual float Width() = 0;
  virtual float Height() = 0;
  virtual bool IsEmpty() = 0;
};

// The shapes subsystem's services, registered by it at start (main thread): a shape as
// XML text ("xml" root element) and back (nil when the text holds none), and a shape
// rendered fitted into a bitmap (centred along the free axis when Center).
struct TkvShapeServices {
  std::function<String(IkvShape& Shape)> ShapeToXMLText;
  std::function<Ref<IkvShape>(const String& XMLText)> ShapeFromXMLText;
  std::function<void(IkvShape& Shape, TkvBitmap& Bitmap, bool Center)> RenderShapeFit;
};
// Replaces the registered services; a default-constructed record removes them.
void RegisterShapeServices(const TkvShapeServices& Services);
const TkvShapeServices& ShapeServices();

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

class TkvImageCollectionChangeLink : public TObject {
 public:
  TkvImageCollectionChangeLink() = default;
  // Unregisters the link (when the registry still exists).
  ~TkvImageCollectionChangeLink() override;

  // OnChange(Sender) when assigned.
  void Change();

  TkvImageCollection* Sender() const noexcept { return FSender; }
  void SetSender(TkvImageCollection* Value) noexcept { FSender = Value; }
  TNotifyEvent OnChange;
  TNotifyEvent OnDestroy;  // for the client; not fired here

 private:
  TkvImageCollection* FSender = nullptr;
};

// The registry's operations work on the process-wide instance; after it is gone they find
// nothing and do nothing.
class TkvImageCollectionList : public TObject {
 public:
  TkvImageCollectionList();
  ~TkvImageCollectionList() override;

  // The process-wide instance; nullptr once the process has freed it.
  static TkvImageCollectionList* Instance();

  static int32_t GetCount();
  // Registered at the end (once), announced under its name.
  static void AddCollection(TkvImageCollection* C);
  // Announced under its name with a nil sender.
  static void RemoveCollection(TkvImageCollection* C);
  // The first registered collection of exactly that name; nullptr when none.
  static TkvImageCollection* FindImageCollection(const String& CollectionName);
  static void GetImageCollectionNames(TStrings& aList);
  // True unless the first registered collection named NewName is ImageCollection.
  static bool SetImageCollectionName(TkvImageCollection* ImageCollection, const String& NewName);
  // Calls OnChange(Sender) of every link watching aName (ASCII case ignored), in the
  // order they were registered.
  static void Changed(TkvImageCollection* Sender, const String& aName);
  // Watches aName (moved to the end when it was registered before).
  static void RegisterChanges(const String& aName, TkvImageCollectionChangeLink* Value);
  static void UnRegisterChanges(TkvImageCollectionChangeLink* Value);
  // The SVG item ItemName of the collection rendered at Size × Scale (rounded, ties to
  // even) fitted with its aspect; an empty bitmap when there is no such SVG item.
  static void LoadBitmap(TkvBitmap& Bitmap, const String& CollectionName, const String& ItemName, const TSizeF& Size,
                         float Scale);

 private:
  struct TClient {
    String Name;
    TkvImageCollectionChangeLink* Link;
  };
  std::vector<TkvImageCollection*> FList;  // registered, in order; not owned
  std::vector<TClient> FClients;           // in registration order; links not owned
};

// ---------------------------------------------------------------------------
// Pictures of an item
// ---------------------------------------------------------------------------

class TkvImageCollectionImage : public TPersistent {
 public:
  explicit TkvImageCollectionImage(TkvImageCollectionItem* AItem = nullptr);
  ~TkvImageCollectionImage() override;

  // The picture of that kind when present and not empty, else nullptr.
  TkvSVGImage* GetSVG();
  TkvBitmap* GetBitmap();
  IkvShape* GetShape();
  bool Valid();
  // The SVG's, else the bitmap's, else a sized shape's width / height; 1 otherwise.
  double AspectRatio();

  // The held pictures as they are (possibly empty); the setters hold a copy of Value
  // (nullptr clears) and signal the change.
  TkvSVGImage* SVGImage() const noexcept { return FSVGImage.get(); }
  void SetSVGImage(TkvSVGImage* Value);
  TkvBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  void SetBitmap(TkvBitmap* Value);
  IkvShape* Shape() const noexcept { return FShape.get(); }
  void SetShape(IkvShape* Value);

  // From another holder: its SVG image, bitmap and shape, in that order (a missing one
  // clears).
  void Assign(TPersistent* Source) override;
  void Clear();
  // The SVG (aspect kept), else the bitmap resampled, else the shape fitted and centred;
  // Bitmap is left alone when there is nothing to render.
  void RenderToBitmap(TkvBitmap& Bitmap, int32_t Width, int32_t Height);

  // OnChanged(this) when assigned.
  void Changed();
  TNotifyEvent OnChanged;

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void ImageChanged();
  void ReadSVG(TStream& S);
  void WriteSVG(TStream& S);
  void ReadBitmap(TStream& S);
  void WriteBitmap(TStream& S);
  void ReadShape(TStream& S);
  void WriteShape(TStream& S);

  TkvImageCollectionItem* FItem;
  std::unique_ptr<TkvBitmap> FBitmap;
  std::unique_ptr<TkvSVGImage> FSVGImage;
  Ref<IkvShape> FShape;
  String FShapeXML;  // a streamed shape kept as text while no shape services exist
};

// ---------------------------------------------------------------------------
// Items and collections
// ---------------------------------------------------------------------------

class TkvImageCollectionItem : public TCollectionItem {
 public:
  // Named "Image<index>" with the index it takes when it joins its first collection.
  explicit TkvImageCollectionItem(TCollection* Collection);
  TkvImageCollectionItem(TCollection* Collection, TkvSVGImage* SVGImage);
  TkvImageCollectionItem(TCollection* Collection, TkvBitmap* Bitmap);
  TkvImageCollectionItem(TCollection* Collection, IkvShape* Shape);
  ~TkvImageCollectionItem() override;

  const String& Name() const noexcept { return FName; }
  void SetName(const String& Value);
  TkvImageCollectionImage* Image() const noexcept { return FImage.get(); }
  void SetImage(TkvImageCollectionImage* Value) { FImage->Assign(Value); }

  void SetCollection(TCollection* Value) override;
  void Assign(TPersistent* Source) override;
  double AspectRatio() { return FImage->AspectRatio(); }
  void RenderToBitmap(TkvBitmap& Bitmap, int32_t Width, int32_t Height) {
    FImage->RenderToBitmap(Bitmap, Width, Height);
  }

 protected:
  void AssignTo(TPersistent* Dest) override;
  String GetDisplayName() override;

 private:
  friend class TkvImageCollectionImage;
  void NameOnJoining();

  String FName;
  std::unique_ptr<TkvImageCollectionImage> FImage;
  bool FNamed = false;
};

class TkvImageCollectionItems : public TCollection {
 public:
  explicit TkvImageCollectionItems(TPersistent* AOwner);

  using TCollection::Add;
  using TCollection::Insert;
  // A new item holding a copy of the picture, inside one update batch.
  TkvImageCollectionItem* Add(TkvSVGImage* SVGImage);
  TkvImageCollectionItem* Add(TkvBitmap* Bitmap);
  TkvImageCollectionItem* Add(IkvShape* Shape);
  // Add, then moved to Index.
  TkvImageCollectionItem* Insert(TkvSVGImage* SVGImage, int32_t Index);
  TkvImageCollectionItem* Insert(TkvBitmap* Bitmap, int32_t Index);
  TkvImageCollectionItem* Insert(IkvShape* Shape, int32_t Index);

  void Assign(TPersistent* Source) override;
  int32_t IndexOf(const TkvImageCollectionItem* Item) const;
  // nullptr outside 0 .. Count - 1.
  TkvImageCollectionItem* GetItem(int32_t Index) const;
  // Ignored outside 0 .. Count - 1.
  void SetItem(int32_t Index, TkvImageCollectionItem* Value);

 protected:
  // Announces the owning collection's change in the registry.
  void Update(TCollectionItem* Item) override;
  TPersistent* GetOwner() override { return FOwner; }

 private:
  template <class TPicture>
  TkvImageCollectionItem* AddPicture(TPicture* Picture);

  TPersistent* FOwner;
};

class TkvImageCollection : public TComponent {
 public:
  // Registered (with an empty name) from construction to destruction.
  explicit TkvImageCollection(TComponent* AOwner);
  ~TkvImageCollection() override;

  // Raises EComponentError "Name must be unique across all Image Collections" (see the
  // top of this file); otherwise renames and announces the new name.
  void SetName(const String& Value) override;

  TkvImageCollectionItems* Items() const noexcept { return FItems.get(); }
  TNotifyEvent OnChange;

  // The first item of that name (ASCII case ignored) holding a non-empty picture of that
  // kind; nullptr when none.
  TkvSVGImage* GetSVG(const String& Name) const;
  TkvBitmap* GetBitmap(const String& Name) const;
  IkvShape* GetShape(const String& Name) const;

 private:
  std::unique_ptr<TkvImageCollectionItems> FItems;
};

// Publishes and registers the classes of this module for form streams (once).
void RegisterImageListClasses();
