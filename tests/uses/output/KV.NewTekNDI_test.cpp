/*
 * Checks the NDI runtime binding, the entry point names, and the format tables and clock
 * arithmetic of the sender built on them. The binding cases lay out fake library files in a
 * temporary folder, then bind, probe, create a sender and finalize inside a child process that
 * answers with one number. The format tests run in the test process itself, with no runtime bound,
 * so they cover what a sender works out from its format alone.
 */
#include "KV.NewTekNDI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeNDIRuntime.h"
#include "KV.LibLoader.h"
#include "KV.NewTekFormat.h"
#include "KV.NewTekNDISend.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

// Each case loads the runtime in a child of its own: the binding is process-wide state.
struct TRuntimeCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // characters gtest accepts there.
  const char* Name;
  std::vector<int32_t> Present;
  bool Short;
  // False makes the fake runtime's initialize call report failure although every file is present.
  bool InitializeResult;
  bool Loads;
  // The library positions the loader's text names; only for required ones missing.
  std::vector<int32_t> Named;
};

// Positions 4 and 5 are alternatives: either one alone is enough, and lacking both fails the load
// without either being named in the text. That is why "Nothing" lists 0, 1, 2, 3 and 6 only.
const TRuntimeCase kRuntimeCases[] = {
    {"Whole", {0, 1, 2, 3, 4, 5, 6}, false, true, true, {}},
    {"OnlyTheX64Plugin", {0, 1, 2, 3, 5, 6}, false, true, true, {}},
    {"OnlyTheAnyCPUPlugin", {0, 1, 2, 3, 4, 6}, false, true, true, {}},
    {"NeitherPlugin", {0, 1, 2, 3, 6}, false, true, false, {}},
    {"AnEntryPointMissing", {0, 1, 2, 3, 4, 5, 6}, true, true, false, {}},
    {"ARequiredLibraryMissing", {0, 1, 3, 4, 5, 6}, false, true, false, {2}},
    {"NoMainLibrary", {0, 1, 2, 3, 4, 5}, false, true, false, {6}},
    {"Nothing", {}, false, true, false, {0, 1, 2, 3, 6}},
    {"InitializeRefuses", {0, 1, 2, 3, 4, 5, 6}, false, false, false, {}},
};

class NDIRuntimeBinding : public ::testing::TestWithParam<TRuntimeCase> {};

TEST_P(NDIRuntimeBinding, LoadsOnlyAWholeRuntimeWithAPlugin) {
  const TRuntimeCase& Case = GetParam();
  const std::string Dir = lmrtest::MakeTempDir("ndi") + "/NDI";
  std::filesystem::create_directories(Dir);
  for (int32_t P : Case.Present) lmrtest::MakeFakeNDIRuntime(Dir, {P}, Case.Short);
  const int Rc = lmrtest::RunChild([&] {
    if (!Case.InitializeResult) {
      // The same file loaded first: the binding gets this handle, whose record says no.
      void* H = dlopen((Dir + "/Processing.NDI.Lib.x64.so").c_str(), RTLD_NOW);
      if (!H) return 10;
      // Has to be set before InitNDIRuntime runs. H is left open so that the library, and the
      // changed record with it, stays loaded until the binding opens the same file.
      reinterpret_cast<FakeNDIRecordFn>(dlsym(H, "FakeNDI_Record"))()->InitializeResult = false;
    }
    InitNDIRuntime(UTF8ToUTF16(Dir));
    if (NDIRuntimeLoaded() != Case.Loads) return 11;
    // Binding is all or nothing: after a failed load even the entry points that could be found
    // must be null.
    for (void* P : NDIEntryPoints)
      if ((P != nullptr) != Case.Loads) return 12;
    String Message;
    try {
      TkvNewTekNDIDependecies::CheckForErrors();
    } catch (const LibraryLoadException& E) {
      Message = E.Message();
    }
    // A message must appear exactly when the load failed, so both a missing exception and an
    // unexpected one end in 13.
    if (Case.Loads != Message.empty()) return 13;
    if (!Case.Loads) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (Message.rfind(u"\r\nUnable to load library(s). ", 0) != 0) return 14;
      for (int32_t i = 0; i < NDILibraryCount; ++i) {
        const bool Named = Message.find(String(NDILibraryNames[i]) + u".so") != String::npos;
        const bool Want = std::find(Case.Named.begin(), Case.Named.end(), i) != Case.Named.end();
        // The code carries the library's position: 22 means position 2 was named wrongly or left
        // out.
        if (Named != Want) return 20 + i;
      }
    }
    // With no instance the sender is still made; it has nothing to send through.
    {
      // The enclosing block ends this reference before FinalizeNDIRuntime clears the entry points.
      Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC720x480_29, u"Lumorascene Live"));
      if (S->HasSender() != Case.Loads) return 15;
    }
    // Also runs after a failed load, so finalizing must cope with a runtime that was never bound.
    FinalizeNDIRuntime();
    if (NDIRuntimeLoaded()) return 16;
    for (void* P : NDIEntryPoints)
      if (P != nullptr) return 17;
    if (NDIlib_send_create != nullptr || NDIlib_send_send_video_async_v2 != nullptr) return 18;
    return 0;
  });
  // A nonzero value is the number of the first check that failed in the child.
  EXPECT_EQ(Rc, 0);
}

INSTANTIATE_TEST_SUITE_P(All, NDIRuntimeBinding, ::testing::ValuesIn(kRuntimeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(NDIRuntimeBinding, TheEntryPointsAreTheRuntimesEightyTwoInOrder) {
  EXPECT_STREQ(NDIEntryPointNames[0], "NDIlib_initialize");
  EXPECT_STREQ(NDIEntryPointNames[49], "NDIlib_send_create");
  EXPECT_STREQ(NDIEntryPointNames[81], "NDIlib_util_audio_from_interleaved_32f_v2");
  // Compares each pair once, by text; a repeated name would bind two slots to one function.
  for (int32_t i = 0; i < NDIEntryPointCount; ++i)
    for (int32_t j = i + 1; j < NDIEntryPointCount; ++j)
      EXPECT_STRNE(NDIEntryPointNames[i], NDIEntryPointNames[j]) << i << " " << j;
}

// The format table, the frame periods in ms and in 1/480000 s, and what other values give.
struct TFormatCase {
  int32_t Format;
  int32_t XRes, YRes, RateN, RateD;
  // Rounded to the nearest millisecond: 1000 * 1250 / 30000 is 41.67, giving 42.
  uint32_t FrameTime;
  // 480000 * RateD / RateN, exact for these rates: 480000 * 1001 / 30000 = 16016.
  int64_t SampleLength;
  int32_t Index;
};

// The values 9, 255 and -1 get the settings of format 0 but list index 0, which is the place of
// format 7; format 0 itself sits at index 1.
const TFormatCase kFormatCases[] = {
    {0, 1920, 1080, 30000, 1001, 33, 16016, 1},   {1, 1920, 1080, 30000, 1250, 42, 20000, 2},
    {2, 1280, 720, 60000, 1001, 17, 8008, 3},     {3, 720, 480, 30000, 1001, 33, 16016, 4},
    {4, 1920, 1080, 30000, 1200, 40, 19200, 6},   {5, 1280, 720, 60000, 1200, 20, 9600, 7},
    {6, 720, 576, 30000, 1200, 40, 19200, 8},     {7, 1920, 1080, 60000, 1001, 17, 8008, 0},
    {8, 1920, 1080, 60000, 1200, 20, 9600, 5},    {9, 1920, 1080, 30000, 1001, 33, 16016, 0},
    {255, 1920, 1080, 30000, 1001, 33, 16016, 0}, {-1, 1920, 1080, 30000, 1001, 33, 16016, 0},
};

TEST(NewTekFormat, EveryFormatHasItsSizeRateAndPeriods) {
  for (const TFormatCase& C : kFormatCases) {
    SCOPED_TRACE(C.Format);
    const TkvNewTekSettings S = TkvNewTekNDISend::FormatToSettings(C.Format);
    EXPECT_EQ(S.xres, C.XRes);
    EXPECT_EQ(S.yres, C.YRes);
    EXPECT_EQ(S.frame_rate_n, C.RateN);
    EXPECT_EQ(S.frame_rate_d, C.RateD);
    EXPECT_FALSE(S.progressive);
    EXPECT_TRUE(S.audio_enabled);
    EXPECT_EQ(S.no_channels, 2);
    EXPECT_EQ(S.sample_rate, 48000);
    EXPECT_FLOAT_EQ(S.aspect_ratio, float(C.XRes) / float(C.YRes));
    EXPECT_EQ(NewTekFormatToIndex(C.Format), C.Index);
    // Without a runtime (this process loads none) the sender still keeps its clocks.
    Ref<TkvNewTekNDISend> Sender(new TkvNewTekNDISend(C.Format, u"Lumorascene Live"));
    EXPECT_FALSE(Sender->HasSender());
    EXPECT_EQ(Sender->FrameTime(), C.FrameTime);
    // Until SetSourceClock is called, the source clock equals the sender's own frame time.
    EXPECT_EQ(Sender->SourceClock(), C.FrameTime);
    EXPECT_EQ(Sender->VideoSampleLength(), C.SampleLength);
  }
}

TEST(NewTekFormat, TheOptionsListShowsTheFormatsInItsOrder) {
  const std::vector<std::pair<std::u16string, int32_t>> Expected = {
      {u"NTSC 1920 x 1080 60 Hz", 7}, {u"NTSC 1920 x 1080 29 Hz", 0}, {u"NTSC 1920 x 1080 24 Hz", 1},
      {u"NTSC 1280 x 720  60 Hz", 2}, {u"NTSC  720 x 480  29 Hz", 3}, {u"PAL  1920 x 1080 50 Hz", 8},
      {u"PAL  1920 x 1080 25 Hz", 4}, {u"PAL  1280 x 720  50 Hz", 5}, {u"PAL   720 x 576  25 Hz", 6}};
  for (int32_t i = 0; i < NewTekFormatCount; ++i) {
    EXPECT_EQ(NewTekFormatCaptions[i], Expected[size_t(i)].first) << i;
    EXPECT_EQ(int32_t(NewTekFormatOrder[i]), Expected[size_t(i)].second) << i;
    // Index lookup must undo the order table, so a chosen row leads back to the same row.
    EXPECT_EQ(NewTekFormatToIndex(Expected[size_t(i)].second), i);
  }
}

TEST(NewTekFormat, TheSourceClockSetsTheFrameFactor) {
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1920x1080_24, u"Lumorascene FoldBack"));
  // The factors match the 42 ms frame time divided by the clock, rounded down and at least 1: 42 /
  // 16 gives 2, 42 / 10 gives 4, and 42 / 50 is raised to 1. A clock of 0 also gives 1.
  const std::pair<uint32_t, uint32_t> Cases[] = {{16, 2}, {42, 1}, {10, 4}, {50, 1}, {0, 1}};
  for (auto [Clock, Factor] : Cases) {
    S->SetSourceClock(Clock);
    EXPECT_EQ(S->SourceClock(), Clock);
    EXPECT_EQ(S->FrameFactor(), Factor) << Clock;
  }
}

}  // namespace
