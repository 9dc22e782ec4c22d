// The program's clipboard over the class library's clipboard service (the fake service here;
// the Qt host's clipboard is tested with real X11 programs in the richtext Qt tests).
#include "KV.Clipboard.Linux.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "KV.Globals.h"
#include "OS.ClipboardFormats.h"
#include "System.Clock.h"

namespace {

TBytes Bytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

String ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"(none)";
}

TEST(KVClipboardLinux, TheFactoryIsNeededAndWithoutAServiceItGivesNone) {
  TkvClipboard::RegisterDefaultCreateMethod(nullptr);
  EXPECT_EQ(ErrorOf([] { TkvClipboard::Create(); }),
            u"No default Clipboard object loaded. Include KV.Clipboard.WIN or KV.Clipboard.MAC in your uses clause.");
  InitClipboardLinux();
  {
    // No host: the 11 tries fail (10 waits of 10 ms) and there is no object.
    TTestClock Clock;
    EXPECT_EQ(TkvClipboard::Create(), nullptr);
    EXPECT_EQ(Clock.Pauses(), 10u);
    EXPECT_EQ(Clock.Now(), 1100u);
    // With the service the first try opens it.
    TFakePlatform Platform;
    EXPECT_NE(TkvClipboard::Create(), nullptr);
    EXPECT_EQ(Clock.Pauses(), 10u);
  }
}

TEST(KVClipboardLinux, WritesReplaceTheClipboardOnceWhenTheObjectGoes) {
  InitClipboardLinux();
  TFakePlatform Platform;
  TFakeClipboardService& Fake = *Platform.Clipboard;
  Fake.SetFormat(u"image/png", Bytes("old"));
  {
    Ref<IkvClipboard> C = TkvClipboard::Create();
    ASSERT_TRUE(C);
    C->SetAsString(CF_TEXT, u"Grace ♪");
    C->SetAsString(ClipboardFormatRTF(), u"{\\rtf1 first}");
    C->SetAsString(ClipboardFormatRTF(), u"{\\rtf1 Grace}");  // the last value of a type counts
    C->SetAsString(ClipboardFormatPresentationData(), u"Sé");
    C->SetAsString(ClipboardFormatSourceID(), u"12");  // not a text type: not written
    C->SetAsString(CF_HDROP, u"/tmp/x");
    EXPECT_EQ(Fake.SetFormatsCalls, 0) << "nothing reaches the clipboard while the object is open";
    EXPECT_TRUE(C->IsValidType(RegisterClipboardFormat(u"image/png"))) << "what was there before is there still";
  }
  EXPECT_EQ(Fake.SetFormatsCalls, 1);
  TBytes Got;
  EXPECT_FALSE(Fake.HasFormat(u"image/png")) << "the first write empties the clipboard";
  ASSERT_TRUE(Fake.GetFormat(u"CF_TEXT", Got));
  EXPECT_EQ(Got, Bytes("Grace \xE2\x99\xAA")) << "UTF-8 without a terminator";
  ASSERT_TRUE(Fake.GetFormat(u"Rich Text Format", Got));
  EXPECT_EQ(Got, Bytes("{\\rtf1 Grace}"));
  ASSERT_TRUE(Fake.GetFormat(u"Lumorascene Presentation Data", Got));
  EXPECT_EQ(Got, (TBytes{'S', 0, 0xE9, 0, 0, 0})) << "UTF-16LE with its terminator";
  EXPECT_FALSE(Fake.HasFormat(u"Lumorascene Clipboard Source ID"));
  EXPECT_FALSE(Fake.HasFormat(u"CF_HDROP"));

  // An object that only reads leaves the clipboard alone; the next write replaces it all.
  {
    Ref<IkvClipboard> C = TkvClipboard::Create();
    EXPECT_EQ(C->GetAsString(CF_TEXT), u"Grace ♪");
  }
  EXPECT_EQ(Fake.SetFormatsCalls, 1);
  {
    Ref<IkvClipboard> C = TkvClipboard::Create();
    C->SetAsString(CF_UNICODETEXT, u"only");
  }
  EXPECT_FALSE(Fake.HasFormat(u"CF_TEXT"));
  EXPECT_FALSE(Fake.HasFormat(u"Rich Text Format"));
  ASSERT_TRUE(Fake.GetFormat(u"CF_UNICODETEXT", Got));
  EXPECT_EQ(Got, Bytes("only"));
}

TEST(KVClipboardLinux, OtherProgramsDataIsDecodedOrReadsEmpty) {
  InitClipboardLinux();
  TFakePlatform Platform;
  TFakeClipboardService& Fake = *Platform.Clipboard;
  struct TCase {
    const char* What;
    String Format;  // the service's name
    uint16_t Type;  // what is asked for
    TBytes Data;
    String Expected;
  };
  const uint16_t RTF = ClipboardFormatRTF(), Pres = ClipboardFormatPresentationData();
  const TCase Cases[] = {
      {"UTF-8 text", u"CF_UNICODETEXT", CF_UNICODETEXT, Bytes("Psalm 23 \xE2\x80\x93 Amen"), u"Psalm 23 – Amen"},
      {"Windows-1252 text", u"CF_TEXT", CF_TEXT, Bytes("caf\xE9 \x93quoted\x94"), u"café “quoted”"},
      {"a terminator and junk after it", u"CF_TEXT", CF_TEXT, Bytes(std::string("ab\0cd", 5)), u"ab"},
      {"RTF is 8-bit text too", u"Rich Text Format", RTF, Bytes("{\\rtf1 x}"), u"{\\rtf1 x}"},
      {"UTF-16LE up to its terminator", u"Lumorascene Presentation Data", Pres, TBytes{'o', 0, 'k', 0, 0, 0, 'x', 0},
       u"ok"},
      {"UTF-16LE with an odd last byte", u"Lumorascene Presentation Data", Pres, TBytes{'o', 0, 'k'}, u"o"},
      {"present, but not a text type", u"CF_HDROP", CF_HDROP, Bytes("file:///x"), u""},
      {"empty data", u"CF_TEXT", CF_TEXT, TBytes{}, u""},
  };
  for (const TCase& T : Cases) {
    Fake.SetFormats({{T.Format, T.Data}});
    Ref<IkvClipboard> C = TkvClipboard::Create();
    EXPECT_EQ(C->GetAsString(T.Type), T.Expected) << T.What;
    EXPECT_TRUE(C->IsValidType(T.Type)) << T.What;
  }
  // Absent formats read empty and are not valid; a list is valid as soon as one is there.
  Fake.SetFormats({{u"Rich Text Format", Bytes("{\\rtf1}")}});
  Ref<IkvClipboard> C = TkvClipboard::Create();
  EXPECT_EQ(C->GetAsString(CF_TEXT), u"");
  EXPECT_FALSE(C->IsValidType(CF_UNICODETEXT));
  EXPECT_FALSE(C->IsValidType(uint16_t(4711))) << "an id nobody registered";
  EXPECT_TRUE(C->IsValidType({CF_TEXT, RTF, CF_UNICODETEXT}));
  EXPECT_FALSE(C->IsValidType({CF_TEXT, CF_UNICODETEXT}));
  EXPECT_FALSE(C->IsValidType(std::vector<uint16_t>{}));
}

}  // namespace
