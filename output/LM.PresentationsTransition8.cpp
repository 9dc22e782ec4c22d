/*
 * Keeps a folder of compiled transition effects in step with its HLSL sources and hands out
 * handles that run them. The registry's constructor writes the shipped sources, compiles each
 * outdated one into a small SQLite database and loads the uid and title of those databases into a
 * sorted list; two folder watches then repeat the last two steps on changes. The list's lock
 * covers its items and the shared enumeration position, and lookups return copies, so a reload
 * leaves a caller's item intact. A handle is initialised first; then each frame asks it for
 * percents and passes them to its step.
 */
#include "LM.PresentationsTransition8.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "GPU.EffectContainer.h"
#include "KV.Clock.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.FolderWatch.h"
#include "KV.HighResTickCount.h"
#include "KV.ICU.h"
#include "KV.PropertySet.DB.h"
#include "KV.SQLite3.h"
#include "KV.SQLiteDB.h"
#include "LM.FileMgr.h"
#include "LmrShippedTransitions.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The nested set stays owned by Set. Null covers both a missing field and a field of another type,
// so callers need a single test.
TkvPropertySet* NestedSet(TkvPropertySet& Set, const String& Name) {
  TkvPropertyValue* V = Set.Field(Name);
  return V != nullptr && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// A missing field reads the same as an empty one; callers that must tell them apart ask Contains
// first, as the easing getters do.
String TextOf(TkvPropertySet& Set, const String& Name) {
  TkvPropertyValue* V = Set.Field(Name);
  return V != nullptr ? V->AsString() : String();
}

// The plain files of Folder that match the mask (letters without case), hidden and system
// entries left out, with their last-write times in the stored form of the compiled files
// (100-ns units since 1601, UTC).
struct TListedFile {
  String Name;
  int64_t Time = 0;
};

// The times come back in the same form as the modified_date column, so RefreshFX can compare the
// two for plain equality.
std::vector<TListedFile> ListFiles(const String& Folder, const String& Mask) {
  std::vector<TListedFile> R;
  TkvFileSearch Search(Folder + Mask, 0);
  for (bool Found = Search.Found(); Found; Found = Search.FindNext())
    if ((Search.Attr() & kvFileAttrDirectory) == 0)
      R.push_back({Search.Name(), DateTimeToSQLTime(Search.TimeStampUTC())});
  return R;
}

// Tells whether the stored effect carries the format this program's own compiler writes. A missing
// row, a field that is not a blob or an absent stream counts as not ours, which makes RefreshFX
// compile the source again.
bool ReadBlobIsOurs(TkvSQLBase& DB) {
  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(u"SELECT data FROM info LIMIT 1");
  if (!T || T->RecordCount() == 0) return false;
  T->First();
  TkvField* Data = T->FieldByName(u"data");
  TMemoryStream* Blob = Data != nullptr && Data->FieldType() == dtBlob ? Data->GetBlobStream() : nullptr;
  return Blob != nullptr && IsGpuEffect(static_cast<const uint8_t*>(Blob->Memory()), size_t(Blob->Size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Items and the list
// ---------------------------------------------------------------------------

int32_t TkvPresentationsTransitionItemCompare::Compare(const TkvPresentationsTransitionItem& Left,
                                                       const TkvPresentationsTransitionItem& Right) {
  return CompareText(Left.Name, Right.Name);
}

TkvPresentationsTransitionList::TkvPresentationsTransitionList() : FLock(new TkvCriticalSection) {}

// Starts an enumeration over at the first item. The position lives in the list, not with the
// caller, so two enumerations running at once would move each other's place.
std::unique_ptr<TkvPresentationsTransitionItem> TkvPresentationsTransitionList::EnumFirstItem() {
  if (FItems.empty()) return nullptr;
  std::lock_guard<TkvCriticalSection> G(*FLock);
  FEnumIndex = 0;
  if (FItems.empty()) return nullptr;
  auto R = std::make_unique<TkvPresentationsTransitionItem>();
  R->Assign(*FItems[0]);
  return R;
}

std::unique_ptr<TkvPresentationsTransitionItem> TkvPresentationsTransitionList::EnumNextItem() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  // With three items the position runs 0, 1, 2; at 2 the test 2 + 1 >= 3 ends the walk and leaves
  // the position there. RefreshData sets it to -1, so a walk cut short by a reload ends here until
  // EnumFirstItem starts a new one.
  if (FEnumIndex < 0 || size_t(FEnumIndex) + 1 >= FItems.size()) return nullptr;
  ++FEnumIndex;
  auto R = std::make_unique<TkvPresentationsTransitionItem>();
  R->Assign(*FItems[size_t(FEnumIndex)]);
  return R;
}

// The match is exact, including case. When two files carry the same uid, the one sorted first by
// title wins.
std::unique_ptr<TkvPresentationsTransitionItem> TkvPresentationsTransitionList::CreateTranItemByUID(const String& UID) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (const auto& I : FItems)
    if (I->UID == UID) {
      auto R = std::make_unique<TkvPresentationsTransitionItem>();
      R->Assign(*I);
      return R;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The handle
// ---------------------------------------------------------------------------

TkvPresentationsTransitionHandleFX::TkvPresentationsTransitionHandleFX(const String& UID, const String& FileName)
    : FDataObject(std::make_unique<TkvDXDFXFile>(FileName)), FUID(UID), FFileName(FileName) {}

TkvPresentationsTransitionHandleFX::~TkvPresentationsTransitionHandleFX() = default;

// Afterwards Init answers kvE_UNEXPECTED and Step does nothing, while the description can still be
// read, since it comes from the file and not from the data object.
void TkvPresentationsTransitionHandleFX::FreeData() { FDataObject.reset(); }

TkvPropertySet* TkvPresentationsTransitionHandleFX::PropertySet() {
  if (!FPropertySetRead) {
    // Set before the read, so a file that fails to read is tried once only; later calls answer
    // null without touching the disk again.
    FPropertySetRead = true;
    try {
      FPropertySet = TkvDXDFXFile::CreatePropertySetFromDFXFile(FFileName, false);
    } catch (const std::exception&) {
      FPropertySet.reset();
    }
  }
  return FPropertySet.get();
}

// Only a readable "false" hides the easing: no description, no such property or text that is not a
// Boolean all count as visible.
bool TkvPresentationsTransitionHandleFX::EasingVisible() {
  TkvPropertySet* D = PropertySet();
  TkvPropertySet* P = D ? NestedSet(*D, u"properties") : nullptr;
  if (P == nullptr || !P->Contains(u"easingvisible")) return true;
  bool V = true;
  if (!TryStrToBool(TextOf(*P, u"easingvisible"), V)) return true;
  return V;
}

// The fallback of 2 is also what Init starts from, so a missing description and a missing property
// lead to the same easing.
int32_t TkvPresentationsTransitionHandleFX::EasingDefault() {
  TkvPropertySet* D = PropertySet();
  TkvPropertySet* P = D ? NestedSet(*D, u"properties") : nullptr;
  if (P == nullptr || !P->Contains(u"easingdefault")) return 2;
  return StrToIntDef(Trim(TextOf(*P, u"easingdefault")), 2);
}

int32_t TkvPresentationsTransitionHandleFX::Init(const Ref<IkvContext>& Context, int32_t xOffset, int32_t yOffset,
                                                 int32_t Width, int32_t Height, uint32_t Duration,
                                                 const Variant& Easing, bool MirrorEasing,
                                                 TkvPropertySet* ValuesPropertySet) {
  // The clock does not start here but at the first GetPercents, so time spent between Init and the
  // first frame is not taken off the transition.
  FReset = true;
  FDone = false;
  FTextureOffsetX = xOffset;
  FTextureOffsetY = yOffset;
  FTextureWidth = Width;
  FTextureHeight = Height;
  FDuration = Duration;
  FMirrorEasing = MirrorEasing;
  int32_t Result = FDataObject ? FDataObject->Init(Context, Width, Height) : kvE_UNEXPECTED;
  int32_t E = 2;
  bool Visible = true;
  if (Result == 0) {
    FDataObject->SetValues(ValuesPropertySet);
    Visible = EasingVisible();
    E = EasingDefault();
  }
  // The caller's easing counts only while the transition shows that setting; otherwise the file's
  // default stands. When the data object failed to initialise, Visible is still true and the
  // caller's value is taken, though the error is what gets returned.
  if (Visible && !VarIsEmpty(Easing) && !VarIsNull(Easing)) {
    try {
      E = Easing.AsInteger();
    } catch (const Exception&) {
      // An easing of no number's text leaves the default.
    }
  }
  // The field is 8 bits wide, so a value is clamped and not wrapped: 300 becomes 127, where a bare
  // cast would give 44.
  FEasing = int8_t(std::clamp(E, -128, 127));
  return Result;
}

void TkvPresentationsTransitionHandleFX::GetPercents(float& Percent, float& PercentRev) {
  const uint32_t Tick = HighResTickCount();
  if (FReset) {
    FStartTime = Tick;
    FReset = false;
  }
  // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a tick
  // of 0x10 give 32.
  const uint32_t Elapsed = Tick - FStartTime;
  // With a duration of 1000, 250 elapsed gives 0.25. A zero duration gives 2, so the transition is
  // done at its first call and nothing is divided by zero.
  const float T = FDuration != 0 ? float(Elapsed) / float(FDuration) : 2.0f;
  // Exactly 1 still goes through the easing; FDone is set only once the time is past the end, with
  // the weights fixed at 1 and 0.
  if (T > 1.0f) {
    Percent = 1;
    PercentRev = 0;
    FDone = true;
    return;
  }
  FDone = false;
  EasingWeights(FEasing, FMirrorEasing, T, Percent, PercentRev);
}

void TkvPresentationsTransitionHandleFX::Step(float Percent, float PercentRev, const Ref<IkvTexture>& SrcTexture,
                                              const Ref<IkvTexture>& DstTexture) {
  if (FDataObject) FDataObject->Step(Percent, PercentRev, SrcTexture, DstTexture);
}

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

const std::vector<TkvPresentationsTransition::TShippedSource>& TkvPresentationsTransition::ShippedSources() {
  static const std::vector<TShippedSource> Sources = [] {
    std::vector<TShippedSource> R;
    for (const TLmrEmbeddedFile& F : LmrShippedTransitions()) R.push_back({F.Name, F.Bytes});
    return R;
  }();
  return Sources;
}

TkvPresentationsTransition::TkvPresentationsTransition(const String& TransitionsPath)
    : FTranSrcPath(IncludeTrailingPathDelimiter(TransitionsPath) + u"hlsl/"),
      FTranDFXPath(IncludeTrailingPathDelimiter(TransitionsPath)),
      FTranList(std::make_unique<TkvPresentationsTransitionList>()) {
  // The source folder lies inside the folder of compiled files, so creating it creates both.
  ForceDirectories(FTranSrcPath);
  // The order matters: the sources must be on disk before they are compiled, and compiled before
  // the list is loaded from the results.
  WriteShippedSources();
  RefreshFX();
  RefreshData();
  TkvFolderWatch& W = TkvFolderWatch::GetGlobalFolderWatch();
  FFXChangeHandle =
      W.AquireFileItem(FTranSrcPath, FTranSrcPath + u"*.hlsl", 0, {fwFileName, fwLastWrite, fwCreate}, false,
                       FolderWatchMethod<TkvPresentationsTransition, &TkvPresentationsTransition::RefreshFX>(this));
  // RefreshFX does not reload the list itself. The compiled file it moves into place matches this
  // mask, and this watch then runs RefreshData; the ".tmp" name used while writing does not match.
  FDataChangeHandle =
      W.AquireFileItem(FTranDFXPath, FTranDFXPath + u"*.hlsl.dfx", 0, {fwFileName, fwLastWrite, fwCreate}, false,
                       FolderWatchMethod<TkvPresentationsTransition, &TkvPresentationsTransition::RefreshData>(this));
}

// Both watches call back into this object, so their handles are closed before its members go.
TkvPresentationsTransition::~TkvPresentationsTransition() {
  TkvFolderWatch& W = TkvFolderWatch::GetGlobalFolderWatch();
  W.CloseHandle(FFXChangeHandle);
  W.CloseHandle(FDataChangeHandle);
}

void TkvPresentationsTransition::WriteShippedSources() {
  for (const TShippedSource& S : ShippedSources()) {
    const String Path = FTranSrcPath + S.FileName;
    // A file already there is left as it is, so an edited copy of a shipped source survives the
    // next start.
    if (FileExists(Path)) continue;
    std::ofstream Out(UTF16ToUTF8(Path), std::ios::binary | std::ios::trunc);
    Out.write(S.Text.data(), std::streamsize(S.Text.size()));
  }
}

// A compiled file is kept only when its version, its recorded source time and its blob all fit.
// The time is tested for equality, not for being newer, so putting back an older source also
// compiles again.
void TkvPresentationsTransition::RefreshFX() {
  for (const TListedFile& F : ListFiles(FTranSrcPath, u"*.hlsl")) {
    const String Source = FTranSrcPath + F.Name;
    const String Target = FTranDFXPath + F.Name + u".dfx";
    if (FileExists(Target)) {
      bool Current = false;
      try {
        TkvSQLiteDB DB(Target, true, String(), true);
        std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(u"SELECT version, modified_date FROM info");
        if (T && T->RecordCount() > 0) {
          T->First();
          TkvField* Version = T->FieldByName(u"version");
          TkvField* Modified = T->FieldByName(u"modified_date");
          // A file compiled elsewhere holds another compiler's blob: it is compiled again
          // while its source is here.
          Current = Version && Modified && Version->AsInt64() == kvDFXVersion && Modified->AsInt64() == F.Time &&
                    ReadBlobIsOurs(DB);
        }
      } catch (const std::exception&) {
        // The database object has already been destroyed by unwinding, so it no longer holds the
        // file. This pass moves on to the next source; a later pass finds no target and compiles
        // it.
        DeleteFile(Target);
        continue;
      }
      if (Current) continue;
    }
    CompileSource(Source, Target, F.Time);
  }
}

// The old target goes first, so a source that no longer compiles drops out of the list instead of
// running its former effect. With no target left, each later RefreshFX tries that source again.
void TkvPresentationsTransition::CompileSource(const String& Source, const String& Target, int64_t SourceTime) {
  DeleteFile(Target);
  const String Tmp = Target + u".tmp";
  DeleteFile(Tmp);
  std::unique_ptr<TkvPropertySet> Description = CreatePropertySetFromFXFile(Source, false);
  // The uid is the key handles are looked up by and the title is the name shown in the list, so a
  // source lacking either is not compiled.
  if (!Description || !Description->Contains(u"uid") || !Description->Contains(u"title")) return;
  String Messages;
  std::unique_ptr<TMemoryStream> Effect = CompileEffectFile(Source, Messages);
  if (!Messages.empty()) WriteErrorFile(Source, Messages);
  if (!Effect) return;
  // Reached only with an effect in hand, so a failed compile leaves the error text beside the
  // source.
  DeleteFile(Source + u".error.txt");
  try {
    // The database lives inside this block so that it is closed before the finished file is moved
    // to its final name.
    std::unique_ptr<TkvSQLiteDB> DB = std::make_unique<TkvSQLiteDB>(Tmp, false, String());
    try {
      CreateDFXTables(*DB);
      DB->BeginTransaction(50);
      TkvBlobList Blobs;
      Blobs.AddBlob(Effect.get(), dtBlob);
      // The version and source time stored here are what RefreshFX compares later. The effect goes
      // in as a bound parameter, the texts as quoted literals.
      DB->ExecSQLBlob(Format(u"INSERT INTO info (rowid, version, uid, title, modified_date, data) values(1, %d, %s, "
                             u"%s, %d, ?)",
                             {kvDFXVersion, QuotedStr(TextOf(*Description, u"uid")),
                              QuotedStr(TextOf(*Description, u"title")), SourceTime}),
                      &Blobs);
      SavePropertyGroups(*DB, u"info_property_group", u"info_property", 1, *Description);
      DB->Commit();
    } catch (const std::exception&) {
      // The ".tmp" file stays; it is deleted before the next write.
      try {
        if (DB->TransCount() > 0) DB->Rollback();
      } catch (const std::exception&) {
      }
      return;
    }
  } catch (const std::exception&) {
    return;
  }
  DeleteFile(Target);
  MoveFileReplace(Tmp, Target);
}

void TkvPresentationsTransition::RefreshData() {
  const std::vector<TListedFile> Files = ListFiles(FTranDFXPath, u"*.hlsl.dfx");
  // Held for the whole rebuild, so readers wait and never see a half-filled list; the folder was
  // listed before taking it.
  std::lock_guard<TkvCriticalSection> G(*FTranList->FLock);
  FTranList->FItems.clear();
  FTranList->FEnumIndex = -1;
  // Without the SQLite or ICU library no file can be read, and the list stays empty.
  if (!SQLite3Loaded() || !ICULoaded()) return;
  for (const TListedFile& F : Files) {
    const String Path = FTranDFXPath + F.Name;
    try {
      TkvSQLiteDB DB(Path, true, String(), true);
      std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(u"SELECT uid, title FROM info LIMIT 1");
      if (!T || T->RecordCount() == 0) continue;
      T->First();
      auto Item = std::make_unique<TkvPresentationsTransitionItem>();
      Item->UID = T->FieldByName(u"uid")->AsString();
      Item->Name = T->FieldByName(u"title")->AsString();
      Item->FileName = Path;
      FTranList->FItems.push_back(std::move(Item));
    } catch (const std::exception&) {
      // An unreadable file is left out.
    }
  }
  // Stable, so transitions with equal titles keep the order in which the folder listed them.
  std::stable_sort(FTranList->FItems.begin(), FTranList->FItems.end(), [](const auto& A, const auto& B) {
    return TkvPresentationsTransitionItemCompare::Compare(*A, *B) < 0;
  });
}

// Each call makes a new handle with its own data object and clock, so one transition can run in
// several places at once. An unknown uid gives null.
std::unique_ptr<TkvPresentationsTransitionHandleFX> TkvPresentationsTransition::CreateTransitionHandle(
    const String& UID) {
  std::unique_ptr<TkvPresentationsTransitionItem> Item = CreateTranItemByUID(UID);
  if (!Item) return nullptr;
  return std::make_unique<TkvPresentationsTransitionHandleFX>(UID, Item->FileName);
}

std::unique_ptr<TkvPropertySet> TkvPresentationsTransition::CreatePropertySetFromFXFile(const String& FileName,
                                                                                        bool HeaderOnly) {
  (void)HeaderOnly;  // the whole description is read either way
  // The leading :: is needed: without it the lookup would stop at this member of the same name.
  return ::CreatePropertySetFromFXFile(FileName);
}

// Turns a stored choice number into its text for the input called FieldName. With values
// "Left,Right,Up", 1 gives "Right", while 5 or a value that is no number comes back unchanged. An
// unknown field gives an empty string.
Variant TkvPresentationsTransition::GetTransitionValue(const String& FieldName, TkvPropertySet* PropertySet,
                                                       const Variant& Value) {
  if (PropertySet == nullptr) return Variant(String());
  // Inputs are numbered without gaps from inputs.00; the first missing number ends the search, so
  // inputs after a gap are not found.
  for (int32_t N = 0;; ++N) {
    TkvPropertySet* Input = NestedSet(*PropertySet, Format(u"inputs.%0.2d", {N}));
    if (Input == nullptr) break;
    if (TextOf(*Input, u"fieldname") != FieldName) continue;
    std::unique_ptr<TStringList> Values = PropertySetValuesToStringList(Input);
    int64_t Index = -1;
    try {
      Index = Value.AsInt64();
    } catch (const Exception&) {
      return Value;
    }
    if (Index >= 0 && Index < Values->Count()) return Variant(Values->Strings(int32_t(Index)));
    return Value;
  }
  return Variant(String());
}

std::unique_ptr<TStringList> TkvPresentationsTransition::PropertySetValuesToStringList(TkvPropertySet* PropertySet) {
  auto R = std::make_unique<TStringList>();
  if (PropertySet == nullptr || !PropertySet->Contains(u"values")) return R;
  // Only commas split the text, so "Fade in,Fade out" gives two entries and not four.
  R->SetStrictDelimiter(true);
  R->SetDelimiter(u',');
  R->SetDelimitedText(TextOf(*PropertySet, u"values"));
  return R;
}

// ---------------------------------------------------------------------------
// The process's registry
// ---------------------------------------------------------------------------

namespace {
std::unique_ptr<TkvPresentationsTransition>& GlobalSlot() {
  static std::unique_ptr<TkvPresentationsTransition> Slot;
  return Slot;
}

// The registry once made, for the render threads, which never make it.
std::atomic<TkvPresentationsTransition*> GlobalMade{nullptr};
}  // namespace

TkvPresentationsTransition& GlobalPresentationsTransition() {
  std::unique_ptr<TkvPresentationsTransition>& S = GlobalSlot();
  if (!S) {
    S = std::make_unique<TkvPresentationsTransition>(GetFileMgr()->TransitionsPath());
    // Published only after the constructor has returned, so a render thread sees either null or a
    // complete registry.
    GlobalMade.store(S.get());
  }
  return *S;
}

TkvPresentationsTransition* MadePresentationsTransition() noexcept { return GlobalMade.load(); }

void FreeGlobalPresentationsTransition() {
  // Cleared before the registry is destroyed, so later calls to MadePresentationsTransition get
  // null. Pointers handed out earlier end here, so their users must be finished; a later
  // GlobalPresentationsTransition builds a new registry.
  GlobalMade.store(nullptr);
  GlobalSlot().reset();
}
