// The older version's data: a Paradox table of 50,000 records read in record order, every
// field of every record, beside pxlib's own record loop over the same file (its records
// read and their fields decoded with pxlib's routines); and ConvertOldRTFText over 10,000
// song texts beside a bare PCRE2 match loop of the rewrite expression over the same texts
// (widened one to one, as the conversion matches them). Target: 1.5 times the baseline.
#include <benchmark/benchmark.h>
// This must come before pcre2.h, which uses it to map the generic names, such as pcre2_match, to
// the 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
// pxlib's header declares its C functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <pcre2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KV.ConvertOldRTF.h"
#include "KV.DataSetParadox.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int kRecords = 50000;
constexpr int kTexts = 10000;

// Copies a field name with the document's own allocator, as the field array is made, because
// PX_create_file hands both over to the document; nothing here frees them.
char* Dup(pxdoc_t* Doc, const char* S) {
  char* R = static_cast<char*>(Doc->malloc(Doc, std::strlen(S) + 1, "name"));
  std::strcpy(R, S);
  return R;
}

// The table, written once into a folder of its own.
const std::string& TablePath() {
  // The static initialiser runs on the first call, and later calls return the same path. Both
  // table benchmarks therefore read one file.
  static const std::string Path = [] {
    char Tmpl[] = "/tmp/lmr-olddata-XXXXXX";
    // mkdtemp writes the folder's name over the X's, so Tmpl has to be a writable array. D points
    // into it, and P takes a copy before it goes out of scope.
    const char* D = mkdtemp(Tmpl);
    if (!D) std::abort();
    const std::string P = std::string(D) + "/Songs.DB";
    pxdoc_t* Doc = PX_new();
    const struct {
      const char* Name;
      int Type;
      int Len;
    } Fields[] = {{"Title", pxfAlpha, 40},
                  {"Song Number", pxfShort, 2},
                  {"RecID", pxfLong, 4},
                  {"Amount", pxfNumber, 8},
                  {"Override Enabled", pxfLogical, 1}};
    auto* F = static_cast<pxfield_t*>(Doc->malloc(Doc, sizeof(pxfield_t) * 5, "fields"));
    for (int i = 0; i < 5; ++i) {
      F[i].px_fname = Dup(Doc, Fields[i].Name);
      F[i].px_ftype = static_cast<char>(Fields[i].Type);
      F[i].px_flen = Fields[i].Len;
      F[i].px_fdc = 0;
    }
    if (PX_create_file(Doc, F, 5, P.c_str(), pxfFileTypNonIndexDB) < 0) std::abort();
    for (int r = 0; r < kRecords; ++r) {
      pxval_t V[5];
      pxval_t* Ptr[5];
      // Clearing the values also clears their null flags, so each field is stored with a value.
      std::memset(V, 0, sizeof(V));
      // The longest title, with record 49999, has 32 characters and fits the 40-byte field. V[0]
      // points into this string, so it must live until the insert is done.
      std::string Title = "Song number " + std::to_string(r) + " of the library";
      for (int i = 0; i < 5; ++i) {
        V[i].type = Fields[i].Type;
        Ptr[i] = &V[i];
      }
      V[0].value.str.val = Title.data();
      V[0].value.str.len = static_cast<int>(Title.size());
      // The remainder keeps the number within a signed 16-bit field: record 29999 stores 29999 and
      // record 30000 starts again at 0.
      V[1].value.lval = r % 30000;
      V[2].value.lval = r * 7;
      V[3].value.dval = r / 4.0;
      V[4].value.lval = r % 2;
      if (PX_insert_record(Doc, Ptr) < 0) std::abort();
    }
    PX_close(Doc);
    PX_delete(Doc);
    return P;
  }();
  return Path;
}

void BM_ParadoxTable(benchmark::State& State) {
  // Taking the path before the timed loop keeps the writing of the table out of the measurement.
  const String Path = UTF8ToUTF16(TablePath());
  for (auto _ : State) {
    // Opening the table is part of each iteration, as it is in the baseline.
    TkvDataSetParadox T(Path);
    T.SetAnsiCodePage(1252);
    if (!T.OpenTable()) std::abort();
    TkvField* Fs[5];
    // The field objects are fetched once and read again after each Next, so the loop relies on
    // them following the current record.
    for (int i = 0; i < 5; ++i) Fs[i] = T.GetField(i);
    int64_t Sum = 0;
    for (T.First(); !T.Eof(); T.Next()) {
      Sum += static_cast<int64_t>(Fs[0]->AsUTF8String().size());
      Sum += Fs[1]->AsInteger() + Fs[2]->AsInt64() + static_cast<int64_t>(Fs[3]->AsDouble()) + Fs[4]->AsBoolean();
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}

void BM_ParadoxTable_PxlibBaseline(benchmark::State& State) {
  const std::string& Path = TablePath();
  for (auto _ : State) {
    pxdoc_t* Doc = PX_new();
    if (PX_open_file(Doc, Path.c_str()) < 0) std::abort();
    const int N = PX_get_num_records(Doc);
    std::vector<char> Rec(static_cast<size_t>(PX_get_recordsize(Doc)));
    pxfield_t* F = PX_get_fields(Doc);
    int64_t Sum = 0;
    for (int r = 0; r < N; ++r) {
      if (!PX_get_record(Doc, r, Rec.data())) std::abort();
      char* P = Rec.data();
      char* Title = nullptr;
      // The decoder allocates the title, so it goes back through the document's free after its
      // length is counted.
      if (PX_get_data_alpha(Doc, P, F[0].px_flen, &Title) > 0 && Title) {
        Sum += static_cast<int64_t>(std::strlen(Title));
        Doc->free(Doc, Title);
      }
      // P moves by the field's stored width, not the title's length. The fields start at bytes 0,
      // 40, 42, 46 and 54 of the record, so these steps must match the field list the table was
      // created with.
      P += F[0].px_flen;
      short S = 0;
      PX_get_data_short(Doc, P, 2, &S);
      P += 2;
      long L = 0;
      PX_get_data_long(Doc, P, 4, &L);
      P += 4;
      double D = 0;
      PX_get_data_double(Doc, P, 8, &D);
      P += 8;
      char B = 0;
      PX_get_data_byte(Doc, P, 1, &B);
      Sum += S + L + static_cast<int64_t>(D) + B;
    }
    benchmark::DoNotOptimize(Sum);
    PX_close(Doc);
    PX_delete(Doc);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}

// Song words as the older version stored them: paragraphs with their alignment and size,
// code-page escapes in the words.
const std::vector<std::string>& SongTexts() {
  // Built once from a fixed seed, so the conversion and its baseline work on identical texts.
  static const std::vector<std::string> Texts = [] {
    std::vector<std::string> R;
    std::mt19937 Rng(42);
    // The escapes are code-page bytes in hex: in 1252, fc is ü and df is ß, so the seventh word
    // reads "Grüß".
    const char* Words[] = {"Amazing", "grace", "how", "sweet", "the", "sound", "Gr\\'fc\\'df", "\\'e9t\\'e9", "Gott"};
    for (int t = 0; t < kTexts; ++t) {
      std::string S = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\viewkind4\\uc1";
      for (int l = 0; l < 16; ++l) {
        // Each paragraph brings one alignment and one font-size match for the baseline's pattern,
        // so a text of 16 paragraphs has at least 32 matches before its escapes are counted.
        S += "\\pard\\qc\\f0\\fs48 ";
        for (int w = 0; w < 6; ++w) {
          S += Words[Rng() % 9];
          S += ' ';
        }
        S += "\\par\n";
      }
      S += "}";
      R.push_back(std::move(S));
    }
    return R;
  }();
  return Texts;
}

void BM_ConvertOldRTFText(benchmark::State& State) {
  const auto& Texts = SongTexts();
  for (auto _ : State) {
    size_t Total = 0;
    for (const std::string& T : Texts) Total += ConvertOldRTFText(T, 1252).size();
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * kTexts);
}

void BM_ConvertOldRTFText_PCRE2Baseline(benchmark::State& State) {
  const auto& Texts = SongTexts();
  // The alternatives are a hex escape, a font size, and an alignment word with optional digits and
  // one trailing space.
  const char16_t Pattern[] = u"(?:\\\\'([0-9a-fA-F]{2}))|(\\\\fs\\d+)|(?:\\\\q[lrcj]\\d* ?)";
  int Err = 0;
  PCRE2_SIZE ErrOff = 0;
  pcre2_code* Code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern), PCRE2_ZERO_TERMINATED, 0, &Err, &ErrOff, nullptr);
  // Once this succeeds, pcre2_match runs the JIT code by itself; without it the same call
  // interprets the pattern.
  pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
  for (auto _ : State) {
    size_t Matches = 0;
    std::u16string Wide;
    for (const std::string& T : Texts) {
      // Wide keeps its capacity from text to text. Widening each char is exact here because the
      // texts are plain ASCII, with accented letters present only as escapes.
      Wide.assign(T.begin(), T.end());
      PCRE2_SIZE Pos = 0;
      while (pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Wide.data()), Wide.size(), Pos, 0, Data, nullptr) >= 0) {
        const PCRE2_SIZE* Ov = pcre2_get_ovector_pointer(Data);
        // The search resumes at the end of the match. The one-unit step would keep an empty match
        // from repeating forever, though each alternative of this pattern consumes at least three
        // units.
        Pos = Ov[1] > Ov[0] ? Ov[1] : Ov[0] + 1;
        ++Matches;
      }
    }
    benchmark::DoNotOptimize(Matches);
  }
  pcre2_match_data_free(Data);
  pcre2_code_free(Code);
  State.SetItemsProcessed(State.iterations() * kTexts);
}

}  // namespace

BENCHMARK(BM_ParadoxTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParadoxTable_PxlibBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOldRTFText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOldRTFText_PCRE2Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The table's folder goes with the run.
  const std::string& P = TablePath();
  // The file goes first because rmdir removes only an empty folder; cutting the path at its last
  // slash gives that folder. If a filter skipped both table benchmarks, the TablePath call above
  // creates the table just before it is removed.
  std::remove(P.c_str());
  rmdir(P.substr(0, P.rfind('/')).c_str());
  return 0;
}
