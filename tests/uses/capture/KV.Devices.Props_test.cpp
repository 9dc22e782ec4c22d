// Device property sets: the hash over hand-written bytes, one change event per batch and none
// for an equal value, the colour space's two forms, copies between sets, and a device row's
// round trip through a real SQLite file.
#include "KV.Devices.Props.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.Devices.Audio.Props.h"
#include "KV.Devices.Video.Props.h"
#include "KV.SQLDB.h"
#include "TestExceptions.h"
#include "TestRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// FNV-1a over Data, written out here so that the test does not lean on the module's helper.
uint32_t Fnv(const Bytes& Data) {
  // The xor comes before the multiply, which is what makes this the 1a variant. The product wraps
  // modulo 2^32 in uint32_t, and the hash relies on that wrap.
  uint32_t H = 2166136261u;
  for (uint8_t B : Data) H = (H ^ B) * 16777619u;
  return H;
}

// A is taken by value and grown in place, so a chain such as X + Y + Z leaves its named operands
// untouched and lists the bytes in reading order.
Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The UTF-16 little-endian units of an ASCII text.
Bytes Utf16LE(const std::string& Text) {
  // The zero pushed after each character is the high byte of its unit, which holds only for
  // characters below 0x80. GUID texts stay within that range.
  Bytes R;
  for (char C : Text) {
    R.push_back(uint8_t(C));
    R.push_back(0);
  }
  return R;
}

// Kept in upper case because SetColorSpaceGUID produces upper-case text, and the tests compare
// that text with this constant exactly.
const String YUY2 = u"{32595559-0000-0010-8000-00AA00389B71}";
const String EmptyGUIDText = u"{00000000-0000-0000-0000-000000000000}";

// Counts change events and remembers their sender.
struct EventLog {
  int Count = 0;
  TObject* Sender = nullptr;
  void Attach(TkvDeviceProps& P) {
    // The handler captures this log's address, so the log must neither move nor go away while the
    // set can still raise events. Attaching again replaces nothing in the log: Count runs on until
    // a test resets it.
    P.SetOnChange([this](TObject* S) {
      ++Count;
      Sender = S;
    });
  }
};

TEST(KVDevicesProps, HashFoldsTheFieldsInTheirOrderAsLittleEndianBytes) {
  struct Case {
    const char* Name;
    std::function<void(TkvDeviceVideoProps&)> Setup;
    // The fold order is video standard, width, height, colour space text, connection ID, then the
    // frame rate as eight bytes. Each expected value below lists its parts in that order, not in
    // the order the setters are called.
    Bytes WithoutDominance;  // what every set folds
    // Stays empty when the field order is Unknown. Otherwise it is the enumeration's value as one
    // byte, for example 2 for Upper.
    Bytes Dominance;         // the trailing field-order byte, when one is folded
  };
  // An empty colour space text still folds four bytes of its own rather than nothing. A new set's
  // connection ID is -1, hence four 0xFF bytes.
  const Bytes Zero4{0, 0, 0, 0}, EmptyText{0xFF, 0xFF, 0x1F, 0x00}, NoConnection{0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<Case> Cases = {
      {"a new set", [](TkvDeviceVideoProps&) {}, Zero4 + Zero4 + Zero4 + EmptyText + NoConnection + Bytes(8, 0), {}},
      {"every field set, field order upper",
       [](TkvDeviceVideoProps& P) {
         // Worked bytes: 1920 is 0x0780 and folds as 80 07 00 00, 1080 is 0x0438 and folds as 38
         // 04 00 00, and 333667 is 0x051763 and folds as 63 17 05 followed by five zeros.
         P.SetVideoStandard(0x10);
         P.SetWidth(1920);
         P.SetHeight(1080);
         P.SetColorSpace(YUY2);
         P.SetConnectionID(2);
         P.SetFrameRate(333667);
         P.SetFieldDominance(TkvFieldDominance::Upper);
       },
       Bytes{0x10, 0, 0, 0} + Bytes{0x80, 0x07, 0, 0} + Bytes{0x38, 0x04, 0, 0} + Utf16LE(UTF16ToUTF8(YUY2)) +
           Bytes{2, 0, 0, 0} + Bytes{0x63, 0x17, 0x05, 0, 0, 0, 0, 0},
       {2}},
      {"wide values keep their byte order",
       [](TkvDeviceVideoProps& P) {
         // The bytes within each of these numbers differ, so a swapped byte order would change the
         // hash. The height of -2 shows that a negative value folds as its two's complement, FE FF
         // FF FF.
         P.SetVideoStandard(0x01020304);
         P.SetWidth(0x05060708);
         P.SetHeight(-2);
         P.SetConnectionID(0x0A0B0C0D);
         P.SetFrameRate(0x1122334455667788);
         P.SetFieldDominance(TkvFieldDominance::ProgressiveSegmented);
       },
       Bytes{4, 3, 2, 1} + Bytes{8, 7, 6, 5} + Bytes{0xFE, 0xFF, 0xFF, 0xFF} + EmptyText +
           Bytes{0x0D, 0x0C, 0x0B, 0x0A} + Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
       {4}},
      {"a known size with the field order unknown",
       [](TkvDeviceVideoProps& P) {
         // 720 is 0x02D0 and 576 is 0x0240. Writing Unknown explicitly must fold no trailing byte,
         // just as when the field order was never set.
         P.SetWidth(720);
         P.SetHeight(576);
         P.SetFieldDominance(TkvFieldDominance::Unknown);
       },
       Zero4 + Bytes{0xD0, 0x02, 0, 0} + Bytes{0x40, 0x02, 0, 0} + EmptyText + NoConnection + Bytes(8, 0),
       {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDeviceVideoProps P;
    C.Setup(P);
    // Hash() includes the field order. UpdateHash leaves that choice to its second argument, so
    // passing false from the same seed must give the hash without the trailing byte.
    EXPECT_EQ(P.Hash(), Fnv(C.WithoutDominance + C.Dominance));
    uint32_t H = 2166136261u;
    P.UpdateHash(H, false);
    EXPECT_EQ(H, Fnv(C.WithoutDominance));
    // Folding continues from whatever hash it is given.
    H = 12345;
    P.UpdateHash(H, true);
    uint32_t Expected = 12345;
    for (uint8_t B : C.WithoutDominance + C.Dominance) Expected = (Expected ^ B) * 16777619u;
    EXPECT_EQ(H, Expected);
  }
  // Pinned values, in case the helper above and the module were wrong the same way.
  EXPECT_EQ(TkvDeviceVideoProps().Hash(), 0xB8B0A448u);
  EXPECT_EQ(TkvDeviceAudioProps().Hash(), 0xE3160FB1u);

  // An audio set folds its connection ID and nothing else, so four little-endian bytes are the
  // whole input.
  TkvDeviceAudioProps A;
  A.SetConnectionID(0x01020304);
  EXPECT_EQ(A.Hash(), Fnv({4, 3, 2, 1}));

  // Sets that differ only in the field order hash apart, and alike without it.
  TkvDeviceVideoProps Lower, Upper;
  Lower.SetFieldDominance(TkvFieldDominance::Lower);
  Upper.SetFieldDominance(TkvFieldDominance::Upper);
  EXPECT_NE(Lower.Hash(), Upper.Hash());
  EXPECT_FALSE(Lower.IsSame(Upper));
  uint32_t HL = 2166136261u, HU = 2166136261u;
  Lower.UpdateHash(HL, false);
  Upper.UpdateHash(HU, false);
  EXPECT_EQ(HL, HU);
}

// A video set that counts how often its hash is computed afresh.
struct FoldCountingVideoProps : TkvDeviceVideoProps {
  // Stays put while Hash() answers from its cached value, so a test can tell a cached answer from
  // a fresh computation even though both return the same number.
  int Folds = 0;
  void UpdateHashLow(uint32_t& Hash) override {
    // The base call must stay: without it the fields would not be folded, and a changed field
    // would no longer change the hash.
    ++Folds;
    TkvDeviceVideoProps::UpdateHashLow(Hash);
  }
};

TEST(KVDevicesProps, EachSetterRaisesOneEventForANewValueAndNoneForItsOwnCurrentValue) {
  struct Case {
    const char* Name;
    // Must leave the set exactly as it was, for it is run to prove that neither an event nor a new
    // fold follows.
    std::function<void(TkvDeviceVideoProps&)> Current;  // writes the value the field holds
    std::function<void(TkvDeviceVideoProps&)> New;
  };
  const std::vector<Case> Cases = {
      {"Width", [](auto& P) { P.SetWidth(P.Width()); }, [](auto& P) { P.SetWidth(1280); }},
      {"Height", [](auto& P) { P.SetHeight(P.Height()); }, [](auto& P) { P.SetHeight(720); }},
      {"FrameRate", [](auto& P) { P.SetFrameRate(P.FrameRate()); }, [](auto& P) { P.SetFrameRate(400000); }},
      {"FieldDominance", [](auto& P) { P.SetFieldDominance(P.FieldDominance()); },
       [](auto& P) { P.SetFieldDominance(TkvFieldDominance::Progressive); }},
      {"VideoStandard", [](auto& P) { P.SetVideoStandard(P.VideoStandard()); },
       [](auto& P) { P.SetVideoStandard(0x20); }},
      {"ConnectionID", [](auto& P) { P.SetConnectionID(P.ConnectionID()); }, [](auto& P) { P.SetConnectionID(0); }},
      {"ColorSpace", [](auto& P) { P.SetColorSpace(P.ColorSpace()); }, [](auto& P) { P.SetColorSpace(YUY2); }},
      {"ColorSpaceGUID", [](auto& P) { P.SetColorSpaceGUID(P.ColorSpaceGUID()); },
       [](auto& P) { P.SetColorSpaceGUID(StringToGUID(YUY2)); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new set's colour space text is empty, but writing an empty text stores the all-zero GUID's
    // text instead. Reading and writing back would then alter a new set, which the ColorSpace case
    // must not do.
    FoldCountingVideoProps P;
    // A set that already holds a pixel format, so that writing the current text is no change.
    P.SetColorSpace(EmptyGUIDText);
    EventLog Log;
    Log.Attach(P);
    const uint32_t Before = P.Hash();
    EXPECT_EQ(P.Hash(), Before);
    // Two calls to Hash() and one fold: the second call was answered from the cache.
    EXPECT_EQ(P.Folds, 1);
    // The current value keeps the cached hash.
    C.Current(P);
    EXPECT_EQ(Log.Count, 0);
    EXPECT_EQ(P.Hash(), Before);
    EXPECT_EQ(P.Folds, 1);
    C.New(P);
    EXPECT_EQ(Log.Count, 1);
    EXPECT_EQ(Log.Sender, &P);
    EXPECT_NE(P.Hash(), Before);
    // The new value dropped the cached hash, so the next Hash() folded once more: one fold before
    // the change and one after it.
    EXPECT_EQ(P.Folds, 2);
    C.New(P);
    EXPECT_EQ(Log.Count, 1);
  }
  TkvDeviceAudioProps A;
  EventLog Log;
  Log.Attach(A);
  // A new audio set already holds -1, so this write is no change.
  A.SetConnectionID(-1);
  EXPECT_EQ(Log.Count, 0);
  A.SetConnectionID(1);
  EXPECT_EQ(Log.Count, 1);
}

TEST(KVDevicesProps, ABatchRaisesOneEventAtItsOutermostEndAndNoneWhenNothingChanged) {
  TkvDeviceVideoProps P;
  EventLog Log;
  Log.Attach(P);
  const uint32_t Before = P.Hash();

  P.BeginUpdate();
  P.SetWidth(1920);
  P.BeginUpdate();
  P.SetHeight(1080);
  P.SetColorSpace(YUY2);
  // EndUpdate returns false while an outer batch is still open, and the changes made so far stay
  // unannounced until that one ends.
  EXPECT_FALSE(P.EndUpdate());
  P.SetWidth(1280);
  EXPECT_EQ(Log.Count, 0);
  // Inside the batch the hash already answers for the new values.
  EXPECT_NE(P.Hash(), Before);
  EXPECT_TRUE(P.EndUpdate());
  EXPECT_EQ(Log.Count, 1);
  EXPECT_EQ(P.Width(), 1280);
  EXPECT_EQ(P.Height(), 1080);

  P.BeginUpdate();
  P.SetWidth(1280);
  P.SetColorSpace(YUY2);
  // The result says that the outermost batch has ended, not that something changed: it is true
  // here although both writes repeated the current values and no event followed.
  EXPECT_TRUE(P.EndUpdate());
  EXPECT_EQ(Log.Count, 1);
}

TEST(KVDevicesProps, TheColorSpaceKeepsItsTextAndGUIDTogetherAndRefusesATextThatIsNoGUID) {
  TkvDeviceVideoProps P;
  EXPECT_EQ(P.ColorSpace(), u"");
  EXPECT_TRUE(P.ColorSpaceGUID().IsEmpty());

  P.SetColorSpace(u"");
  EXPECT_EQ(P.ColorSpace(), EmptyGUIDText);
  EXPECT_TRUE(P.ColorSpaceGUID().IsEmpty());

  TGUID G = StringToGUID(YUY2);
  P.SetColorSpaceGUID(G);
  EXPECT_EQ(P.ColorSpace(), YUY2);
  // The text setter keeps the caller's letter case, while the GUID behind it compares equal to the
  // upper-case spelling.
  P.SetColorSpace(u"{e436eb7e-524f-11ce-9f53-0020af0ba770}");
  EXPECT_EQ(P.ColorSpaceGUID(), StringToGUID(u"{E436EB7E-524F-11CE-9F53-0020AF0BA770}"));
  EXPECT_EQ(P.ColorSpace(), u"{e436eb7e-524f-11ce-9f53-0020af0ba770}");
  // The GUID's own text is upper case.
  P.SetColorSpaceGUID(G);
  // The set held a different GUID just before, so this is a real change and the text is produced
  // anew from the GUID, in upper case.
  P.SetColorSpaceGUID(StringToGUID(u"{e436eb7e-524f-11ce-9f53-0020af0ba770}"));
  EXPECT_EQ(P.ColorSpace(), u"{E436EB7E-524F-11CE-9F53-0020AF0BA770}");

  EventLog Log;
  Log.Attach(P);
  const uint32_t Before = P.Hash();
  // In turn: a plain name, a GUID without braces, one with a digit too few, one with a letter that
  // is no hex digit, and one with a plus sign in place of a hyphen.
  for (const String& Bad :
       {String(u"YUY2"), String(u"32595559-0000-0010-8000-00AA00389B71"),
        String(u"{32595559-0000-0010-8000-00AA00389B7}"), String(u"{32595559-0000-0010-8000-00AA00389B7G}"),
        String(u"{32595559+0000-0010-8000-00AA00389B71}")}) {
    SCOPED_TRACE(UTF16ToUTF8(Bad));
    EXPECT_EQ(lmrtest::MessageOf<EConvertError>([&] { P.SetColorSpace(Bad); }),
              u"'" + Bad + u"' is not a valid GUID value");
    EXPECT_EQ(P.ColorSpace(), u"{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
    EXPECT_EQ(P.Hash(), Before);
  }
  EXPECT_EQ(Log.Count, 0);
  // The failed setter left no batch open: a later change is announced at once.
  P.SetWidth(2);
  EXPECT_EQ(Log.Count, 1);
}

TEST(KVDevicesProps, ClearingANewSetAndAUsedOneGiveDifferentHashesAndASecondClearIsQuiet) {
  TkvDeviceVideoProps Fresh, Used;
  EventLog FreshLog, UsedLog;
  FreshLog.Attach(Fresh);
  UsedLog.Attach(Used);
  Used.SetWidth(1920);
  Used.SetColorSpace(YUY2);
  Used.SetConnectionID(3);
  // The three setters above raised events of their own. Starting again from 0 leaves just those of
  // the clears to count.
  UsedLog.Count = 0;

  Fresh.ClearProps();
  Used.ClearProps();
  EXPECT_EQ(FreshLog.Count, 0);
  EXPECT_EQ(UsedLog.Count, 1);
  EXPECT_EQ(Fresh.ColorSpace(), u"");
  EXPECT_EQ(Used.ColorSpace(), EmptyGUIDText);
  EXPECT_EQ(Used.ColorSpaceGUID(), Fresh.ColorSpaceGUID());
  EXPECT_EQ(Used.Width(), 0);
  EXPECT_EQ(Used.ConnectionID(), -1);
  // Both sets hold the empty GUID, but the hash folds the text, and that is empty in one and 38
  // characters long in the other.
  EXPECT_NE(Fresh.Hash(), Used.Hash());
  // The first 12 zero bytes are the video standard, width and height, and the last 8 the frame
  // rate. No field-order byte follows, as clearing left it Unknown.
  EXPECT_EQ(Used.Hash(),
            Fnv(Bytes(12, 0) + Utf16LE(UTF16ToUTF8(EmptyGUIDText)) + Bytes{0xFF, 0xFF, 0xFF, 0xFF} + Bytes(8, 0)));

  Used.ClearProps();
  EXPECT_EQ(UsedLog.Count, 1);

  TkvDeviceAudioProps A;
  EventLog AudioLog;
  AudioLog.Attach(A);
  A.SetConnectionID(4);
  A.ClearProps();
  A.ClearProps();
  // One event for setting 4 and one for the first clear. The second clear finds -1 already there.
  EXPECT_EQ(AudioLog.Count, 2);
  EXPECT_EQ(A.ConnectionID(), -1);
}

// Gives each property a value other than a new set's, so that a copy which misses one shows up in
// ExpectSameVideo. Every setter raises its own event, so attach a log after calling this.
void FillVideo(TkvDeviceVideoProps& P) {
  P.SetWidth(1920);
  P.SetHeight(1080);
  P.SetFrameRate(333667);
  P.SetFieldDominance(TkvFieldDominance::Upper);
  P.SetColorSpace(YUY2);
  P.SetVideoStandard(0x10);
  P.SetConnectionID(2);
}

void ExpectSameVideo(const TkvDeviceVideoProps& A, const TkvDeviceVideoProps& B) {
  EXPECT_EQ(A.Width(), B.Width());
  EXPECT_EQ(A.Height(), B.Height());
  EXPECT_EQ(A.FrameRate(), B.FrameRate());
  EXPECT_EQ(A.FieldDominance(), B.FieldDominance());
  EXPECT_EQ(A.ColorSpace(), B.ColorSpace());
  EXPECT_EQ(A.ColorSpaceGUID(), B.ColorSpaceGUID());
  EXPECT_EQ(A.VideoStandard(), B.VideoStandard());
  EXPECT_EQ(A.ConnectionID(), B.ConnectionID());
}

TEST(KVDevicesProps, AssignCopiesWithOneEventAndAssignNoChangeCopiesQuietly) {
  struct Case {
    const char* Name;
    std::function<void(TkvDeviceVideoProps& Target, TkvDeviceVideoProps* Src)> Copy;
    // How many events one effective copy raises. Clearing through a null source counts as one more
    // such copy.
    int Events;
  };
  const std::vector<Case> Cases = {
      {"Assign", [](auto& T, auto* S) { T.Assign(S); }, 1},
      {"AssignNoChange", [](auto& T, auto* S) { T.AssignNoChange(S); }, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDeviceVideoProps Src, Target;
    FillVideo(Src);
    EventLog SrcLog, Log;
    SrcLog.Attach(Src);
    Log.Attach(Target);
    C.Copy(Target, &Src);
    ExpectSameVideo(Target, Src);
    EXPECT_TRUE(Target.IsSame(Src));
    EXPECT_EQ(Log.Count, C.Events);
    // A copy of an equal set changes nothing and raises nothing.
    C.Copy(Target, &Src);
    C.Copy(Target, &Target);
    EXPECT_EQ(Log.Count, C.Events);
    // Nil clears (Assign with its event).
    C.Copy(Target, nullptr);
    EXPECT_EQ(Target.Width(), 0);
    EXPECT_EQ(Target.ConnectionID(), -1);
    EXPECT_EQ(Target.ColorSpace(), EmptyGUIDText);
    // One effective copy and one clear, so 2 for Assign and 0 for AssignNoChange. The repeated
    // copy and the copy onto itself added nothing.
    EXPECT_EQ(Log.Count, 2 * C.Events);
    EXPECT_EQ(SrcLog.Count, 0);
  }
}

TEST(KVDevicesProps, ASetOfTheOtherKindCopiesNothingAndACloneIsAnIndependentEqualSet) {
  TkvDeviceVideoProps V;
  FillVideo(V);
  TkvDeviceAudioProps A;
  A.SetConnectionID(7);
  EventLog VLog, ALog;
  VLog.Attach(V);
  ALog.Attach(A);
  // Both kinds have a connection ID, yet not even that shared value crosses over: 2 and 7 stay
  // where they were.
  V.Assign(&A);
  A.Assign(&V);
  EXPECT_EQ(V.ConnectionID(), 2);
  EXPECT_EQ(A.ConnectionID(), 7);
  EXPECT_EQ(VLog.Count + ALog.Count, 0);

  std::unique_ptr<TkvDeviceVideoProps> C = V.Clone();
  ExpectSameVideo(*C, V);
  EXPECT_TRUE(TkvDeviceProps::IsSame(*C, V));
  // The clone takes the values but not the handler, so changing its width below does not reach
  // VLog.
  EXPECT_FALSE(C->OnChange());
  C->SetWidth(640);
  EXPECT_EQ(V.Width(), 1920);
  EXPECT_EQ(VLog.Count, 0);
  EXPECT_EQ(TkvDeviceVideoProps::Clone(nullptr)->Hash(), TkvDeviceVideoProps().Hash());

  std::unique_ptr<TkvDeviceAudioProps> AC = A.Clone();
  EXPECT_EQ(AC->ConnectionID(), 7);
  EXPECT_TRUE(AC->IsSame(A));
  EXPECT_EQ(TkvDeviceAudioProps::Clone(nullptr)->ConnectionID(), -1);
}

// The device tables of the media database, one empty row each, in a fresh SQLite file.
struct DeviceFile {
  std::unique_ptr<TkvSQLDB> DB;
  DeviceFile() {
    // The tables are created without IF NOT EXISTS, so the directory must not already hold a
    // media.db with them.
    const std::string Dir = lmrtest::MakeTempDir("deviceprops");
    DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(Dir + "/media.db"), false, u"");
    DB->ExecSQL(
        u"CREATE TABLE device_video (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
        u"connection_id integer, device_name text, width integer, height integer, frame_rate integer, "
        u"field_dominance int8, color_space text, video_standard integer)");
    DB->ExecSQL(
        u"CREATE TABLE device_audio (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
        u"connection_id integer, device_name text)");
    // Naming just device_uid leaves the other columns null, to be filled by the tests, and gives
    // them a value that an update of the properties must not disturb.
    DB->ExecSQL(u"INSERT INTO device_video (device_uid) VALUES ('luFN:Camera')");
    DB->ExecSQL(u"INSERT INTO device_audio (device_uid) VALUES ('luFN:Camera')");
  }
  std::unique_ptr<TkvDataSet> Read(const String& Table) {
    std::unique_ptr<TkvDataSet> D = DB->ExecSQLResultTable(u"SELECT * FROM " + Table);
    // Moves to the first row so that callers can use its fields at once. This is EXPECT rather
    // than ASSERT because ASSERT can return only from a void function.
    EXPECT_TRUE(D->First());
    return D;
  }
};

TEST(KVDevicesProps, ADeviceRowRoundTripsThroughTheDatabaseFileColumnByColumn) {
  DeviceFile F;
  TkvDeviceVideoProps V;
  FillVideo(V);
  V.SetFieldDominance(TkvFieldDominance::ProgressiveSegmented);
  V.SetFrameRate(5000000001);  // beyond 32 bits: the duration is written and read as 64 bits
  {
    std::unique_ptr<TkvDataSet> Row = F.Read(u"device_video");
    std::vector<String> Written;
    Row->SetOnFieldChange([&](TkvBaseDataSet*, TkvField* Field) { Written.push_back(Field->FieldName()); });
    V.AssignTo(*Row);
    // The list also shows what is not written: device_uid and device_name are left alone.
    EXPECT_EQ(Written, (std::vector<String>{u"frame_rate", u"field_dominance", u"color_space", u"video_standard",
                                            u"connection_id", u"width", u"height"}));
    // AssignTo filled just the row in memory; this call stores it in the table, finding the record
    // by its rowid.
    F.DB->Update(*Row, u"device_video", u"rowid");
  }
  EXPECT_EQ(F.DB->ExecSQLResultInt(u"SELECT frame_rate FROM device_video"), 5000000001);
  EXPECT_EQ(F.DB->ExecSQLResultInt(u"SELECT field_dominance FROM device_video"), 4);
  EXPECT_EQ(F.DB->ExecSQLResultString(u"SELECT color_space FROM device_video"), YUY2);
  EXPECT_EQ(F.DB->ExecSQLResultString(u"SELECT device_uid FROM device_video"), u"luFN:Camera");

  TkvDeviceVideoProps Back;
  EventLog Log;
  Log.Attach(Back);
  Back.Assign(*F.Read(u"device_video"));
  ExpectSameVideo(Back, V);
  EXPECT_TRUE(Back.IsSame(V));
  // Seven columns were read, but as one batch, so one event follows.
  EXPECT_EQ(Log.Count, 1);

  TkvDeviceAudioProps A, ABack;
  A.SetConnectionID(5);
  {
    std::unique_ptr<TkvDataSet> Row = F.Read(u"device_audio");
    A.AssignTo(*Row);
    F.DB->Update(*Row, u"device_audio", u"rowid");
  }
  ABack.Assign(*F.Read(u"device_audio"));
  EXPECT_EQ(ABack.ConnectionID(), 5);
  EXPECT_TRUE(ABack.IsSame(A));
}

TEST(KVDevicesProps, ADeviceRowIsReadInColumnOrderAndABadOrUnknownValueStopsOrDefaults) {
  DeviceFile F;
  // A colour space that is no GUID: what comes before it in the reading order is taken, what
  // comes after is not, and the change made so far is announced once.
  F.DB->ExecSQL(
      u"UPDATE device_video SET connection_id = 1, frame_rate = 400000, field_dominance = 2, color_space = 'RGB', "
      u"video_standard = 16, width = 720, height = 576");
  TkvDeviceVideoProps P;
  EventLog Log;
  Log.Attach(P);
  std::unique_ptr<TkvDataSet> Row = F.Read(u"device_video");
  // The connection ID is read before the colour space, although AssignTo writes it after. So 1,
  // 400000 and 2 are taken, while 16 and 720 are never reached and stay 0 in the set.
  EXPECT_EQ(lmrtest::MessageOf<EConvertError>([&] { P.Assign(*Row); }), u"'RGB' is not a valid GUID value");
  EXPECT_EQ(P.ConnectionID(), 1);
  EXPECT_EQ(P.FrameRate(), 400000);
  EXPECT_EQ(P.FieldDominance(), TkvFieldDominance::Upper);
  EXPECT_EQ(P.ColorSpace(), u"");
  EXPECT_EQ(P.VideoStandard(), 0);
  EXPECT_EQ(P.Width(), 0);
  EXPECT_EQ(Log.Count, 1);

  // A field order beyond the enumeration reads as unknown, and an empty colour space as the
  // empty GUID; nulls read as 0.
  F.DB->ExecSQL(u"UPDATE device_video SET field_dominance = 9, color_space = NULL, height = NULL");
  P.Assign(*F.Read(u"device_video"));
  EXPECT_EQ(P.FieldDominance(), TkvFieldDominance::Unknown);
  EXPECT_EQ(P.ColorSpace(), EmptyGUIDText);
  EXPECT_EQ(P.Width(), 720);
  EXPECT_EQ(P.Height(), 0);

  // A record without some of the columns leaves those values as they are.
  P.SetHeight(480);
  // The file's height is null and the set's is 480, so a read that reset absent columns, or
  // fetched them anyway, would show 0 below.
  std::unique_ptr<TkvDataSet> Narrow = F.DB->ExecSQLResultTable(u"SELECT width FROM device_video");
  ASSERT_TRUE(Narrow->First());
  P.Assign(*Narrow);
  EXPECT_EQ(P.Width(), 720);
  EXPECT_EQ(P.Height(), 480);
  EXPECT_EQ(P.ConnectionID(), 1);
}

}  // namespace
