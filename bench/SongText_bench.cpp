// Song texts read into slides and slide label lines recognised, against the default labels.
//
// Slides: a stored song of 200 slides (a label line and four lines each, as the song text
// writes it) set as rich text (which indexes the slides) and every slide handed out as a
// document; the baseline is the bare rich-text parse of the same text into a document.
// Labels: ParseLabelInfo over 10,000 first lines (labels with numbers and remarks, other
// languages, lyrics) as the song text's label test asks (the parser's road, no "<OTHER>");
// the baseline compares each line's prefix and suffix caselessly (ICU, as the label set
// does) with the 16 default names, longest first, up to the first match.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "LM.LabelInfo.h"
#include "LM.OptionsBase.h"
#include "LM.RTFSong.h"
#include "System.SysUtils.h"

namespace {

constexpr int kSlides = 200;
constexpr int kLines = 10000;

// The default labels in the global set, once.
void InstallDefaultLabels() {
  static const bool Done = [] {
    char Dir[] = "/tmp/lmr-songtext-bench-XXXXXX";
    if (!mkdtemp(Dir)) std::abort();
    // No file: the default set.
    LoadSongPartLabels(UTF8ToUTF16(std::string(Dir) + "/none.ini"), nullptr, GetLabelInfos());
    rmdir(Dir);
    return true;
  }();
  (void)Done;
}

const String& SongRTF() {
  static const String Text = [] {
    InstallDefaultLabels();
    static const char16_t* const kLabels[] = {u"Verse ", u"Chorus", u"Pre-Chorus", u"Bridge", u"Tag"};
    static const char16_t* const kWords[] = {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                             u"I once was lost, but now am found", u"Was blind, but now I see",
                                             u"Through many dangers, toils and snares"};
    String Plain;
    for (int S = 0; S < kSlides; ++S) {
      if (S > 0) Plain += u"\r\n";
      Plain += kLabels[S % 5];
      if (S % 5 == 0) Plain += IntToStr(S / 5 + 1);
      Plain += u"\r\n";
      for (int L = 0; L < 4; ++L) Plain += String(kWords[(S + L) % 5]) + u"\r\n";
    }
    TaeRTFSong Song;
    Song.SetText(Plain);
    if (Song.SlideCount() != kSlides) std::abort();
    return Song.RTF();
  }();
  return Text;
}

void BM_SongToSlides(benchmark::State& State) {
  const String& Text = SongRTF();
  TaeRTFSong Song;
  TaeTextData Slide;
  for (auto _ : State) {
    Song.SetRTF(Text);
    for (int32_t I = 0; I < Song.SlideCount(); ++I) {
      Song.SlideToTextData(I, Slide);
      benchmark::DoNotOptimize(Slide.ParagraphCount());
    }
  }
  if (Song.SlideCount() != kSlides) State.SkipWithError("the song lost slides");
}
BENCHMARK(BM_SongToSlides)->Unit(benchmark::kMicrosecond);

void BM_BareParseBaseline(benchmark::State& State) {
  const String& Text = SongRTF();
  for (auto _ : State) {
    TaeTextData Data;
    Data.SetRTF(Text);
    benchmark::DoNotOptimize(Data.ParagraphCount());
  }
}
BENCHMARK(BM_BareParseBaseline)->Unit(benchmark::kMicrosecond);

const std::vector<String>& FirstLines() {
  static const std::vector<String> Lines = [] {
    InstallDefaultLabels();
    static const char16_t* const kFirst[] = {
        u"Verse 1",
        u"Chorus",
        u"Pre-Chorus 2",
        u"Bridge (x2)",
        u"2 Verse",
        u"Tag",
        u"Ending",
        u"Intro",
        u"Introduction",
        u"Misc 3",
        u"Vamp",
        u"Interlude",
        u"Verse 2a",
        u"Slide 4",
        u"End",
        u"Refrein 2",
        u"Amazing grace",
        u"How great thou art",
        u"Chorus [softly] 3",
        u"   Verse 12  ",
    };
    std::vector<String> R;
    R.reserve(kLines);
    for (int I = 0; I < kLines; ++I) R.emplace_back(kFirst[I % 20]);
    return R;
  }();
  return Lines;
}

void BM_ParseLabelInfo(benchmark::State& State) {
  const auto& Lines = FirstLines();
  String ShortCut, Number;
  for (auto _ : State) {
    int Found = 0;
    for (const String& L : Lines)
      if (ParseLabelInfo(L, 0, ShortCut, Number, true, false)) ++Found;
    benchmark::DoNotOptimize(Found);
  }
}
BENCHMARK(BM_ParseLabelInfo)->Unit(benchmark::kMillisecond);

void BM_CaselessCompareBaseline(benchmark::State& State) {
  const auto& Lines = FirstLines();
  std::vector<String> Names;
  for (const auto& [Name, Info] : GetLabelInfos().ToArray(lisfLargestFirst)) Names.push_back(Name);
  if (Names.size() != 16) State.SkipWithError("not the default labels");
  for (auto _ : State) {
    int Found = 0;
    for (const String& L : Lines)
      for (const String& Name : Names) {
        const size_t N = Name.size();
        if (N > L.size()) continue;
        if (AnsiSameText(L.substr(0, N), Name) || AnsiSameText(L.substr(L.size() - N), Name)) {
          ++Found;
          break;
        }
      }
    benchmark::DoNotOptimize(Found);
  }
}
BENCHMARK(BM_CaselessCompareBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
