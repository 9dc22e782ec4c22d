/*
 * Keeps the descriptive texts, revisions and cached hashes of a show resource, and carries them
 * between resources and data set rows. Changes under the resource's lock mark the hashes stale,
 * and the next query computes them again. Two hashes of the same content form the 64-bit key by
 * which painters find data they can share. The way to presentation, controller and renderer leads
 * through the element, so it is open only while one is set. Destruction first unlinks the
 * painters, and a prepare hold can put it off.
 */
#include "LM.Presentations.h"

#include <cassert>

#include "KV.DataSet.h"
#include "KV.PolygonWrap.h"

namespace {

// Under the resource's lock for the scope.
// The offset basis of the content's second hash: the FNV-1a basis of the 64-bit variant's low
// half, unrelated to the 32-bit basis.
constexpr uint32_t SecondHashBasis = 0x84222325u;

// Holds the resource's lock for a scope. The resource must outlive the guard, and guards may nest,
// because the lock is re-entrant.
class TResourceLock {
 public:
  explicit TResourceLock(TkvShowResource* Resource) : FResource(Resource) { FResource->Lock(); }
  ~TResourceLock() { FResource->UnLock(); }
  TResourceLock(const TResourceLock&) = delete;
  TResourceLock& operator=(const TResourceLock&) = delete;

 private:
  TkvShowResource* FResource;
};

void SetFieldText(TkvDataSet* Set, const String& Name, const String& Value) {
  Set->AddField(Name, dtStr)->SetAsString(Value);
}

void SetFieldInt64(TkvDataSet* Set, const String& Name, int64_t Value) {
  Set->AddField(Name, dtInt64)->SetAsInt64(Value);
}

}  // namespace

// Throws both for an index past the end and for a null entry, so callers can use the returned set
// without a test. An empty vector fails already at index 0.
TkvDataSet* ResourceRowSet(const std::vector<TkvDataSet*>& Sets, size_t Index) {
  if (Index >= Sets.size() || Sets[Index] == nullptr) throw EArgumentOutOfRangeException(u"Argument out of range");
  return Sets[Index];
}

// A missing column and a value that cannot be converted both give an empty text, so one bad column
// does not stop a row from loading. Set itself must not be null.
String ResourceFieldText(TkvDataSet* Set, const String& Name) {
  TkvField* Field = Set->FindField(Name);
  if (Field == nullptr) return {};
  try {
    return Field->AsString();
  } catch (const Exception&) {
    return {};
  }
}

// Returns 0 for a missing column as well as for a failed conversion; callers cannot tell either
// from a stored 0.
int64_t ResourceFieldInt64(TkvDataSet* Set, const String& Name) {
  TkvField* Field = Set->FindField(Name);
  if (Field == nullptr) return 0;
  try {
    return Field->AsInt64();
  } catch (const Exception&) {
    return 0;  // a number out of range (NaN, infinity) in a mistyped column
  }
}

double ResourceFieldDouble(TkvDataSet* Set, const String& Name) {
  TkvField* Field = Set->FindField(Name);
  if (Field == nullptr) return 0;
  try {
    return Field->AsDouble();
  } catch (const Exception&) {
    return 0;
  }
}

// Hashes the text in its Variant form, so the result depends on how FNVHashUpdateVariant treats a
// string.
void FNVHashUpdateResourceString(const String& Value, uint32_t& Hash) { FNVHashUpdateVariant(Variant(Value), Hash); }

TkvShowResource::TkvShowResource() : FLock(new TkvCriticalSection()) {}

TkvShowResource::~TkvShowResource() {
  // The element link goes first, so that the painters let go of this resource without
  // freeing it once more.
  TkvSlideElement* E = FElement;
  // Cleared before the painters are told, while the local copy still leads to them.
  FElement = nullptr;
  if (E != nullptr)
    for (TkvElementPainter* P : {E->BackgroundPainter(), E->ForegroundPainter(), E->ShapePainter()})
      if (P != nullptr && P->Resource() == this) P->SetResource(nullptr);
  FLock = nullptr;
}

void TkvShowResource::SetElement(TkvSlideElement* Value) {
  // Setting the same element again neither renews the undo stack nor calls ElementChanged.
  if (FElement == Value) return;
  FElement = Value;
  // The undo stack follows the element; a resource taken off its element gets an empty reference.
  // Both are in place before ElementChanged runs.
  InitUndoStackInfo(Value != nullptr ? Value->UndoStack() : Ref<IkvUndoStack>());
  ElementChanged();
}

// Null without an element, and the accessors below pass that on: no controller, no renderer and an
// empty context.
TkvPresentation* TkvShowResource::Presentation() const {
  return FElement != nullptr ? FElement->Presentation() : nullptr;
}

TkvShowControllerBase* TkvShowResource::ShowController() const {
  TkvPresentation* P = Presentation();
  return P != nullptr ? P->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvShowResource::Renderer() const {
  TkvShowControllerBase* Controller = ShowController();
  return Controller != nullptr ? Controller->Renderer() : nullptr;
}

Ref<IkvContext> TkvShowResource::Context() const {
  TkvPresentation* P = Presentation();
  return P != nullptr ? P->Context() : Ref<IkvContext>();
}

// Field refers to a member, and the returned copy is made before the guard lets go. The cast is
// needed because locking is not const.
String TkvShowResource::ReadText(const String& Field) const {
  TResourceLock Guard(const_cast<TkvShowResource*>(this));
  return Field;
}

void TkvShowResource::SetText(String& Field, const String& Value) {
  TResourceLock Guard(this);
  // An equal value keeps the cached hash. A real change drops the resource hash alone; the data
  // hashes stay valid.
  if (Field == Value) return;
  Field = Value;
  FResourceHashValid = false;
}

String TkvShowResource::UID() const { return ReadText(Fuid); }
void TkvShowResource::SetUID(const String& Value) { SetText(Fuid, Value); }
String TkvShowResource::Title() const { return ReadText(FTitle); }
void TkvShowResource::SetTitle(const String& Value) { SetText(FTitle, Value); }
String TkvShowResource::Author() const { return ReadText(FAuthor); }
void TkvShowResource::SetAuthor(const String& Value) { SetText(FAuthor, Value); }
String TkvShowResource::Copyright() const { return ReadText(FCopyright); }
void TkvShowResource::SetCopyright(const String& Value) { SetText(FCopyright, Value); }
String TkvShowResource::Description() const { return ReadText(FDescription); }
void TkvShowResource::SetDescription(const String& Value) { SetText(FDescription, Value); }
String TkvShowResource::Tags() const { return ReadText(FTags); }
void TkvShowResource::SetTags(const String& Value) { SetText(FTags, Value); }

uint32_t TkvShowResource::ResourceHash() {
  TResourceLock Guard(this);
  // Computed on the first query after a change and under the lock, so no setter can alter a text
  // halfway through.
  if (!FResourceHashValid) {
    FResourceHash = FNVHashInit();
    UpdateResourceHash(FResourceHash);
    FResourceHashValid = true;
  }
  return FResourceHash;
}

uint32_t TkvShowResource::DataHash() {
  TResourceLock Guard(this);
  if (!FDataHashValid) {
    FDataHash = FNVHashInit();
    UpdateDataHash(FDataHash);
    FDataHashValid = true;
  }
  return FDataHash;
}

void TkvShowResource::InvalidateResourceHash() {
  TResourceLock Guard(this);
  FResourceHashValid = false;
}

// Drops both data hashes together, or PainterDataKey would join a new upper half with an old lower
// one.
void TkvShowResource::InvalidateDataHash() {
  TResourceLock Guard(this);
  FDataHashValid = false;
  FDataHash2Valid = false;
}

// The order of the fields is part of the result, and AssignTo writes that result to rows:
// reordering or adding a field changes the hash of unchanged resources. Vendor id and the two
// revisions are left out, so changing them does not alter it.
void TkvShowResource::UpdateResourceHash(uint32_t& Hash) {
  FNVHashUpdateResourceString(Fuid, Hash);
  const uint8_t Type = static_cast<uint8_t>(FResourceType);
  FNVHashUpdate(&Type, 1, Hash);
  FNVHashUpdateResourceString(FTitle, Hash);
  FNVHashUpdateResourceString(FAuthor, Hash);
  FNVHashUpdateResourceString(FCopyright, Hash);
  FNVHashUpdateResourceString(FDescription, Hash);
  FNVHashUpdateResourceString(FTags, Hash);
}

// Without a lock object, as at the end of destruction, TryLock succeeds and Lock and UnLock do
// nothing.
bool TkvShowResource::TryLock() { return FLock == nullptr || FLock->TryEnter(); }

void TkvShowResource::Lock() {
  if (FLock != nullptr) FLock->Enter();
}

void TkvShowResource::UnLock() {
  if (FLock != nullptr) FLock->Leave();
}

void TkvShowResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  // LockTwo gets a try function for each lock and a release for this one, so it can let go of the
  // first when the second is taken.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  // Uid, type and element are not copied: this resource keeps its identity and takes over the
  // content.
  FPrepared.store(Src->FPrepared.load());
  FTitle = Src->FTitle;
  FAuthor = Src->FAuthor;
  FCopyright = Src->FCopyright;
  FDescription = Src->FDescription;
  FTags = Src->FTags;
  FVendorID = Src->FVendorID;
  FLayoutRev = Src->FLayoutRev;
  FRevision = Src->FRevision;
  FResourceHashValid = false;
  FDataHashValid = false;
  FDataHash2Valid = false;
  UnLock();
  Src->UnLock();
}

void TkvShowResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                             const String& MediaPath, const String& MediaPathAlt) {
  // The file manager, database and media paths serve the kinds that resolve media files.
  (void)FileMgr;
  (void)DB;
  (void)MediaPath;
  (void)MediaPathAlt;
  TResourceLock Guard(this);
  TkvDataSet* Row = ResourceRowSet(Src, 0);
  FTitle = ResourceFieldText(Row, u"title");
  FAuthor = ResourceFieldText(Row, u"author");
  FCopyright = ResourceFieldText(Row, u"copyright");
  FDescription = ResourceFieldText(Row, u"description");
  FTags = ResourceFieldText(Row, u"tags");
  // Without MediaData the vendor id and both revisions keep their values. Uid and type are not
  // read from the row in either case.
  if (MediaData) {
    FVendorID = ResourceFieldInt64(Row, u"vendor_id");
    FLayoutRev = ResourceFieldInt64(Row, u"layout_revision");
    FRevision = ResourceFieldInt64(Row, u"revision");
  }
  FResourceHashValid = false;
  FDataHashValid = false;
  FDataHash2Valid = false;
  // The new content has to be prepared again, whatever state the old one had reached.
  FPrepared = false;
}

void TkvShowResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                               TkvElementPainter* Painter) {
  (void)DB;
  (void)Painter;
  // Held over the whole row so that its columns describe one state. ResourceHash() takes the lock
  // again inside.
  TResourceLock Guard(this);
  TkvDataSet* Row = ResourceRowSet(Dest, 0);
  if (MediaData) {
    SetFieldText(Row, u"media_uid", Fuid);
    SetFieldInt64(Row, u"layout_revision", FLayoutRev);
    SetFieldInt64(Row, u"revision", FRevision);
    Row->AddField(u"media_type", dtInt)->SetAsInteger(static_cast<int32_t>(ShowResourceTypeToMediaType(FResourceType)));
    SetFieldInt64(Row, u"vendor_id", FVendorID);
    Row->AddDefaultField(u"resource_uid", dtStr, true);
    Row->AddDefaultField(u"resource_type", dtInt, true);
  } else {
    // The hash is stored as the integer of its 32 bits.
    Row->AddField(u"resource_hash", dtInt64)->SetAsInt64(static_cast<int64_t>(ResourceHash()));
  }
  SetFieldText(Row, u"resource_uid", Fuid);
  Row->AddField(u"resource_type", dtInt)->SetAsInteger(static_cast<int32_t>(FResourceType));
  SetFieldText(Row, u"title", FTitle);
  SetFieldText(Row, u"author", FAuthor);
  SetFieldText(Row, u"copyright", FCopyright);
  SetFieldText(Row, u"description", FDescription);
  SetFieldText(Row, u"tags", FTags);
}

// The base ignores the painter, so all painters of a resource share one hash.
uint32_t TkvShowResource::PainterDataHash(TkvElementPainter* Painter) {
  (void)Painter;
  return DataHash();
}

uint64_t TkvShowResource::PainterDataKey(TkvElementPainter* Painter) {
  // The resource lock is re-entrant: both halves come from one state of the content.
  TResourceLock Guard(this);
  const uint32_t High = PainterDataHash(Painter);
  // Widened before the shift, since shifting 32 bits by 32 is undefined. Halves 1 and 2 give
  // 0x0000000100000002.
  return (uint64_t(High) << 32) | SecondDataHash();
}

// Runs the same content through UpdateDataHash from another starting value. UpdateDataHash must
// therefore fold into the hash it is given and not start it anew.
uint32_t TkvShowResource::SecondDataHash() {
  TResourceLock Guard(this);
  if (!FDataHash2Valid) {
    FDataHash2 = SecondHashBasis;
    UpdateDataHash(FDataHash2);
    FDataHash2Valid = true;
  }
  return FDataHash2;
}

// The base kind has no data object to offer and returns null.
TkvShowResourceData* TkvShowResource::CreateResourceData(uint32_t ADataHash) {
  (void)ADataHash;
  return nullptr;
}

bool TkvShowResource::IsTextOrShape(TkvShowResource* Resource) {
  if (Resource == nullptr) return false;
  const TkvShowResourceType Type = Resource->ResourceType();
  return Type == rtText || Type == rtShape;
}

void TkvShowResource::BeginPrepareHold() { FPrepareHold.Begin(); }

void TkvShowResource::EndPrepareHold() {
  // True when a delete arrived during the hold and is now due. The object is gone after this, so
  // nothing may follow that uses it.
  if (FPrepareHold.End()) DestroyWholeObject(this);
}

// As a destroying delete it is called before any destructor has run, so a held resource stays
// whole until EndPrepareHold frees it. Otherwise DestroyWholeObject does the work at once.
void TkvShowResource::operator delete(TkvShowResource* Resource, std::destroying_delete_t) {
  if (!Resource->FPrepareHold.DeferFree()) DestroyWholeObject(Resource);
}
