/*
 * Checks a show resource's hashes, copying, row storage and links to its element. Both hashes are
 * computed on first read and cached, so the tests read a hash before changing the resource and
 * compare it or a run count afterwards. Metadata travels from one resource to another directly or
 * through a one-record data set, where a flag chooses between the element and the library row
 * layout. The last tests follow the path from a resource through its element to the presentation
 * and undo stack, and sort types by whether they are text or shape.
 */
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.UndoStack.h"

namespace {

// FNV-1a written out byte by byte, independent of the model's hashing helpers.
uint32_t Fnv(const std::vector<uint8_t>& Bytes) {
  // With no bytes the loop never runs and the result is this start value, 0x811C9DC5 in hex. The
  // multiplication wraps modulo 2^32, which unsigned arithmetic guarantees.
  uint32_t H = 2166136261u;
  for (uint8_t B : Bytes) H = (H ^ B) * 16777619u;
  return H;
}

// Writes each UTF-16 code unit low byte first, so U+2603 becomes 03 26. An empty text adds four
// marker bytes instead of nothing, so an empty field still affects the hash.
void Append(std::vector<uint8_t>& Bytes, const std::u16string& Text) {
  if (Text.empty()) {
    Bytes.insert(Bytes.end(), {0xFF, 0xFF, 0x1F, 0x00});
    return;
  }
  for (char16_t U : Text) {
    Bytes.push_back(static_cast<uint8_t>(U & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(U >> 8));
  }
}

// Counts how often each hash is computed.
class CountingResource : public TkvShowResource {
 public:
  // Counts the run, then defers to the base, so the hash values stay those of a plain resource.
  void UpdateResourceHash(uint32_t& Hash) override {
    ++ResourceHashRuns;
    TkvShowResource::UpdateResourceHash(Hash);
  }
  void UpdateDataHash(uint32_t& Hash) override {
    ++DataHashRuns;
    TkvShowResource::UpdateDataHash(Hash);
  }
  int ResourceHashRuns = 0;
  int DataHashRuns = 0;
};

TEST(ShowResource, HashesAreFnv1aOverTheStoredByteSequence) {
  struct Case {
    std::u16string UID, Title, Author, Copyright, Description, Tags;
    TkvShowResourceType Type;
  };
  const Case Cases[] = {
      {u"", u"", u"", u"", u"", u"", rtNone},  // the empty marker six times around the type byte
      {u"", u"", u"", u"", u"", u"", rtGradient},
      {u"c-1", u"Blue", u"", u"", u"", u"", rtColor},
      {u"\u00C4\u2603", u"T", u"A", u"\u00A9 2026", u"D", u"x,y", rtImage},  // high bytes of the code units
  };
  for (const Case& C : Cases) {
    TkvShowResource R;
    R.SetResourceType(C.Type);
    R.SetUID(C.UID);
    R.SetTitle(C.Title);
    R.SetAuthor(C.Author);
    R.SetCopyright(C.Copyright);
    R.SetDescription(C.Description);
    R.SetTags(C.Tags);
    std::vector<uint8_t> Bytes;
    Append(Bytes, C.UID);
    Bytes.push_back(static_cast<uint8_t>(C.Type));
    // The order is part of the hash: UID, one type byte, then these five texts. Moving an entry
    // changes the expected value for any case whose texts differ.
    for (const std::u16string* S : {&C.Title, &C.Author, &C.Copyright, &C.Description, &C.Tags}) Append(Bytes, *S);
    EXPECT_EQ(R.ResourceHash(), Fnv(Bytes)) << int(C.Type);
    // This is the FNV start value, the hash of zero bytes, so the base class mixes nothing in.
    EXPECT_EQ(R.DataHash(), 0x811C9DC5u) << "the base has no content of its own";
  }
}

TEST(ShowResource, MetadataRenewsTheResourceHashOnlyWhenItChanges) {
  CountingResource R;
  const uint32_t First = R.ResourceHash();
  const uint32_t Data = R.DataHash();
  EXPECT_EQ(R.ResourceHashRuns, 1);

  R.SetTitle(u"Psalm 23");
  const uint32_t Titled = R.ResourceHash();
  EXPECT_NE(Titled, First);
  R.SetTitle(u"Psalm 23");  // the same text: the cached hash stays valid
  EXPECT_EQ(R.ResourceHash(), Titled);
  // Two runs so far: the first read and the one after the title changed. Setting an equal title
  // added none.
  EXPECT_EQ(R.ResourceHashRuns, 2);

  R.SetTitle(u"psalm 23");  // case counts
  EXPECT_NE(R.ResourceHash(), Titled);
  EXPECT_EQ(R.ResourceHashRuns, 3);

  for (auto Set : {&TkvShowResource::SetUID, &TkvShowResource::SetAuthor, &TkvShowResource::SetCopyright,
                   &TkvShowResource::SetDescription, &TkvShowResource::SetTags}) {
    // Served from the cache, since the previous read already brought the hash up to date. Only the
    // read after the setter has to compute.
    const uint32_t Before = R.ResourceHash();
    (R.*Set)(u"changed");
    EXPECT_NE(R.ResourceHash(), Before);
  }
  EXPECT_EQ(R.DataHash(), Data);
  EXPECT_EQ(R.DataHashRuns, 1) << "metadata never invalidates the data hash";

  // Forces a second run even though no content changed, so the count rises to 2 while the value
  // stays the same.
  R.InvalidateDataHash();
  EXPECT_EQ(R.DataHash(), Data);
  EXPECT_EQ(R.DataHashRuns, 2);
}

TEST(ShowResource, AssignCopiesMetadataButNeverIdentity) {
  TkvShowResource Src;
  Src.SetUID(u"src");
  Src.SetResourceType(rtImage);
  Src.SetTitle(u"T");
  Src.SetAuthor(u"A");
  Src.SetCopyright(u"C");
  Src.SetDescription(u"D");
  Src.SetTags(u"G");
  Src.SetVendorID(7);
  Src.SetLayoutRev(8);
  Src.SetRevision(9);
  Src.SetPrepared(true);

  TkvShowResource Dst;
  Dst.SetUID(u"dst");
  Dst.SetResourceType(rtColor);
  Dst.SetTitle(u"old");
  // Reading the hash here fills the cache, so a copy that failed to drop it would still return
  // this value at the end.
  const uint32_t Before = Dst.ResourceHash();

  // A null source is accepted and changes nothing, neither the fields nor the hash.
  Dst.Assign(nullptr);
  EXPECT_EQ(Dst.Title(), u"old");
  EXPECT_EQ(Dst.ResourceHash(), Before);

  Dst.Assign(&Src);
  EXPECT_EQ(Dst.UID(), u"dst");
  EXPECT_EQ(Dst.ResourceType(), rtColor);
  EXPECT_EQ(Dst.Title(), u"T");
  EXPECT_EQ(Dst.Author(), u"A");
  EXPECT_EQ(Dst.Copyright(), u"C");
  EXPECT_EQ(Dst.Description(), u"D");
  EXPECT_EQ(Dst.Tags(), u"G");
  EXPECT_EQ(Dst.VendorID(), 7);
  EXPECT_EQ(Dst.LayoutRev(), 8);
  EXPECT_EQ(Dst.Revision(), 9);
  EXPECT_TRUE(Dst.Prepared());

  // The cached hash was dropped: it now matches a fresh resource with the same fields.
  TkvShowResource Fresh;
  Fresh.SetUID(u"dst");
  Fresh.SetResourceType(rtColor);
  Fresh.Assign(&Src);
  EXPECT_EQ(Dst.ResourceHash(), Fresh.ResourceHash());
  EXPECT_NE(Dst.ResourceHash(), Before);
}

// A row set with one record, as the loader hands it over.
std::unique_ptr<TkvDataSet> OneRow() {
  // The set starts without columns; AssignTo creates the ones it writes. The caller owns the set
  // and passes it on as a raw pointer, so it must outlive those calls.
  auto Set = std::make_unique<TkvDataSet>();
  Set->AddRecord();
  return Set;
}

TEST(ShowResource, ElementRowsCarryTheResourceHashAndReadBack) {
  TkvShowResource R;
  R.SetUID(u"res-1");
  R.SetResourceType(rtGradient);
  R.SetTitle(u"Dawn");
  R.SetTags(u"warm");
  R.SetVendorID(42);
  R.SetRevision(5);
  auto Row = OneRow();
  R.AssignTo({Row.get()}, false, nullptr, nullptr);

  ASSERT_NE(Row->FindField(u"resource_hash"), nullptr);
  // The column is read as 64 bits and cut to 32, so the comparison holds even if a hash with its
  // top bit set comes back negative.
  EXPECT_EQ(static_cast<uint32_t>(Row->FindField(u"resource_hash")->AsInt64()), R.ResourceHash());
  EXPECT_EQ(Row->FindField(u"resource_uid")->AsString(), u"res-1");
  EXPECT_EQ(Row->FindField(u"resource_type")->AsInteger(), int(rtGradient));
  EXPECT_EQ(Row->FindField(u"author")->AsString(), u"");
  EXPECT_EQ(Row->FindField(u"media_uid"), nullptr) << "an element row is no library row";
  EXPECT_EQ(Row->FindField(u"vendor_id"), nullptr);

  TkvShowResource Back;
  // UID and type feed the hash, so both must match the source for the final comparison to hold.
  // The prepared flag and vendor id are set to show that reading clears the first and leaves the
  // second.
  Back.SetUID(u"res-1");
  Back.SetResourceType(rtGradient);
  Back.SetPrepared(true);
  Back.SetVendorID(3);
  Back.Assign(nullptr, {Row.get()}, false, nullptr, u"", u"");
  EXPECT_EQ(Back.Title(), u"Dawn");
  EXPECT_EQ(Back.Tags(), u"warm");
  EXPECT_EQ(Back.VendorID(), 3) << "vendor id and revisions only come with library rows";
  EXPECT_EQ(Back.Revision(), 0);
  EXPECT_FALSE(Back.Prepared());
  EXPECT_EQ(Back.ResourceHash(), R.ResourceHash()) << "the stored hash reproduces";
}

TEST(ShowResource, LibraryRowsCarryMediaFieldsAndRevisions) {
  TkvShowResource R;
  R.SetUID(u"vid-9");
  R.SetResourceType(rtVideo);
  // Vendor id and revision exceed 32 bits, so narrowing either on the way would turn it into 0.
  // The negative layout revision checks that the sign survives.
  R.SetVendorID(int64_t(1) << 40);
  R.SetLayoutRev(-2);
  R.SetRevision(int64_t(1) << 33);
  auto Row = OneRow();
  R.AssignTo({Row.get()}, true, nullptr, nullptr);
  EXPECT_EQ(Row->FindField(u"media_uid")->AsString(), u"vid-9");
  EXPECT_EQ(Row->FindField(u"media_type")->AsInteger(), int(mtVideo));
  EXPECT_EQ(Row->FindField(u"resource_uid")->AsString(), u"vid-9");
  EXPECT_EQ(Row->FindField(u"resource_type")->AsInteger(), int(rtVideo));
  EXPECT_TRUE(Row->FindField(u"resource_uid")->Calculated());
  EXPECT_EQ(Row->FindField(u"resource_hash"), nullptr);

  TkvShowResource Back;
  Back.Assign(nullptr, {Row.get()}, true, nullptr, u"", u"");
  EXPECT_EQ(Back.VendorID(), int64_t(1) << 40);
  EXPECT_EQ(Back.LayoutRev(), -2);
  EXPECT_EQ(Back.Revision(), int64_t(1) << 33);
}

TEST(ShowResource, MissingOrMistypedColumnsReadAsEmptyAndEmptyListsRaise) {
  auto Row = OneRow();
  // An integer column read as text gives "12", while text that is no number reads as 0 in the
  // revision. The author has no column at all, so its old value is overwritten with an empty one.
  Row->AddField(u"title", dtInt)->SetAsInteger(12);
  Row->AddField(u"revision", dtStr)->SetAsString(u"not a number");
  TkvShowResource R;
  R.SetAuthor(u"kept?");
  R.SetRevision(4);
  R.Assign(nullptr, {Row.get()}, true, nullptr, u"", u"");
  EXPECT_EQ(R.Title(), u"12");
  EXPECT_EQ(R.Author(), u"");
  EXPECT_EQ(R.Revision(), 0);
  EXPECT_EQ(R.VendorID(), 0);

  // With no data set in the list there is no row to use, so both directions throw.
  EXPECT_THROW(R.Assign(nullptr, {}, false, nullptr, u"", u""), EArgumentOutOfRangeException);
  EXPECT_THROW(R.AssignTo({}, false, nullptr, nullptr), EArgumentOutOfRangeException);
}

TEST(ShowResource, ElementLinksTheUndoStackAndThePresentation) {
  struct Watcher : TkvShowResource {
    void ElementChanged() override { ++Changes; }
    int Changes = 0;
  };
  TkvPresentation P{nullptr, ptPresentation};
  auto* S = new TkvSlide(P.SlideList());
  P.SlideList()->Add(S);
  TkvSlideElement* E = S->ElementList()->CreateElement(etShape, -1);
  Ref<IkvUndoStack> Stack = CreateUndoStack(&P);
  P.InitUndoStackInfo(Stack);

  Watcher R;
  EXPECT_EQ(R.Presentation(), nullptr);
  EXPECT_EQ(R.ShowController(), nullptr);
  R.SetElement(E);
  // Linking the same element again is no change, so the count stays at 1.
  R.SetElement(E);
  EXPECT_EQ(R.Changes, 1);
  EXPECT_EQ(R.Presentation(), &P);
  EXPECT_EQ(R.UndoStack(), E->UndoStack());
  // Needed beside the comparison above, which two null pointers would also pass.
  EXPECT_NE(R.UndoStack(), nullptr);
  EXPECT_EQ(R.ShowController(), nullptr) << "a free-standing presentation has no controller";
  EXPECT_EQ(R.Renderer(), nullptr);
  R.SetElement(nullptr);
  EXPECT_EQ(R.Changes, 2);
  EXPECT_EQ(R.UndoStack(), nullptr);

  // The stack was created with the presentation as owner, and the presentation was given the
  // stack. Both links are cut here while both objects are still alive.
  Stack->SetOwner(nullptr);
  P.InitUndoStackInfo(nullptr);
}

TEST(ShowResource, OnlyTextAndShapeKeepTheirOwnData) {
  // Null is a valid argument and counts as neither text nor shape.
  EXPECT_FALSE(TkvShowResource::IsTextOrShape(nullptr));
  for (TkvShowResourceType T : {rtVideo, rtImage, rtColor, rtGradient, rtWeb, rtFeed, rtText, rtShape}) {
    TkvShowResource R;
    R.SetResourceType(T);
    EXPECT_EQ(TkvShowResource::IsTextOrShape(&R), T == rtText || T == rtShape) << int(T);
  }
}

}  // namespace
