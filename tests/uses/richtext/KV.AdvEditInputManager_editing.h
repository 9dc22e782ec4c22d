// Test support for the input manager's typing, attribute and spelling commands: a real
// formatted document with an attached manager on a real undo stack, whose host hands each
// step back to its editor.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

#include "AdvEditUndoHost.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "KV.UndoStack.h"

namespace imedit {

using THost = aetest::TUndoHost;

inline std::unique_ptr<TaeTextAttributes> Font(float Size, const String& Name = u"Liberation Sans") {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(Name);
  A->SetSize(Size);
  return A;
}

// One paragraph of runs (text, size).
inline void AddParagraph(TaeTextData& D, std::initializer_list<std::pair<String, float>> Runs) {
  TaeRawParagraph* P = D.NewParagraph(-1, paNew);
  bool FirstRun = true;
  for (const auto& [Text, Size] : Runs) {
    auto A = Font(Size);
    P->AppendText(Text, A.get(), false);
    if (FirstRun) P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
    FirstRun = false;
  }
}

// The document's content, runs and attributes (with the paragraphs' alignment and margins) as
// one number. Neighbouring runs of equal attributes count as one run (a deletion may leave
// them apart).
inline uint32_t DocHash(const TaeTextData& Doc) {
  const std::unique_ptr<TaeTextData> Copy = Doc.Clone();
  const TaeTextData& D = *Copy;
  Copy->CombineIdenticalAttribRuns();
  uint32_t H = 2166136261u;
  D.UpdateFNVHash(H);
  for (int32_t K = 0; K < D.ParagraphCount(); ++K) {
    const TaeParagraphAttributes& P = D.Paragraphs(K)->ParagraphAttributes();
    String S = P.Describe();
    for (float M : {P.MarginLeftRaw(), P.MarginTopRaw(), P.MarginRightRaw(), P.MarginBottomRaw()})
      S += u' ' + FloatToStr(M);
    S += P.UsingDefaultMarginLeft() ? u"d" : u"e";
    aeHashText(S, H);
  }
  return H;
}

struct Editor {
  THost Host;
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;
  int CaretMoves = 0, SelChanges = 0, TextChanges = 0;

  explicit Editor(std::initializer_list<String> Paragraphs = {u"Hello world", u"Second line"}) {
    for (const String& T : Paragraphs) AddParagraph(Doc, {{T, 12}});
    Init();
  }
  void Init() {
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
    Host.Add(Manager);
    Manager.OnCaretMove = [this](TObject*) { ++CaretMoves; };
    Manager.OnSelChange = [this](TObject*) { ++SelChanges; };
    Manager.OnTextChange = [this](TObject*) { ++TextChanges; };
  }
  std::pair<int32_t, int32_t> Selection() const {
    int32_t Start = 0, Length = 0;
    Manager.GetSelection(Start, Length);
    return {Start, Length};
  }
  // The text with "|" for each paragraph end.
  String Text() const {
    String R;
    for (int32_t K = 0; K < Doc.ParagraphCount(); ++K) R += Doc.Paragraphs(K)->TextNoObjs();
    for (char16_t& C : R)
      if (C == u'\u2029') C = u'|';
    return R;
  }
  // Places the caret before the character at Pos (1-based).
  void CaretAt(int32_t Pos) { Manager.SetSelection(Pos, 0); }
  void Type(const String& Keys) {
    for (char16_t C : Keys) Manager.InsertText(true, String(1, C), false);
  }
  bool Undo() { return Host.Stack->Undo(); }
  bool Redo() { return Host.Stack->Redo(); }
};

}  // namespace imedit
