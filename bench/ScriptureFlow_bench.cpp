// A 10-verse passage (John 3:12-21) flowed into slide texts for a 1920 x 1080 scripture element
// (fill sizes between 60 and 40 points, reflow on, references after each slide), beside one
// layout of the same text (verse numbers and verses in one document) by the same formatter in
// the same box, in one run. The flow lays the text out several times (two fill searches, the
// header, each document and its pieces), so it costs a small multiple of one layout.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchBest.h"
#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ScriptureFlow.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"

namespace {

// Builds one passage and times two paths over it: the slide flow, from a scripture group to a list
// of flowed texts, and a plain layout, from one document to a formatted height. Both take the same
// verses, text attributes, DPI helper and target box, so their quotient reflects the extra work of
// flowing. The presentation, slide and element are made once before timing, and the results leave
// as counters in milliseconds, a ratio and a slide count.
const char16_t* const kVerses[] = {
    u"If I have told you earthly things, and ye believe not, how shall ye believe, if I tell you of heavenly things?",
    u"And no man hath ascended up to heaven, but he that came down from heaven, even the Son of man which is in "
    u"heaven.",
    u"And as Moses lifted up the serpent in the wilderness, even so must the Son of man be lifted up:",
    u"That whosoever believeth in him should not perish, but have eternal life.",
    u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not "
    u"perish, but have everlasting life.",
    u"For God sent not his Son into the world to condemn the world; but that the world through him might be saved.",
    u"He that believeth on him is not condemned: but he that believeth not is condemned already, because he hath "
    u"not believed in the name of the only begotten Son of God.",
    u"And this is the condemnation, that light is come into the world, and men loved darkness rather than light, "
    u"because their deeds were evil.",
    u"For every one that doeth evil hateth the light, neither cometh to the light, lest his deeds should be "
    u"reproved.",
    u"But he that doeth truth cometh to the light, that his deeds may be made manifest, that they are wrought in "
    u"God."};
// kCount must match the length of kVerses: the flow adds the whole array, while the layout indexes
// it up to kCount, so a larger count would read past the end and a smaller one would time less
// text.
constexpr int32_t kFirst = 12, kCount = 10;

void BM_ScriptureFlowTenVerses(benchmark::State& State) {
  lmrtest::TFullHDModelController Controller;
  TkvPresentation* P = Controller.List()->CreatePresentation(ptScripture);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SCRIPTURE");
  // Text goes to both paths. The plain layout stays at 60, while the flow may go down to 40; Ref
  // is used by the flow alone.
  TaeTextAttributes Text, Ref;
  Text.SetFont(u"DejaVu Sans");
  Text.SetSize(60);
  Ref.SetFont(u"DejaVu Sans");
  Ref.SetSize(30);
  TkvFormatElementTargetDims Dims;
  Dims.Size = TSizeF(1920, 1080);

  double Flow = 0, Layout = 0;
  int32_t Slides = 0;
  for (auto _ : State) {
    Flow = BestNs(10, [&] {
      TkvScriptureGroupList Groups;
      // The group is built inside the timed closure, as the document is below, so each path also
      // pays for preparing its input.
      auto G = std::make_unique<TkvScriptureGroup>();
      G->Translation = u"KJV";
      G->BookName = u"John";
      G->AbbrevName = u"Jn";
      G->ChapterNo = 3;
      G->VerseNo = kFirst;
      // The range is inclusive: 12 + 10 - 1 = 21.
      G->ThruVerse = kFirst + kCount - 1;
      for (const char16_t* V : kVerses) G->Scripture->Add(V);
      G->BibleIDRec = TkvBibleIDRec{3, 43, 3, uint8_t(kFirst), 0, 0, 0};
      // release() leaves G empty, so its destructor does not delete the group that the list now
      // points to.
      Groups.Add(G.release());
      std::unique_ptr<TkvFlowedScriptureTextList> L = TkvFlowedScriptureTextList::NewFlowedScriptureTextList(
          P->DPIHelper(), Groups, &Ref, nullptr, &Text, nullptr, nullptr, 60, 40, E, Dims, true, false, true, true,
          srfAfterSlide, false, true);
      Slides = L->Count();
      benchmark::DoNotOptimize(L.get());
    });
    Layout = BestNs(10, [&] {
      TaeTextData Doc;
      Doc.NewParagraph(0, paNew, nullptr, &Text);
      for (int32_t K = 0; K < kCount; ++K) {
        if (K > 0) Doc.AppendTextNoLineParse(u" ", nullptr);
        Doc.AppendTextNoLineParse(Format(u"%d%s", {kFirst + K, String(u"\u00A0")}), &Text);
        Doc.AppendTextNoLineParse(kVerses[K], &Text);
      }
      TaeTextFormatterWin Formatter(P->DPIHelper());
      Formatter.Format(Doc, Dims);
      benchmark::DoNotOptimize(Formatter.FormatHeight());
    });
  }
  State.counters["flow_ms"] = Flow / 1e6;
  State.counters["format_ms"] = Layout / 1e6;
  State.counters["ratio"] = Layout > 0 ? Flow / Layout : 0;
  State.counters["slides"] = Slides;
}

}  // namespace

// One iteration is enough because BestNs repeats each closure itself; further iterations would
// overwrite Flow and Layout, not average them.
BENCHMARK(BM_ScriptureFlowTenVerses)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
