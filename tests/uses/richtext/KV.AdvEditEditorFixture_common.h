// Fixtures of the input manager's clipboard and mouse tests: a real formatted document with
// an attached manager, and the owner of a real undo stack that hands each step back to its
// editor as a host does.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "AdvEditUndoHost.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "KV.UndoStack.h"

namespace editorfixture {

using THost = aetest::TUndoHost;

inline void SetTestFont(TaeTextAttributes& A) {
  A.SetFont(u"Liberation Sans");
  A.SetSize(12);
}

// A paragraph of plain runs and tags: a run whose text starts with "#" is a tag of that text
// (its GUID made from the text).
inline void AddParagraph(TaeTextData& D, std::initializer_list<String> Runs) {
  TaeTextAttributes A;
  SetTestFont(A);
  TaeRawParagraph* P = D.NewParagraph(-1, paNew);
  bool First = true;
  for (const String& R : Runs) {
    if (!R.empty() && R[0] == u'#')
      P->AppendText(R.substr(1), &A, itTagText, u"{" + R.substr(1) + u"}", u"{" + R.substr(1) + u"}");
    else
      P->AppendText(R, &A, false);
    if (First) P->RunAttributeList().GetRunAttributes(0)->Assign(A);
    First = false;
  }
}

struct Editor {
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;
  int CaretMoves = 0, SelChanges = 0, DropPointMoves = 0;

  explicit Editor(std::initializer_list<String> Paragraphs = {u"Hello world", u"Second line"}) {
    for (const String& T : Paragraphs) AddParagraph(Doc, {T});
    Init();
  }
  explicit Editor(std::initializer_list<std::initializer_list<String>> Paragraphs) {
    for (const auto& Runs : Paragraphs) AddParagraph(Doc, Runs);
    Init();
  }
  void Init() {
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
    Manager.OnCaretMove = [this](TObject*) { ++CaretMoves; };
    Manager.OnSelChange = [this](TObject*) { ++SelChanges; };
    Manager.OnDropPointMove = [this](TObject*) { ++DropPointMoves; };
  }
  std::pair<int32_t, int32_t> Selection() const {
    int32_t Start = 0, Length = 0;
    Manager.GetSelection(Start, Length);
    return {Start, Length};
  }
  // The editor point in the middle of the line just before the character at TextPos (1-based).
  TPointF At(int32_t TextPos) {
    const TaeSelectionPoint P = Formatter.GetSelectionPointFromSelectionPos(TaeSelectionPos{TextPos, false});
    const TRectF B = P.Item->GetLayoutBounds();
    return TPointF(Formatter.GetXYFromSelectionPoint(P).X, (B.Top + B.Bottom) / 2);
  }
  uint32_t Hash() const {
    uint32_t H = 2166136261u;
    Doc.UpdateFNVHash(H);
    return H;
  }
  // The paragraph texts, each with its separator.
  String Raw() const {
    String R;
    for (int32_t K = 0; K < Doc.ParagraphCount(); ++K) R += Doc.Paragraphs(K)->Text();
    return R;
  }
};

}  // namespace editorfixture
