/*
 * Looks up files by names in the wrong letter case and expects the path as the folder spells it,
 * or an empty string when nothing matches.
 */
#include "OS.CaselessPath.h"

#include <gtest/gtest.h>

#include <string>

#include "TestRoot.h"

namespace {

TEST(OSCaselessPath, FindsTheNameAsTheFolderSpellsIt) {
  const std::string Dir = lmrtest::MakeTempDir("caseless");
  lmrtest::WriteFileBytes(Dir + "/VIDEO_TS.IFO", "x");
  lmrtest::WriteFileBytes(Dir + "/vts_01_0.ifo", "x");
  lmrtest::WriteFileBytes(Dir + "/Vts_02_1.vob", "x");
  lmrtest::WriteFileBytes(Dir + "/VTS_02_1.vob", "x");
  const String D = UTF8ToUTF16(Dir) + u"/";
  struct Case {
    const char16_t* Asked;
    const char16_t* Found;  // "" for none
  };
  // For vts_02_1.VOB both remaining spellings match; they first differ at the second letter, where
  // 'T' (0x54) sorts before 't' (0x74).
  const Case Cases[] = {
      {u"VIDEO_TS.IFO", u"VIDEO_TS.IFO"},  // as given
      {u"video_ts.ifo", u"VIDEO_TS.IFO"},
      {u"VTS_01_0.IFO", u"vts_01_0.ifo"},
      {u"Vts_02_1.vob", u"Vts_02_1.vob"},  // the exact spelling wins
      {u"vts_02_1.VOB", u"VTS_02_1.vob"},  // of two others, the lowest in byte order
      {u"VTS_01_1.IFO", u""},
      {u"VIDEO_TS.IF", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Asked));
    // The folder part is expected back exactly as it was passed.
    const String Want = *C.Found ? D + C.Found : String();
    EXPECT_EQ(OSCaselessPath(D + C.Asked), Want);
  }
  EXPECT_EQ(OSCaselessPath(D + u"missing/VIDEO_TS.IFO"), u"");
  EXPECT_EQ(OSCaselessPath(u""), u"");
}

}  // namespace
