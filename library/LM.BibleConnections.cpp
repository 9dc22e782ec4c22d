#include "LM.BibleConnections.h"

#include <algorithm>
#include <cassert>

#include "KV.CompressUtils.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KV.WordWrapUtils.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// The bytes of a blob (or text) field of the current record.
TBytes FieldBytes(TkvField* Field) {
  TBytes Bytes;
  if (!Field || Field->IsNull()) return Bytes;
  if (Field->FieldType() == dtBlob) {
    if (TMemoryStream* S = Field->GetBlobStream()) {
      const auto* P = static_cast<const uint8_t*>(S->Memory());
      Bytes.assign(P, P + S->Size());
    }
  } else {
    const RawByteString Raw = Field->AsUTF8String();
    Bytes.assign(Raw.begin(), Raw.end());
  }
  return Bytes;
}

// The verse of a decoded book text, "[" and "]" removed when asked.
String CutVerse(const String& BookText, const TkvBibleIDRec& Rec, bool RemoveBrackets) {
  if (BookText.empty()) return {};
  String Result = Copy(BookText, Rec.Offset + 1, Rec.VerseLength);
  if (RemoveBrackets) std::erase_if(Result, [](Char C) { return C == u'[' || C == u']'; });
  return Result;
}

constexpr size_t cMaxWordWrapEntry = 65535;

}  // namespace

// -- TkvBibleConnection --------------------------------------------------------

TkvBibleConnection::TkvBibleConnection(int32_t aTranslation) : FScriptureTextLock(new TkvCriticalSection()) {
  FTranslation = aTranslation;
  Close();
  FBibleIDs = std::make_unique<TkvInt64List>();
  TkvBibleTranslations* Translations = BibleTranslations();
  FBibleTranslation = Translations && aTranslation >= 0 ? Translations->Items(aTranslation) : nullptr;
  if (!FBibleTranslation) throw Exception(Format(u"The Bible translation %d is not installed", {aTranslation}));
  // Files from outside: read-only, defensive, serialized between threads.
  FDB = std::make_unique<TkvSQLiteDB>(FBibleTranslation->FileName, true, u"", true);
  FVersion = int32_t(FDB->ExecSQLResultInt(u"SELECT plugin_version FROM header LIMIT 1"));

  std::unique_ptr<TkvDataSet> Books =
      FDB->ExecSQLResultTable(u"SELECT rowid, name, abbrev_name, alt_name, book_info FROM books");
  bool Mapped = false;
  if (Books && Books->First()) {
    do {
      TkvBibleBook B;
      if (TkvField* F = Books->FieldByName(u"rowid")) B.RowID = F->AsInt64();
      if (TkvField* F = Books->FieldByName(u"name")) B.Name = F->AsString();
      if (TkvField* F = Books->FieldByName(u"abbrev_name")) B.AbbrevName = F->AsString();
      if (TkvField* F = Books->FieldByName(u"alt_name")) B.AltName = F->AsString();
      B.BookInfo = FieldBytes(Books->FieldByName(u"book_info"));
      if (B.RowID != int64_t(FBooks.size()) + 1) Mapped = true;
      FBooks.push_back(std::move(B));
    } while (Books->Next());
  }
  if (Mapped) {
    FBookNoVsRecNo.emplace();
    FBookNoVsRecNo->fill(0);
    for (size_t R = 0; R < FBooks.size(); ++R) (*FBookNoVsRecNo)[uint8_t(FBooks[R].RowID)] = uint8_t(R + 1);
  }

  FDB->ExecSQLWithIntArray(u"SELECT verse_info FROM books", *FBibleIDs, false, slaCopy);
  // The file keeps its ids ascending over all books: taken as sorted.
  FBibleIDs->SetSorted(true);
}

TkvBibleConnection::~TkvBibleConnection() { Close(); }

void TkvBibleConnection::Close() {
  FLastWWVersion = 0;
  FLastWWFontName.clear();
  FLastWWFontSize = 0;
  FLastScale = 0;
  FBooks.clear();
  FBookNoVsRecNo.reset();
  FBibleIDs.reset();
  FDB.reset();
  FWordWrapList.clear();
}

int32_t TkvBibleConnection::BookIndex(int32_t BookNo) const noexcept {
  if (BookNo < 0) return -1;
  const int32_t RecNo = FBookNoVsRecNo ? (*FBookNoVsRecNo)[uint8_t(BookNo)] : BookNo;
  if (RecNo < 1 || RecNo > int32_t(FBooks.size())) return -1;
  return RecNo - 1;
}

String TkvBibleConnection::GetBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) const {
  const int32_t I = BookIndex(BibleIDRec.BookNo);
  if (I < 0) return {};
  return WantAltName ? FBooks[size_t(I)].AbbrevName : FBooks[size_t(I)].Name;
}

int32_t TkvBibleConnection::GetChapterCount(int32_t BookNo) const {
  const int32_t I = BookIndex(BookNo);
  if (I < 0 || FBooks[size_t(I)].BookInfo.empty()) return 0;
  return FBooks[size_t(I)].BookInfo[0];
}

int32_t TkvBibleConnection::GetVerseCount(int32_t BookNo, int32_t ChapterNo) const {
  const int32_t I = BookIndex(BookNo);
  if (I < 0) return 0;
  const TBytes& Info = FBooks[size_t(I)].BookInfo;
  if (ChapterNo <= 0 || Info.empty() || ChapterNo > Info[0] || Info.size() < size_t(ChapterNo) + 1) return 0;
  return Info[size_t(ChapterNo)];
}

RawByteString TkvBibleConnection::ReadBookStream(int32_t BookNo) {
  std::unique_ptr<TkvDataSet> Stream =
      FDB->ExecSQLResultTable(Format(u"SELECT stream FROM streams WHERE rowid=%d", {BookNo}));
  if (!Stream || !Stream->First()) return {};
  const TBytes Bytes = FieldBytes(Stream->FieldByName(u"stream"));
  FBookStreamReads.fetch_add(1, std::memory_order_relaxed);
  // The decompressed text starts with two bytes that are not part of it.
  TBytes Prefix(2);
  return DecompressTrailerStringEx(Bytes.data(), int32_t(Bytes.size()), Prefix);
}

String TkvBibleConnection::GetScriptureText(const TkvBibleIDRec& BibleIDRec) {
  const bool RemoveBrackets = FBibleTranslation && FBibleTranslation->PostProcessBracketRemoval;
  {
    std::lock_guard Guard(*FScriptureTextLock);
    if (FLastBookStream == BibleIDRec.BookNo) return CutVerse(FLastBookText, BibleIDRec, RemoveBrackets);
  }
  // Read and decompress without the lock: two threads that miss at once both decompress and
  // the last one to store wins.
  const RawByteString Bytes = ReadBookStream(BibleIDRec.BookNo);
  String Text = UTF8ToUTF16(Bytes);
  std::lock_guard Guard(*FScriptureTextLock);
  FLastBookText = std::move(Text);
  FLastBookStream = BibleIDRec.BookNo;
  return CutVerse(FLastBookText, BibleIDRec, RemoveBrackets);
}

String TkvBibleConnection::ReadCopyright() { return FDB->ExecSQLResultString(u"SELECT copyright FROM header LIMIT 1"); }

void TkvBibleConnection::ReadWordKeys(const String& Word, TkvInt32List& Keys) {
  FDB->ExecSQLWithIntArray(Format(u"SELECT verse_info FROM words WHERE word like %s", {QuotedStr(Word)}), Keys, false,
                           slaCopy);
}

void TkvBibleConnection::LoadWordWrapListCache(const String& FontName, double FontSize, float aScale) {
  const float Scale = TkvMeasureText::GetScaledFactor(aScale);
  const size_t VerseCount = size_t(FBibleIDs->Count());
  const bool Current = FLastWWVersion == FVersion && FLastWWFontName == FontName && FLastWWFontSize == FontSize &&
                       FWordWrapList.size() == VerseCount;
  if (Current && FLastScale == Scale) return;

  struct TStamp {
    TkvBibleConnection* Self;
    const String& FontName;
    double FontSize;
    float Scale;
    ~TStamp() {
      Self->FLastWWVersion = Self->FVersion;
      Self->FLastWWFontName = FontName;
      Self->FLastWWFontSize = FontSize;
      Self->FLastScale = Scale;
    }
  } Stamp{this, FontName, FontSize, Scale};

  TkvBibleTranslations* Translations = BibleTranslations();
  if (!Translations) throw Exception(u"No installed Bible translations");
  TkvSQLiteDB Cache(Translations->BibleCachePath(), false, u"");
  std::unique_ptr<TkvDataSet> Row = Cache.ExecSQLResultTable(
      Format(u"SELECT translation, translation_version, font_name, font_size, font_scale, word_wrap_list FROM "
             u"word_wrap_cache WHERE rowid=%d",
             {FTranslation}));
  const bool NewRow = !Row->First();
  const auto Field = [&Row](const String& Name) {
    TkvField* F = Row->FieldByName(Name);
    if (!F) throw Exception(u"Missing word-wrap cache column " + Name);
    return F;
  };
  bool Rebuild = NewRow;
  if (!NewRow)
    Rebuild = Field(u"translation_version")->AsInt64() != FVersion ||
              !SameText(Field(u"font_name")->AsString(), FontName) || Field(u"font_size")->AsDouble() != FontSize ||
              Field(u"font_scale")->AsDouble() != double(Scale);

  if (Rebuild) {
    TkvWordWrapEntries Entries;
    Entries.reserve(VerseCount);
    TkvWordWidthCache Widths;
    TkvMeasureText Measure;
    Measure.SetFontName(FontName);
    Measure.SetFontSize(float(FontSize));
    Measure.SetScale(Scale);
    const TkvMeasureWordFunc MeasureWord = [&Measure](TObject*, const String& Word) { return Measure.TextWidth(Word); };
    TMemoryStream Blob;
    for (size_t I = 0; I < VerseCount; ++I) {
      TBytes Entry = BuildWordWrapListMeasured(GetScriptureText(FBibleIDs->Items()[I]), MeasureWord, nullptr, &Widths);
      if (Entry.size() > cMaxWordWrapEntry) Entry.resize(cMaxWordWrapEntry);
      const uint8_t Length[2] = {uint8_t(Entry.size() & 0xFF), uint8_t(Entry.size() >> 8)};
      Blob.WriteBuffer(Length, 2);
      if (!Entry.empty()) Blob.WriteBuffer(Entry.data(), int64_t(Entry.size()));
      Entries.push_back(std::make_shared<const TBytes>(std::move(Entry)));
    }
    FWordWrapList = std::move(Entries);
    if (NewRow) Row->AddRecord();
    Field(u"translation")->SetAsInt64(FTranslation);
    Field(u"translation_version")->SetAsInt64(FVersion);
    Field(u"font_name")->SetAsString(FontName);
    Field(u"font_size")->SetAsDouble(FontSize);
    Field(u"font_scale")->SetAsDouble(Scale);
    TkvField* List = Field(u"word_wrap_list");
    if (TMemoryStream* S = List->GetBlobStream()) {
      S->SetSize(0);
      S->WriteBuffer(Blob.Memory(), Blob.Size());
      List->SetModified(true);
    }
    // The row is committed first: "VACUUM" cannot run inside a transaction.
    Cache.BeginTransaction();
    try {
      if (NewRow)
        Cache.Insert(*Row, u"word_wrap_cache", u"translation");
      else
        Cache.Update(*Row, u"word_wrap_cache", u"translation");
      Cache.Commit();
    } catch (...) {
      Cache.Rollback();
      throw;
    }
    Cache.ExecSQL(u"VACUUM");
    return;
  }

  if (FWordWrapList.size() == VerseCount) return;
  // Read the stored lists back: per verse a 16-bit length and that many bytes, stopping at the
  // blob's end (a short or damaged blob leaves the remaining entries empty).
  const TBytes Bytes = FieldBytes(Field(u"word_wrap_list"));
  TkvWordWrapEntries Entries;
  Entries.reserve(VerseCount);
  const auto Empty = std::make_shared<const TBytes>();
  size_t Pos = 0;
  for (size_t I = 0; I < VerseCount; ++I) {
    if (Pos + 2 > Bytes.size()) {
      Entries.push_back(Empty);
      continue;
    }
    const size_t N = size_t(Bytes[Pos]) | (size_t(Bytes[Pos + 1]) << 8);
    Pos += 2;
    const size_t Take = std::min(N, Bytes.size() - Pos);
    Entries.push_back(std::make_shared<const TBytes>(Bytes.begin() + std::ptrdiff_t(Pos),
                                                     Bytes.begin() + std::ptrdiff_t(Pos + Take)));
    Pos += Take;
  }
  FWordWrapList = std::move(Entries);
}

// -- TkvBibleConnections -------------------------------------------------------

TkvBibleConnections::TkvBibleConnections() = default;

TkvBibleConnections::~TkvBibleConnections() = default;

TkvBibleConnection* TkvBibleConnections::Items(int32_t Index) const {
  if (Index < 0 || Index >= cSlotCount) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FConnections[size_t(Index)].get();
}

void TkvBibleConnections::SetItems(int32_t Index, std::unique_ptr<TkvBibleConnection> Value) {
  if (Index < 0 || Index >= cSlotCount) throw EArgumentOutOfRangeException(u"Argument out of range");
  FConnections[size_t(Index)] = std::move(Value);
}

bool TkvBibleConnections::OpenBibleTranslation(int32_t Translation) {
  TkvBibleTranslations* Translations = BibleTranslations();
  if (!Translations || Translation < 0 || Translation >= Translations->Count() || Translation >= cSlotCount ||
      !Translations->Items(Translation))
    return false;
  if (!FConnections[size_t(Translation)])
    FConnections[size_t(Translation)] = std::make_unique<TkvBibleConnection>(Translation);
  return true;
}

void TkvBibleConnections::CloseUnusedBibleTranslations(const TkvInt32List& TranslationList) {
  for (auto& C : FConnections)
    if (C && TranslationList.IndexOf(uint32_t(C->Translation())) < 0) C.reset();
}

TkvBibleConnection* TkvBibleConnections::Open(int32_t Translation) const {
  return Translation >= 0 && Translation < cSlotCount ? FConnections[size_t(Translation)].get() : nullptr;
}

void TkvBibleConnections::LoadWordWrapListCache(int32_t Translation, const String& FontName, double FontSize,
                                                float aScale) {
  TkvBibleTranslations* Translations = BibleTranslations();
  if (!Translations || Translation < 0 || Translation >= Translations->Count() || !Translations->Items(Translation))
    return;
  TkvBibleConnection* C = Open(Translation);
  assert(C && "LoadWordWrapListCache of a translation that is not open");
  if (C) C->LoadWordWrapListCache(FontName, FontSize, aScale);
}

String TkvBibleConnections::GetBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) const {
  TkvBibleConnection* C = Open(BibleIDRec.Translation);
  return C ? C->GetBookName(BibleIDRec, WantAltName) : String();
}

String TkvBibleConnections::GetScriptureText(const TkvBibleIDRec& BibleIDRec) const {
  TkvBibleConnection* C = Open(BibleIDRec.Translation);
  return C ? C->GetScriptureText(BibleIDRec) : String();
}

int32_t TkvBibleConnections::GetChapterCount(int32_t Translation, int32_t BookNo) const {
  TkvBibleConnection* C = Open(Translation);
  return C ? C->GetChapterCount(BookNo) : 0;
}

int32_t TkvBibleConnections::GetVerseCount(int32_t Translation, int32_t BookNo, int32_t ChapterNo) const {
  TkvBibleConnection* C = Open(Translation);
  return C ? C->GetVerseCount(BookNo, ChapterNo) : 0;
}

TkvWordWrapEntries TkvBibleConnections::UpdateVarDims(const TkvInt64List& BibleIDResults) const {
  const int32_t N = BibleIDResults.Count();
  TkvWordWrapEntries Result(static_cast<size_t>(N));
  const auto Empty = std::make_shared<const TBytes>();
  int32_t LastTranslation = -1;
  int32_t J = 0;
  for (int32_t I = 0; I < N; ++I) {
    Result[size_t(I)] = Empty;
    const uint64_t ID = BibleIDResults.Items()[I];
    const int32_t T = ParseBibleIDTranslation(ID);
    if (T != LastTranslation) J = 0;
    LastTranslation = T;
    TkvBibleConnection* C = Open(T);
    if (!C) continue;
    const TkvInt64List& IDs = C->BibleIDs();
    while (J < IDs.Count() && IDs.Items()[J] < ID) ++J;
    if (size_t(J) < C->WordWrapList().size()) Result[size_t(I)] = C->WordWrapList()[size_t(J)];
  }
  return Result;
}
