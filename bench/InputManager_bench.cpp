// The editor's keystrokes in a 300-line song, each with everything an editor does for it: the
// change to the document, the reformat, the caret put back at its text position and the undo
// steps on a real undo stack. Beside them, a full Format of the same document in the same run
// (the figure a keystroke is measured against: it should cost at most 16 ms, and no more than
// 1.5 times a Format).
//
// Type: one typed character in the middle paragraph (InsertText as the key handler calls it,
// with its undo step, the reformat and the caret attributes read again), the characters of a
// song line over and over, so that the typing step keeps growing as a user's does.
// Backspace: repeated Backspaces from the end of the middle paragraph, joining paragraphs as
// they reach a paragraph start, as a user holding the key does. Delete: the same forwards from
// the start of the middle paragraph. Format: TaeTextFormatterWin::Format of the whole song.
// Each iteration is one keystroke or one format, so the time shown is per keystroke.
#include <benchmark/benchmark.h>

#include <memory>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "KV.UndoStack.h"

namespace {

constexpr int kParagraphs = 300;
constexpr int kKeystrokes = 200;
constexpr float kWidth = 1000;

String SongLine(int I) {
  static const char16_t* const kLines[] = {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                           u"I once was lost, but now am found", u"Was blind, but now I see"};
  return kLines[I % 4];
}

void FillSong(TaeTextData& D) {
  TaeTextAttributes A;
  A.SetFont(u"Liberation Sans");
  A.SetSize(24);
  for (int I = 0; I < kParagraphs; ++I) {
    TaeRawParagraph* P = D.NewParagraph(-1, paNew);
    P->AppendText(SongLine(I), &A, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(A);
  }
}

// The undo stack's owner, which hands steps back to the one editor.
class TOwner : public IkvUndoAwareObject {
 public:
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  TGUID UndoObjectID() override { return FID; }
  Ref<IkvUndoStack> UndoStack() override { return Stack; }
  bool FindUndoObject(const TGUID&, IkvUndoAwareObject*& Object) override {
    Object = this;
    return true;
  }
  bool UndoAction(const Ref<IkvUndoAction>& Action) override { return Manager && Manager->Undo(Action); }
  bool RedoAction(const Ref<IkvUndoAction>& Action) override { return Manager && Manager->Redo(Action); }
  void InitUndoStackInfo(const Ref<IkvUndoStack>&) override {}
  void InitUndoStackInfo(const Ref<IkvUndoStack>&, const TGUID&) override {}

  TGUID FID = TGUID::NewGuid();
  Ref<IkvUndoStack> Stack = CreateUndoStack(this);
  TaeInputManager* Manager = nullptr;
};

// A formatted song in an editor whose steps go to a real undo stack.
struct TEditor {
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;
  TOwner Owner;

  TEditor() {
    FillSong(Doc);
    Formatter.Format(Doc, kWidth);
    Manager.Attach(&Doc, &Formatter, false);
    Owner.Manager = &Manager;
    Manager.SetUndoStack(Owner.Stack, TGUID::NewGuid());
  }
};

void Report(benchmark::State& State, const TEditor& E, int32_t LengthBefore) {
  State.counters["paragraphs"] = double(E.Doc.ParagraphCount());
  State.counters["removed"] = double(LengthBefore - E.Doc.TextLength());
  State.counters["undo_actions"] = double(E.Owner.Stack->ActionCount());
}

void BM_Backspace(benchmark::State& State) {
  TEditor E;
  E.Manager.CaretMoveToParagraph(kParagraphs / 2 + 1);  // the end of the middle paragraph
  E.Manager.NavRetire(false, false);
  const int32_t Before = E.Doc.TextLength();
  for (auto _ : State) E.Manager.BackspaceWholeCharacter();
  Report(State, E, Before);
}
BENCHMARK(BM_Backspace)->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);

void BM_Delete(benchmark::State& State) {
  TEditor E;
  E.Manager.CaretMoveToParagraph(kParagraphs / 2);
  const int32_t Before = E.Doc.TextLength();
  for (auto _ : State) E.Manager.Delete();
  Report(State, E, Before);
}
BENCHMARK(BM_Delete)->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);

void BM_Type(benchmark::State& State) {
  TEditor E;
  E.Manager.CaretMoveToParagraph(kParagraphs / 2);
  E.Manager.NavParaEnd(false);
  const String Line = SongLine(1) + u" ";
  const int32_t Before = E.Doc.TextLength();
  size_t K = 0;
  for (auto _ : State) E.Manager.InsertText(true, String(1, Line[K++ % Line.size()]), false);
  State.counters["typed"] = double(E.Doc.TextLength() - Before);
  State.counters["undo_actions"] = double(E.Owner.Stack->ActionCount());
}
BENCHMARK(BM_Type)->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);

void BM_Format(benchmark::State& State) {
  TaeTextData Doc;
  FillSong(Doc);
  TaeTextFormatterWin Formatter;
  Formatter.Format(Doc, kWidth);  // fonts and measurement caches as warm as the editor's
  for (auto _ : State) Formatter.Format(Doc, kWidth);
  State.counters["lines"] = double(Formatter.VisualLineCount());
}
BENCHMARK(BM_Format)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
