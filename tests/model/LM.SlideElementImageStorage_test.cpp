// How a picture resource is stored and found again: its hashes byte by byte, the media-library
// and presentation rows, the search for the file in use on real files (package copy, shared
// copy, library item, chosen name) and the refresh of a file changed since it was stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "LM.SlideElementImage.h"
#include "ModelTestSupport.h"
#include "System.IOUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

// FNV-1a written out byte by byte.
struct TFnv {
  uint32_t H = 2166136261u;
  void Byte(uint8_t B) { H = (H ^ B) * 16777619u; }
  void Bytes(const void* P, size_t N) {
    for (size_t I = 0; I < N; ++I) Byte(static_cast<const uint8_t*>(P)[I]);
  }
  void Text(const std::u16string& S) {
    if (S.empty()) {
      const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
      Bytes(Empty, 4);
      return;
    }
    for (char16_t C : S) {
      Byte(uint8_t(C & 0xFF));
      Byte(uint8_t(C >> 8));
    }
  }
  void I64(int64_t V) {
    for (int I = 0; I < 8; ++I) Byte(static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * I)));
  }
  void F64(double D) {
    uint64_t Bits;
    std::memcpy(&Bits, &D, 8);
    I64(static_cast<int64_t>(Bits));
  }
  // The base part of a resource without uid or metadata.
  void EmptyBase(TkvShowResourceType Type) {
    Text(u"");
    Byte(static_cast<uint8_t>(Type));
    for (int I = 0; I < 5; ++I) Text(u"");
  }
};

// The loader's row sets: the element's resource row (or the media row), the kind's row, the
// package's file row and a media-library row.
struct TRows {
  std::unique_ptr<TkvDataSet> Base = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Kind = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> File = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Library = std::make_unique<TkvDataSet>();
  TRows() {
    for (TkvDataSet* S : All()) S->AddRecord();
  }
  std::vector<TkvDataSet*> All() const { return {Base.get(), Kind.get(), File.get(), Library.get()}; }
};

void SetText(TkvDataSet* S, const char16_t* Name, const String& V) { S->AddField(Name, dtStr)->SetAsString(V); }

String U16(const std::string& S) { return UTF8ToUTF16(S); }

// A file of Size bytes whose last write is Seconds after the epoch (an even number, so that
// the time sits at the start of a two-second step).
std::string MakeFile(const std::string& Path, size_t Size, time_t Seconds = 1700000000) {
  lmrtest::WriteFileBytes(Path, std::string(Size, 'x'));
  const timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
  return Path;
}

TDateTime AgeOf(const std::string& Path) {
  TDateTime D = 0;
  EXPECT_TRUE(FileAge(U16(Path), D));
  return D;
}

constexpr double kSecond = 1.0 / 86400.0;

}  // namespace

TEST(ImageResourceHashes, FileNameSizeAndDosDateFollowTheBaseByteForByte) {
  struct TCase {
    const char* Name;
    TkvShowResourceType Type;
    std::u16string FileName;
    int64_t Size;
    double Date;
  } Cases[] = {
      {"a file", rtImage, u"/media/Sea \u00e9.jpg", 0x0102030405060708, 45000.5 + 3.4 * kSecond},
      {"no file", rtImage, u"", 77, 45000.25},
      {"negative size", rtVideo, u"x", -1, 0},
      {"a disc hashes its base only", rtDVD, u"/dev/sr0", 1234, 45000.5},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvImageResource R;
    R.SetResourceType(C.Type);
    R.SetFileName(C.FileName);
    R.SetFileSize(C.Size);
    R.SetModifiedDate(C.Date);
    const double Normalized = DateTimeToDosPrecision(C.Date);
    EXPECT_EQ(R.ModifiedDateNormalized(), Normalized);
    TFnv Resource, Data;
    Resource.EmptyBase(C.Type);
    if (C.Type != rtDVD) {
      Resource.Text(C.FileName);
      Resource.I64(C.Size);
      Resource.F64(Normalized);
      if (!C.FileName.empty()) Data.Text(C.FileName);
      Data.I64(C.Size);
      Data.F64(Normalized);
    }
    EXPECT_EQ(R.ResourceHash(), Resource.H);
    EXPECT_EQ(R.DataHash(), Data.H);
  }
  // The date is hashed at two-second precision: within one step the hashes hold, across it not.
  TkvImageResource A, B, C;
  A.SetModifiedDate(45000.5);
  B.SetModifiedDate(45000.5 + 1.5 * kSecond);
  C.SetModifiedDate(45000.5 + 2 * kSecond);
  EXPECT_EQ(A.ResourceHash(), B.ResourceHash());
  EXPECT_EQ(A.DataHash(), B.DataHash());
  EXPECT_NE(A.ResourceHash(), C.ResourceHash());
  // An empty and a non-empty name give other resource hashes; the data hash of an empty name
  // holds only size and date.
  TkvImageResource Empty, Named;
  Named.SetFileName(u"x");
  EXPECT_NE(Empty.ResourceHash(), Named.ResourceHash());
  EXPECT_NE(Empty.DataHash(), Named.DataHash());
  TFnv Bare;
  Bare.I64(0);
  Bare.F64(0);
  EXPECT_EQ(Empty.DataHash(), Bare.H);
}

TEST(ImageResourceStorage, ALibraryRowRoundTripsAndReadsBadOrdinalsAsTheDefault) {
  TkvImageResource R;
  R.SetUID(u"1-pic");
  R.SetTitle(u"Sea");
  R.SetOrgFileName(u"/srv/pictures/trips/Sea.jpg");
  R.SetFileName(u"/srv/pictures/trips/Sea.jpg");
  R.SetFileHash(u"c0ffee");
  R.SetFileSize(123456789012);
  R.SetModifiedDate(45000.5);
  R.SetUsageType(mutForeground);
  R.SetAspectRatio(arZoom);
  R.SetWidth(4000);
  R.SetHeight(3000);
  TRows Rows;
  R.AssignTo(Rows.All(), true, nullptr, nullptr);
  TkvDataSet* Row = Rows.Base.get();
  EXPECT_EQ(Row->FindField(u"path")->AsString(), u"/srv/pictures/trips/");
  EXPECT_EQ(Row->FindField(u"filename")->AsString(), u"Sea.jpg");
  EXPECT_EQ(Row->FindField(u"resource_filename")->AsString(), u"/srv/pictures/trips/Sea.jpg");
  EXPECT_EQ(Row->FindField(u"aspect_type")->AsInteger(), arZoom);
  const int64_t FirstRevision = Row->FindField(u"revision")->AsInt64();
  EXPECT_NE(FirstRevision, 0);
  R.AssignTo(Rows.All(), true, nullptr, nullptr);
  EXPECT_GT(Row->FindField(u"revision")->AsInt64(), FirstRevision) << "each write draws a new revision";

  TkvImageResource Back;
  Back.SetUID(u"1-pic");
  Back.Assign(nullptr, Rows.All(), true, nullptr, u"", u"");
  EXPECT_EQ(Back.OrgFileName(), u"/srv/pictures/trips/Sea.jpg");
  EXPECT_EQ(Back.FileName(), u"/srv/pictures/trips/Sea.jpg");
  EXPECT_EQ(Back.FileHash(), u"c0ffee");
  EXPECT_EQ(Back.FileSize(), 123456789012);
  EXPECT_NEAR(Back.ModifiedDate(), 45000.5, 0.001 * kSecond);
  EXPECT_EQ(Back.UsageType(), mutForeground);
  EXPECT_EQ(Back.AspectRatio(), arZoom);
  EXPECT_EQ(Back.Width(), 4000);
  EXPECT_EQ(Back.Height(), 3000);
  EXPECT_EQ(Back.Title(), u"Sea");
  EXPECT_EQ(Back.ResourceHash(), R.ResourceHash());
  EXPECT_FALSE(Back.NeedsRefresh()) << "library rows are not checked against the disk";

  // The written aspect is the painter's when there is one.
  TkvPresentation P(nullptr, ptPresentation);
  TkvSlideElement* E = lmrtest::AddSlide(&P, u"S")->CreateElement(etImage, -1);
  E->ForegroundPainter()->SetAspectRatio(arStretch);
  R.AssignTo(Rows.All(), true, nullptr, E->ForegroundPainter());
  EXPECT_EQ(Row->FindField(u"aspect_type")->AsInteger(), arStretch);

  // "path" and "filename" join with one delimiter; bad ordinals read as the first value.
  struct TCase {
    const char16_t* Path;
    int64_t Usage, Aspect;
    const char16_t* Joined;
    TkvMediaUsageType WantUsage;
    TAspectRatio WantAspect;
  } Cases[] = {
      {u"/srv/pictures", 1, 3, u"/srv/pictures/Sea.jpg", mutBackground, arZoom},
      {u"<images>", 3, 4, u"<images>Sea.jpg", mutAutomatic, arAuto},
      {u"", -1, 255, u"Sea.jpg", mutAutomatic, arAuto},
      {u"C:\\Pictures\\", 1000000000000, -200, u"C:\\Pictures\\Sea.jpg", mutAutomatic, arAuto},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Usage << " " << C.Aspect);
    TRows In;
    SetText(In.Base.get(), u"path", C.Path);
    SetText(In.Base.get(), u"filename", u"Sea.jpg");
    In.Base->AddField(u"usage_type", dtInt64)->SetAsInt64(C.Usage);
    In.Base->AddField(u"aspect_type", dtInt64)->SetAsInt64(C.Aspect);
    TkvImageResource Read;
    Read.Assign(nullptr, In.All(), true, nullptr, u"", u"");
    EXPECT_EQ(Read.OrgFileName(), C.Joined);
    EXPECT_EQ(Read.UsageType(), C.WantUsage);
    EXPECT_EQ(Read.AspectRatio(), C.WantAspect);
  }
}

// The file in use is looked for along the package copy, the shared copy, the library item and
// the chosen name; the first that exists wins, and once both copies are missing the package's
// facts about them are dropped.
TEST(ImageResourceStorage, TheFileInUseFallsBackAlongTheChainOnRealFiles) {
  const std::string Dir = lmrtest::MakeTempDir("image-chain");
  const std::string Media = Dir + "/media/", Alt = Dir + "/alt/", Shared = Dir + "/shared/";
  for (const std::string& D : {Media, Alt, Shared, Dir + "/library/", Dir + "/chosen/"})
    ASSERT_TRUE(ForceDirectories(U16(D)));
  struct TCase {
    const char* Name;
    bool InMedia, InAlt, InShared;
    int64_t LibraryRowID;
    bool InLibrary, InChosen;
    std::string Want;
    bool KeepsPackageFacts;
  } Cases[] = {
      {"package copy", true, true, true, 7, true, true, Media + "0001.jpg", true},
      {"alternative media folder", false, true, true, 7, true, true, Alt + "0001.jpg", true},
      {"shared copy", false, false, true, 7, true, true, Shared + "Sea.jpg", true},
      {"library item", false, false, false, 7, true, true, Dir + "/library/Sea.jpg", false},
      {"no library row", false, false, false, 0, true, true, Dir + "/chosen/Sea.jpg", false},
      {"library file gone", false, false, false, 7, false, true, Dir + "/chosen/Sea.jpg", false},
      {"nothing found", false, false, false, 7, false, false, Dir + "/chosen/Sea.jpg", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const std::string& F :
         {Media + "0001.jpg", Alt + "0001.jpg", Shared + "Sea.jpg", Dir + "/library/Sea.jpg", Dir + "/chosen/Sea.jpg"})
      DeleteFile(U16(F));
    if (C.InMedia) MakeFile(Media + "0001.jpg", 10);
    if (C.InAlt) MakeFile(Alt + "0001.jpg", 10);
    if (C.InShared) MakeFile(Shared + "Sea.jpg", 10);
    if (C.InLibrary) MakeFile(Dir + "/library/Sea.jpg", 10);
    if (C.InChosen) MakeFile(Dir + "/chosen/Sea.jpg", 10);

    TRows Rows;
    SetText(Rows.Kind.get(), u"original_filename", U16(Dir + "/chosen/Sea.jpg"));
    Rows.Kind->AddField(u"filesize", dtInt64)->SetAsInt64(10);
    Rows.Kind->AddField(u"modified_date", dtDateTime)->SetAsDateTime(AgeOf(MakeFile(Dir + "/stamp", 0)));
    SetText(Rows.File.get(), u"filename", u"0001.jpg");
    SetText(Rows.File.get(), u"file_hash", u"c0ffee");
    SetText(Rows.File.get(), u"shared_filename", U16(Shared + "Sea.jpg"));
    Rows.Library->AddField(u"rowid", dtInt64)->SetAsInt64(C.LibraryRowID);
    SetText(Rows.Library.get(), u"path", U16(Dir + "/library"));
    SetText(Rows.Library.get(), u"filename", u"Sea.jpg");

    TkvImageResource R;
    R.Assign(nullptr, Rows.All(), false, nullptr, U16(Media), U16(Alt));
    EXPECT_EQ(R.FileName(), U16(C.Want));
    EXPECT_EQ(R.OrgFileName(), U16(Dir + "/chosen/Sea.jpg"));
    EXPECT_EQ(R.DBFileName(), C.KeepsPackageFacts ? u"0001.jpg" : u"");
    EXPECT_EQ(R.FileHash(), C.KeepsPackageFacts ? u"c0ffee" : u"");
    EXPECT_EQ(R.SharedFileName(), C.KeepsPackageFacts ? U16(Shared + "Sea.jpg") : u"");
    EXPECT_EQ(R.Title(), u"Sea") << "an untitled resource is named after its chosen file";
    EXPECT_FALSE(R.NeedsRefresh());
  }
  // Without media folders a package name is not looked for in the current folder.
  TRows Rows;
  SetText(Rows.File.get(), u"filename", u"0001.jpg");
  SetText(Rows.Base.get(), u"title", u"Kept");
  TkvImageResource R;
  R.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
  EXPECT_EQ(R.FileName(), u"");
  EXPECT_EQ(R.Title(), u"Kept");
  // Too few row sets raise, as for every kind, before anything is read or written.
  TRows Named;
  SetText(Named.Base.get(), u"title", u"Other");
  EXPECT_THROW(R.Assign(nullptr, {Named.Base.get(), Named.Kind.get()}, false, nullptr, u"", u""),
               EArgumentOutOfRangeException);
  EXPECT_EQ(R.Title(), u"Kept");
  EXPECT_THROW(R.AssignTo({Named.Base.get(), Named.Kind.get()}, false, nullptr, nullptr), EArgumentOutOfRangeException);
  EXPECT_EQ(Named.Base->FindField(u"resource_uid"), nullptr);
}

TEST(ImageResourceStorage, AFileChangedOnDiskBeyondTheTwoSecondStepAsksForARefresh) {
  const std::string Dir = lmrtest::MakeTempDir("image-refresh");
  const std::string Path = MakeFile(Dir + "/Sea.jpg", 100);
  const TDateTime Disk = AgeOf(Path);
  struct TCase {
    const char* Name;
    int64_t StoredSize;
    double StoredDate;
    bool Refresh;
  } Cases[] = {
      {"same", 100, Disk, false},
      {"within the two-second step", 100, Disk + 1.5 * kSecond, false},
      {"a later step", 100, Disk + 3 * kSecond, true},
      {"an earlier step", 100, Disk - 1 * kSecond, true},
      {"another size", 99, Disk, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRows Rows;
    SetText(Rows.Kind.get(), u"original_filename", U16(Path));
    Rows.Kind->AddField(u"filesize", dtInt64)->SetAsInt64(C.StoredSize);
    Rows.Kind->AddField(u"modified_date", dtDateTime)->SetAsDateTime(C.StoredDate);
    Rows.Kind->AddField(u"width", dtInt)->SetAsInteger(640);
    Rows.Kind->AddField(u"height", dtInt)->SetAsInteger(480);
    TkvImageResource R;
    R.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
    EXPECT_EQ(R.FileName(), U16(Path));
    EXPECT_EQ(R.NeedsRefresh(), C.Refresh);
    EXPECT_EQ(R.FileSize(), 100) << "the size is the stored one or the disk's";
    if (C.Refresh)
      EXPECT_NEAR(R.ModifiedDate(), Disk, 0.001 * kSecond);
    else
      EXPECT_NEAR(R.ModifiedDate(), C.StoredDate, 0.001 * kSecond);
    EXPECT_EQ(R.Width(), 640);
    EXPECT_EQ(R.Height(), 480);
  }
}

// The presentation's rows: the kind's row carries size, date, pixel size (not for audio or web)
// and the chosen name (not for a disc); the file row the package's facts (not for a disc).
TEST(ImageResourceStorage, PresentationRowsRoundTripByKind) {
  struct TCase {
    TkvShowResourceType Type;
    bool HasSize, HasFileRow;
  } Cases[] = {{rtImage, true, true}, {rtAudio, false, true}, {rtWeb, false, true}, {rtDVD, true, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    TkvImageResource R;
    R.SetResourceType(C.Type);
    R.SetTitle(u"Song");
    R.SetOrgFileName(u"/nowhere/Song.ext");
    R.SetFileName(u"/nowhere/in-use.ext");
    R.SetDBFileName(u"0002.ext");
    R.SetSharedFileName(u"/nowhere/shared.ext");
    R.SetFileHash(u"beef");
    R.SetFileSize(4096);
    R.SetModifiedDate(45000.5);
    R.SetWidth(320);
    R.SetHeight(200);
    TRows Rows;
    R.AssignTo(Rows.All(), false, nullptr, nullptr);
    EXPECT_EQ(Rows.Base->FindField(u"resource_filename")->AsString(), u"/nowhere/in-use.ext");
    // A disc's row has no size column.
    TkvField* Size = Rows.Kind->FindField(u"filesize");
    EXPECT_EQ(Size != nullptr, C.HasFileRow);
    if (Size != nullptr) {
      EXPECT_EQ(Size->AsInt64(), 4096);
    }
    EXPECT_EQ(Rows.Kind->FindField(u"width") != nullptr, C.HasSize);
    EXPECT_EQ(Rows.Kind->FindField(u"original_filename") != nullptr, C.HasFileRow);
    EXPECT_EQ(Rows.File->FieldCount(), C.HasFileRow ? 3 : 0);

    TkvImageResource Back;
    Back.SetResourceType(C.Type);
    Back.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
    EXPECT_EQ(Back.Title(), u"Song");
    EXPECT_NEAR(Back.ModifiedDate(), 45000.5, 0.001 * kSecond);
    EXPECT_EQ(Back.Width(), C.HasSize ? 320 : 0);
    if (C.HasFileRow) {
      // No copy exists on this machine: the package's facts go and the chosen name is used.
      EXPECT_EQ(Back.OrgFileName(), u"/nowhere/Song.ext");
      EXPECT_EQ(Back.FileName(), u"/nowhere/Song.ext");
      EXPECT_EQ(Back.FileSize(), 4096);
      EXPECT_EQ(Back.DBFileName(), u"");
    }
  }
}

TEST(ImageResource, AnEmbeddedPictureUnpreparesAndIsCopiedWithTheResource) {
  std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btSafe);
  Picture->SetSize(4, 3);
  Picture->Clear(0xFF00FF00);
  TkvImageResource R;
  R.SetPrepared(true);
  R.SetInternalBitmap(Picture.get());
  EXPECT_FALSE(R.Prepared());
  Picture->Clear(0xFFFF0000);  // the resource holds its own copy
  TkvImageResource Copy;
  Copy.Assign(&R);
  for (TkvImageResource* Holder : {&R, &Copy}) {
    std::unique_ptr<TkvBitmap> Held = Holder->CopyInternalBitmap();
    ASSERT_NE(Held, nullptr);
    EXPECT_EQ(Held->Width(), 4);
    EXPECT_EQ(Held->Height(), 3);
    EXPECT_EQ(lmrtest::PixelAt(*Held, 0, 0), 0xFF00FF00u);
  }
  R.SetPrepared(true);
  R.SetInternalBitmap(nullptr);
  EXPECT_FALSE(R.Prepared());
  EXPECT_EQ(R.CopyInternalBitmap(), nullptr);
  Copy.Assign(&R);
  EXPECT_EQ(Copy.CopyInternalBitmap(), nullptr) << "a copy of a resource without picture has none";
}

// Rows from a damaged or foreign file: ordinals of any value or type read as the default, and
// names of any shape (very long, with NULs, lone surrogates, folder climbs, token ends) are
// looked for without a fault; nothing found leaves the chosen name. The sanitizer build runs it.
TEST(ImageResourceStorage, DamagedRowsReadAsDefaultsWithoutAFault) {
  const std::string Dir = lmrtest::MakeTempDir("image-damaged");
  const std::vector<std::function<void(TkvDataSet*, const char16_t*)>> Ordinals = {
      [](TkvDataSet* S, const char16_t* N) { S->AddField(N, dtInt64)->SetAsInt64(INT64_MIN); },
      [](TkvDataSet* S, const char16_t* N) { S->AddField(N, dtInt64)->SetAsInt64(INT64_MAX); },
      [](TkvDataSet* S, const char16_t* N) { S->AddField(N, dtInt64)->SetAsInt64(256); },
      [](TkvDataSet* S, const char16_t* N) { S->AddField(N, dtNumeric)->SetAsDouble(std::nan("")); },
      [](TkvDataSet* S, const char16_t* N) { S->AddField(N, dtNumeric)->SetAsDouble(1e300); },
      [](TkvDataSet* S, const char16_t* N) { SetText(S, N, u"two"); },
  };
  for (size_t I = 0; I < Ordinals.size(); ++I) {
    SCOPED_TRACE(I);
    TRows Rows;
    Ordinals[I](Rows.Base.get(), u"usage_type");
    Ordinals[I](Rows.Base.get(), u"aspect_type");
    Ordinals[I](Rows.Base.get(), u"width");
    TkvImageResource R;
    EXPECT_NO_THROW(R.Assign(nullptr, Rows.All(), true, nullptr, u"", u""));
    EXPECT_EQ(R.UsageType(), mutAutomatic);
    EXPECT_EQ(R.AspectRatio(), arAuto);
  }
  const std::u16string Names[] = {
      std::u16string(70000, u'a'),
      std::u16string(u"a\0b.jpg", 7),
      std::u16string{char16_t(0xD800), u'.', u'j', u'p', u'g'},
      u"<images>..\\..\\x.jpg",
      u"<images>",
      u">",
      u"\\",
      u"/",
  };
  for (const std::u16string& Name : Names) {
    SCOPED_TRACE(UTF16ToUTF8(Name.substr(0, 40)));
    TRows Rows;
    for (TkvDataSet* S : Rows.All())
      for (const char16_t* Column : {u"path", u"filename", u"original_filename", u"shared_filename"})
        SetText(S, Column, Name);
    Rows.Library->AddField(u"rowid", dtInt64)->SetAsInt64(1);
    TkvImageResource Library, Package;
    EXPECT_NO_THROW(Library.Assign(nullptr, Rows.All(), true, nullptr, u"", u""));
    EXPECT_NO_THROW(Package.Assign(nullptr, Rows.All(), false, nullptr, U16(Dir), U16(Dir)));
    EXPECT_EQ(Package.FileName(), ResourceFieldText(Rows.Kind.get(), u"original_filename"))
        << "nothing found: the chosen name";
    EXPECT_FALSE(Package.NeedsRefresh());
    TRows Out;
    EXPECT_NO_THROW(Package.AssignTo(Out.All(), false, nullptr, nullptr));
    EXPECT_NO_THROW(Library.AssignTo(Out.All(), true, nullptr, nullptr));
  }
  // A package name that climbs out of the media folder is not looked for there, also when a
  // file lies where it points.
  ASSERT_TRUE(ForceDirectories(U16(Dir + "/media")));
  MakeFile(Dir + "/outside.jpg", 10);
  TRows Rows;
  SetText(Rows.Kind.get(), u"original_filename", U16(Dir + "/chosen.jpg"));
  TkvImageResource R;
  for (const char16_t* Climb : {u"../outside.jpg", u"..\\outside.jpg", u"x/../../outside.jpg"}) {
    SetText(Rows.File.get(), u"filename", Climb);
    R.Assign(nullptr, Rows.All(), false, nullptr, U16(Dir + "/media"), u"");
    EXPECT_EQ(R.FileName(), U16(Dir + "/chosen.jpg")) << UTF16ToUTF8(Climb);
  }
}
