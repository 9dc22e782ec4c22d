// Value types of the class library shared by the bitmap, canvas and GPU layers: alpha
// colours, pixel formats and the mapped-bitmap record through which pixel memory is read
// and written. Then the base of every visual object: TFmxObject (the tree of children
// under a root), free notifications, TBounds, TPosition and TTimer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "FMX.Platform.h"
#include "System.Classes.h"
#include "System.Types.h"
#include "System.h"

// ---------------------------------------------------------------------------
// Alpha colours
// ---------------------------------------------------------------------------

// 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TAlphaColor = uint32_t;

// The bytes of an alpha colour in memory order (little-endian: B, G, R, A).
struct TAlphaColorRec {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  uint8_t A = 0;

  constexpr TAlphaColorRec() noexcept = default;
  constexpr explicit TAlphaColorRec(TAlphaColor Color) noexcept
      : B(uint8_t(Color)), G(uint8_t(Color >> 8)), R(uint8_t(Color >> 16)), A(uint8_t(Color >> 24)) {}
  constexpr TAlphaColor Color() const noexcept {
    return TAlphaColor(B) | (TAlphaColor(G) << 8) | (TAlphaColor(R) << 16) | (TAlphaColor(A) << 24);
  }
  constexpr bool operator==(const TAlphaColorRec&) const noexcept = default;
};

constexpr TAlphaColor MakeColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 0xFF) noexcept {
  return TAlphaColor(B) | (TAlphaColor(G) << 8) | (TAlphaColor(R) << 16) | (TAlphaColor(A) << 24);
}

// The named colours the program uses.
struct TAlphaColors {
  static constexpr TAlphaColor Null = 0x00000000;
  static constexpr TAlphaColor Alpha = 0xFF000000;
  static constexpr TAlphaColor Black = 0xFF000000;
  static constexpr TAlphaColor White = 0xFFFFFFFF;
  static constexpr TAlphaColor Red = 0xFFFF0000;
  static constexpr TAlphaColor Lime = 0xFF00FF00;
  static constexpr TAlphaColor Green = 0xFF008000;
  static constexpr TAlphaColor Blue = 0xFF0000FF;
  static constexpr TAlphaColor Yellow = 0xFFFFFF00;
  static constexpr TAlphaColor Gray = 0xFF808080;
  static constexpr TAlphaColor Silver = 0xFFC0C0C0;
  static constexpr TAlphaColor Black50 = 0x80000000;  // not a class-library name; half black
};

// ---------------------------------------------------------------------------
// Pixel formats
// ---------------------------------------------------------------------------

// Ordinals are stored and compared; the names give the channels from the lowest bits (or
// the first byte) up: BGRA is blue, green, red, alpha in memory; BGR_565 is a
// little-endian word with blue in bits 0-4, green 5-10, red 11-15.
enum class TPixelFormat : uint8_t {
  None,      // 0 bytes
  RGB,       // 3: R, G, B
  RGBA,      // 4: R, G, B, A
  BGR,       // 3: B, G, R
  BGRA,      // 4: B, G, R, A
  RGBA16,    // 8: four 16-bit channels R, G, B, A
  BGR_565,   // 2
  BGRA4,     // 2: word, B 0-3, G 4-7, R 8-11, A 12-15
  BGR4,      // 2: as BGRA4 without alpha
  BGR5_A1,   // 2: word, B 0-4, G 5-9, R 10-14, A 15
  BGR5,      // 2: as BGR5_A1 without alpha
  BGR10_A2,  // 4: dword, B 0-9, G 10-19, R 20-29, A 30-31
  RGB10_A2,  // 4: dword, R 0-9, G 10-19, B 20-29, A 30-31
  L,         // 1: luminance
  LA,        // 2: L, A
  LA4,       // 1: L 0-3, A 4-7
  L16,       // 2: 16-bit luminance
  A,         // 1: alpha only
  R16F,      // 2: half float red
  RG16F,     // 4: half floats R, G
  RGBA16F,   // 8: half floats R, G, B, A
  R32F,      // 4: float red
  RG32F,     // 8: floats R, G
  RGBA32F,   // 16: floats R, G, B, A
};

inline constexpr int32_t PixelFormatCount = 24;

// Bytes per pixel of each format, by ordinal.
inline constexpr int32_t PixelFormatBytes[PixelFormatCount] = {0, 3, 4, 3, 4, 8, 2, 2, 2, 2, 2, 4,
                                                               4, 1, 2, 1, 2, 1, 2, 4, 8, 4, 8, 16};

constexpr int32_t PixelFormatBytesPerPixel(TPixelFormat Format) noexcept {
  return uint8_t(Format) < PixelFormatCount ? PixelFormatBytes[uint8_t(Format)] : 0;
}

// ---------------------------------------------------------------------------
// Mapped bitmap data
// ---------------------------------------------------------------------------

enum class TMapAccess : uint8_t { Read, Write, ReadWrite };

// The memory of a mapped bitmap: valid between the bitmap's Map and Unmap. Rows are top
// row first; Pitch is the distance in bytes from one row to the next.
struct TBitmapData {
  void* Data = nullptr;
  int32_t Pitch = 0;

  TBitmapData() noexcept = default;
  TBitmapData(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat,
              TMapAccess AAccess = TMapAccess::Read) noexcept
      : FWidth(AWidth), FHeight(AHeight), FPixelFormat(APixelFormat), FMapAccess(AAccess) {}

  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  TMapAccess MapAccess() const noexcept { return FMapAccess; }
  int32_t BytesPerPixel() const noexcept { return PixelFormatBytesPerPixel(FPixelFormat); }
  int32_t BytesPerLine() const noexcept { return FWidth * BytesPerPixel(); }

  void* GetScanline(int32_t Row) const noexcept { return static_cast<uint8_t*>(Data) + int64_t(Row) * Pitch; }
  void* GetPixelAddr(int32_t X, int32_t Y) const noexcept {
    return static_cast<uint8_t*>(GetScanline(Y)) + int64_t(X) * BytesPerPixel();
  }
  // Through the pixel-format conversions (FMX.PixelFormats.h).
  TAlphaColor GetPixel(int32_t X, int32_t Y) const noexcept;
  void SetPixel(int32_t X, int32_t Y, TAlphaColor Color) noexcept;
  // Copies Source's rows (BytesPerLine each) into this one; both of the same size and format.
  void Copy(const TBitmapData& Source) noexcept;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FPixelFormat = TPixelFormat::None;
  TMapAccess FMapAccess = TMapAccess::Read;
};

// ---------------------------------------------------------------------------
// Drawing and text enumerations
// ---------------------------------------------------------------------------

// The corners of a rectangle that FillRect/DrawRect shape with their radii.
enum class TCorner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
using TCorners = TSet<TCorner>;
inline constexpr TCorners AllCorners{TCorner::TopLeft, TCorner::TopRight, TCorner::BottomLeft, TCorner::BottomRight};
// Round: a quarter ellipse; Bevel: a straight cut; InnerRound: a quarter ellipse curving
// inwards (centred on the corner); InnerLine: two straight lines meeting at the point a
// radius in from the corner.
enum class TCornerType : uint8_t { Round, Bevel, InnerRound, InnerLine };
// The sides that DrawRectSides strokes.
enum class TSide : uint8_t { Top, Left, Bottom, Right };
using TSides = TSet<TSide>;
inline constexpr TSides AllSides{TSide::Top, TSide::Left, TSide::Bottom, TSide::Right};

// Leading is left (top) in left-to-right text, Trailing right (bottom).
enum class TTextAlign : uint8_t { Center, Leading, Trailing };
// Where text that does not fit is cut, with an ellipsis: nowhere, after any character, or
// after a whole word.
enum class TTextTrimming : uint8_t { None, Character, Word };
enum class TFillTextFlag : uint8_t { RightToLeft };
using TFillTextFlags = TSet<TFillTextFlag>;

// ===========================================================================
// The visual object tree
// ===========================================================================
// Everything below runs on the main thread.

class TFmxObject;
class TAnimation;
class TControl;
class TEffect;

// Told when an object it listens to is freed (TFmxObject::AddFreeNotify). AObject is
// being destroyed: compare the pointer, do not call into it.
class IFreeNotification : public virtual IInterface {
 public:
  virtual void FreeNotification(TObject* AObject) = 0;
  // The listener as an object of the tree (TFmxObject answers itself), else nullptr.
  virtual TFmxObject* FreeNotificationObject() noexcept { return nullptr; }
};

// The object at the top of a tree (a form, a popup, a style container). A later layer
// adds focus and capture.
class IRoot : public virtual IInterface {
 public:
  virtual TFmxObject* GetObject() = 0;
};

// The children of an object, in order (read-only view).
class TFmxChildrenList {
 public:
  int32_t Count() const { return int32_t(FItems.size()); }
  TFmxObject* operator[](int32_t Index) const { return FItems[size_t(Index)]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  friend class TFmxObject;
  std::vector<TFmxObject*> FItems;
};

// The listeners of one object's free notification, in the order they came. A shared style
// element can have thousands (every look's colour resource resolved to it), so finding one
// must not walk them all: removing leaves a hole that a compaction takes out once holes
// outnumber listeners, and past a few listeners a hash index gives each one's place.
class TFreeNotifyList {
 public:
  TFreeNotifyList();
  ~TFreeNotifyList();
  bool Empty() const noexcept { return FLive == 0; }
  size_t Count() const noexcept { return FLive; }
  bool Contains(IFreeNotification* AListener) const { return Find(AListener) != NotFound; }
  // False when it is there already.
  bool Add(IFreeNotification* AListener);
  // False when it is not there.
  bool Remove(IFreeNotification* AListener);
  // Takes out and gives the listener that came last (nullptr when there is none).
  IFreeNotification* PopLast();

 private:
  static constexpr size_t NotFound = size_t(-1);
  static constexpr size_t IndexFrom = 16;
  size_t Find(IFreeNotification* AListener) const;
  void TrimHoles();
  void Compact();
  void BuildIndex();

  std::vector<IFreeNotification*> FItems;  // nullptr: a removed listener's hole
  size_t FLive = 0;
  struct TIndex;
  std::unique_ptr<TIndex> FIndex;  // place of each listener, once there are more than a few
};

// A component with an ordered list of children and a parent. A parent frees its
// children when it is freed (DeleteChildren), so an object added to a parent is the
// parent's to free unless it is taken out again; freeing a child takes it out of its
// parent first. Ownership (Owner, the component that frees it) and parenthood are
// independent: the one that comes first frees it, and the other forgets it. A parent
// being freed frees its children, the last first, without calling its own hooks.
//
// Adding: AddObject(C) and InsertObject(Index, C) call the virtual DoAddObject or
// DoInsertObject; these take C out of its old parent (through that parent's
// RemoveObject), put it into the list, then call, in this order: C's DoRootChanged (and
// its descendants', when the root changed), C's ParentChanged, this object's
// ChangeChildren. RemoveObject(C) calls DoRemoveObject, which takes C out of the list and
// calls C's DoRootChanged (when the root changed), C's ParentChanged and this object's
// ChangeChildren. Parent = P is P->AddObject(this), or RemoveObject from the current
// parent for nullptr; making an object the child of itself or of one of its
// descendants raises EInvalidOperation "Cannot make an object the parent of itself or of
// its ancestor". Changing Index moves the object among its siblings and calls its
// ChangeOrder.
//
// Root is the nearest object, from this one up through the parents, that implements
// IRoot; nullptr when there is none. Roots are forms, popups, scenes and style containers:
// a control never implements IRoot.
//
// Updates: BeginUpdate/EndUpdate nest and pass down to the children (a child added to an
// updating parent joins its update count, and leaves it when taken out); the last
// EndUpdate calls DoEndUpdate (children first). EndUpdate without BeginUpdate is a fault
// of the caller: it asserts and leaves the count at 0.
//
// Free notifications: AddFreeNotify(L) makes L's FreeNotification(this) run when this
// object is freed. When L is itself a TFmxObject the link goes both ways: if L is freed
// first it leaves this object's list, so nothing is called on a freed listener. Any other
// listener must RemoveFreeNotify itself before it goes.
//
// Style resources: StyleName names the object for FindStyleResource, which searches the
// descendants depth first (an object before its children, children in order) for the
// first whose StyleName equals the lookup without regard to case, and gives that object
// or, with Clone, a clone of it that the caller owns. A parentless object searched again
// with its tree unchanged (a style, asked by every look made from it) answers from an
// index of its descendants' names, dropped by any change of the tree below it: an object
// joining, leaving or moving among its siblings, or a style name set. An object with a
// StyleName and no parent is in the process's resource pool, found by the free function
// FindStyleResource. SetStyleName and Loaded call the virtual AddToResourcePool whether
// or not there is a parent (the base pools only parentless objects); overrides call the
// base and may add what the style name means to them.
//
// Holders: SetHolderParent(P) hangs an empty parentless object below P without making it
// one of P's children: it and what it holds have P's root, but no walk down the tree
// (painting, preparing, triggers, updates, style lookups, root changes) reaches them. An
// object moved into a holder from a parent of the same root, or out of one into such a
// parent, stays in its root: the parents' RemoveObject and AddObject hooks run, the object
// is not pooled on the way, no root change is told, and its ParentChanged runs once, at
// the end. A holder is kept (a list's shelf of spare looks) by an owner that frees it, or
// lets it go with SetHolderParent(nullptr), and follows its parent's root changes itself.
//
// Clone(AOwner) writes this object (without its name) and its stored children to a form
// stream and reads that into a new object of the same registered class, which then
// joins AOwner: the copy has every published property that differs from its default,
// and its children, owned by the copy, keep their names. An unregistered class raises
// EInvalidOperation "Cannot clone an object of a class that is not registered".
class TFmxObject : public TComponent, public IFreeNotification {
 public:
  explicit TFmxObject(TComponent* AOwner);
  ~TFmxObject() override;

  // Interfaces on a component are not counted: the owner or the parent frees it.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  void AddObject(TFmxObject* AObject);
  void InsertObject(int32_t Index, TFmxObject* AObject);
  void RemoveObject(TFmxObject* AObject);
  void RemoveObject(int32_t Index);
  // Frees every child, the last one first.
  void DeleteChildren();
  // True when AObject is a descendant of this object.
  bool IsChild(const TFmxObject* AObject) const;
  void BringToFront();
  void SendToBack();
  void BringChildToFront(TFmxObject* Child);
  void SendChildToBack(TFmxObject* Child);

  const TFmxChildrenList& Children() const { return FChildren; }
  int32_t ChildrenCount() const { return FChildren.Count(); }
  // This object as a control, or nullptr: the test every walk over children makes, so it
  // answers without a type search.
  virtual TControl* AsControlObject() noexcept { return nullptr; }
  // The same for the tree walks of triggers, which ask every object of a look.
  virtual TAnimation* AsAnimationObject() noexcept { return nullptr; }
  virtual TEffect* AsEffectObject() noexcept { return nullptr; }
  TFmxObject* Parent() const { return FParent; }
  void SetParent(TFmxObject* Value);
  // See "Holders" above.
  void SetHolderParent(TFmxObject* AParent);
  bool IsHolder() const { return FHolder; }
  IRoot* Root() const;
  // The position among the parent's children; -1 without a parent.
  int32_t Index() const { return FParent ? FIndex : -1; }
  void SetIndex(int32_t Value);

  const String& StyleName() const { return FStyleName; }
  void SetStyleName(const String& Value);
  // False: the object is not written with its parent's stream (nor cloned with it).
  bool Stored() const { return FStored; }
  void SetStored(bool Value) { FStored = Value; }
  TObject* TagObject() const { return FTagObject; }
  void SetTagObject(TObject* Value) { FTagObject = Value; }
  float TagFloat() const { return FTagFloat; }
  void SetTagFloat(float Value) { FTagFloat = Value; }
  const String& TagString() const { return FTagString; }
  void SetTagString(const String& Value) { FTagString = Value; }

  virtual TFmxObject* FindStyleResource(const String& AStyleLookup, bool Clone = false);
  TFmxObject* Clone(TComponent* AOwner);

  void AddFreeNotify(IFreeNotification* AObject);
  void RemoveFreeNotify(IFreeNotification* AObject);
  // TComponent's link (FreeNotification(TComponent*)) stays available beside the
  // listener's operation.
  using TComponent::FreeNotification;

  virtual void BeginUpdate();
  virtual void EndUpdate();
  virtual bool IsUpdating() const { return FUpdating > 0; }

  // Streaming: the stored children, the parent as the parent component.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int32_t Order) override;
  TComponent* GetParentComponent() const override { return FParent; }
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* Value) override;

 protected:
  virtual void DoAddObject(TFmxObject* AObject);
  virtual void DoInsertObject(int32_t Index, TFmxObject* AObject);
  virtual void DoRemoveObject(TFmxObject* AObject);
  // The parent of this object changed.
  virtual void ParentChanged() {}
  // The list of children changed (an object was added or removed).
  virtual void ChangeChildren() {}
  // This object's index among its siblings changed.
  virtual void ChangeOrder() {}
  // The root of this object changed.
  virtual void DoRootChanged() {}
  virtual void DoEndUpdate() {}
  virtual void AddToResourcePool();
  virtual void RemoveFromResourcePool();
  void FreeNotification(TObject* /*AObject*/) override {}
  TFmxObject* FreeNotificationObject() noexcept override { return this; }
  void Loaded() override;

 private:
  void InsertChild(int32_t Index, TFmxObject* AObject);
  void ResetChildrenIndices(int32_t From);
  void RootChangedFrom(IRoot* OldRoot);
  static void NotifyRootChanged(TFmxObject* AObject);

  // The style names below this parentless object, for FindStyleResource; dropped when the
  // tree below changes (StyleTreeChanged) and when the object gets a parent.
  struct TStyleNameIndex;
  std::unique_ptr<TStyleNameIndex> FStyleNameIndex;
  void StyleTreeChanged();
  TFmxObject* FindStyleChildNamed(const String& AStyleLookup);

  TFmxChildrenList FChildren;
  TFmxObject* FParent = nullptr;
  int32_t FIndex = -1;
  String FStyleName;
  bool FStored = true;
  int32_t FUpdating = 0;
  TObject* FTagObject = nullptr;
  float FTagFloat = 0;
  String FTagString;
  TFreeNotifyList FNotifyList;           // told when this object is freed
  std::vector<TFmxObject*> FNotifiedBy;  // objects whose FNotifyList holds this one
  // Kept by TControl: n when the child controls are n in number with tab orders 0 .. n - 1,
  // -1 when not known. A control joining then takes n without a look at its siblings (a
  // list filled with 10,000 rows would look at all of them for each).
  friend class TControl;
  int32_t FDenseTabOrders = -1;
  bool FHolder = false;     // hangs below FParent without being one of its children
  bool FQuietMove = false;  // moving into or out of a holder within its root
};

// The children of an object as they were when it was made, for a walk whose handlers may
// add or take children out on the way (trigger walks). A few children, as the parts of a
// look have, are held without allocating.
class TFmxChildrenSnapshot {
 public:
  explicit TFmxChildrenSnapshot(const TFmxObject* AObject) {
    const TFmxChildrenList& L = AObject->Children();
    FCount = size_t(L.Count());
    if (FCount <= std::size(FInline)) {
      std::copy(L.begin(), L.end(), FInline);
      FData = FInline;
    } else {
      FHeap.assign(L.begin(), L.end());
      FData = FHeap.data();
    }
  }
  TFmxChildrenSnapshot(const TFmxChildrenSnapshot&) = delete;
  TFmxChildrenSnapshot& operator=(const TFmxChildrenSnapshot&) = delete;
  TFmxObject* const* begin() const noexcept { return FData; }
  TFmxObject* const* end() const noexcept { return FData + FCount; }

 private:
  TFmxObject* FInline[16];
  std::vector<TFmxObject*> FHeap;
  TFmxObject* const* FData = nullptr;
  size_t FCount = 0;
};

// The resource pool: objects with a style name and no parent, found by style name
// without regard to case (the last added first).
void AddResource(TFmxObject* AObject);
void RemoveResource(TFmxObject* AObject);
TFmxObject* FindStyleResource(const String& AStyleLookup);

// Registers the classes of this module with the class registry and publishes their
// properties ("StyleName"; "X", "Y"; "Left", "Top", "Right", "Bottom"; "Enabled",
// "Interval", "OnTimer"), once; later calls do nothing.
void RegisterFmxTypesClasses();

// ---------------------------------------------------------------------------
// TBounds, TPosition
// ---------------------------------------------------------------------------

// Four distances (margins, padding) or a rectangle's edges. Setting a value that differs
// (by more than a thousandth) calls OnChange once; SetRect changes all four and calls it
// once.
class TBounds : public TPersistent {
 public:
  explicit TBounds(const TRectF& ADefaultValue = TRectF());

  void Assign(TPersistent* Source) override;

  float Left() const { return FLeft; }
  float Top() const { return FTop; }
  float Right() const { return FRight; }
  float Bottom() const { return FBottom; }
  void SetLeft(float Value);
  void SetTop(float Value);
  void SetRight(float Value);
  void SetBottom(float Value);
  TRectF Rect() const { return TRectF(FLeft, FTop, FRight, FBottom); }
  void SetRect(const TRectF& Value);
  float Width() const { return FRight - FLeft; }
  float Height() const { return FBottom - FTop; }
  const TRectF& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const TRectF& Value) { FDefaultValue = Value; }
  bool Equals(const TBounds& Other) const;
  bool Empty() const;
  // Whether each edge differs from its default (written to streams).
  bool StoreLeft() const;
  bool StoreTop() const;
  bool StoreRight() const;
  bool StoreBottom() const;

  TNotifyEvent OnChange;

 protected:
  virtual void DoChange();

 private:
  float FLeft = 0;
  float FTop = 0;
  float FRight = 0;
  float FBottom = 0;
  TRectF FDefaultValue;
};

// A point with change events: OnChangeX or OnChangeY for the coordinate that changed
// (by more than a thousandth), then OnChange once per operation.
class TPosition : public TPersistent {
 public:
  explicit TPosition(const TPointF& ADefaultValue = TPointF());

  void Assign(TPersistent* Source) override;

  float X() const { return FX; }
  float Y() const { return FY; }
  void SetX(float Value);
  void SetY(float Value);
  TPointF Point() const { return TPointF(FX, FY); }
  void SetPoint(const TPointF& Value);
  const TPointF& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const TPointF& Value) { FDefaultValue = Value; }
  bool Empty() const;
  bool StoreX() const;
  bool StoreY() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeX;
  TNotifyEvent OnChangeY;

 protected:
  virtual void DoChange();
  virtual void DoChangeX();
  virtual void DoChangeY();

 private:
  float FX = 0;
  float FY = 0;
  TPointF FDefaultValue;
};

// ---------------------------------------------------------------------------
// TTimer
// ---------------------------------------------------------------------------

// Calls OnTimer every Interval milliseconds while Enabled, through the platform's timer
// service (IFMXTimerService, FMX.Platform.h). The timer runs only when it is enabled,
// has an interval above 0 and an OnTimer handler, and is not loading, designing or being
// destroyed; any change of these restarts it. A timer freed or disabled in its own
// OnTimer is not called again. Starting a timer without a timer service raises
// EUnsupportedPlatformService "Unsupported platform service: IFMXTimerService". An
// OnTimer bound by a stream takes effect at Loaded (or the next change of Enabled or
// Interval).
class TTimer : public TFmxObject {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

 protected:
  void Loaded() override;
  virtual void Timer();
  virtual void DoOnTimer();
  void UpdateTimer();
  void KillTimer();

 private:
  friend void RegisterFmxTypesClasses();
  bool FEnabled = true;
  uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  uintptr_t FHandle = 0;
  // The service that made FHandle (it stays the one to destroy it, even when the
  // registry's service changes meanwhile).
  Ref<IFMXTimerService> FTimerService;
};
