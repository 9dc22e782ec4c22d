// The input manager's mouse handling, drag start, drop point and word selection, with real
// formatted documents (points taken from the formatter's own layout) and the real undo stack.
#include "KV.AdvEditInputManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KV.AdvEditEditorFixture_common.h"

namespace {

using editorfixture::Editor;
using editorfixture::THost;

// A drag beginner that keeps what it was given.
class TDragRecorder : public TInterfacedObject, public IaeDragBeginner {
 public:
  // Each drag adds one entry to all three vectors, so equal indexes belong to the same drag and
  // the size of one of them counts the drags.
  void BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t SourceID) override {
    Plain.push_back(PlainText);
    Rtf.push_back(RTFText);
    Source.push_back(SourceID);
  }
  std::vector<String> Plain, Rtf;
  std::vector<int64_t> Source;
};

// No modifier key and no button held; the releases pass it because the button is already up by
// then.
const TShiftState NoShift{};

TEST(AdvEditInputManagerMouse, AClickPlacesTheCaretAndShiftExtendsFromTheAnchor) {
  Editor E;
  TCursor Cursor = crDefault;
  // Positions count from 1: "Hello " takes 1 to 6, so 7 is the place before the "w".
  const TPointF P = E.At(7);  // before "world"
  E.Manager.MouseDown(mbLeft, NoShift, P.X, P.Y, Cursor);
  EXPECT_EQ(Cursor, crIBeam);
  EXPECT_EQ(E.Manager.MouseDoing(), mdClicking);
  // The pair is start and length, so a bare caret has length 0.
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));
  E.Manager.MouseUp(mbLeft, NoShift, P.X, P.Y, Cursor);
  EXPECT_EQ(E.Manager.MouseDoing(), mdNothing);
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));

  const TPointF Q = E.At(16);  // in "Second line"
  E.Manager.MouseDown(mbLeft, TShiftState{ssShift, ssLeft}, Q.X, Q.Y, Cursor);
  E.Manager.MouseUp(mbLeft, TShiftState{ssShift}, Q.X, Q.Y, Cursor);
  // The first click left the anchor at 7, and the shifted one moves only the other end: 16 - 7 =
  // 9. The caret sits at that moving end.
  EXPECT_EQ(E.Selection(), std::make_pair(7, 9));
  EXPECT_EQ(E.Manager.CaretTextPos().TextPos, 16);
}

TEST(AdvEditInputManagerMouse, MovingMoreThanTheThresholdStartsADragSelection) {
  struct TCase {
    float DX, DY;
    TaeMouseDoing Then;
  };
  // Two pixels along either axis, or along both at once, still count as a click; three along one
  // axis start selecting. The negative values show that the direction does not matter.
  for (const TCase& C : {TCase{2, 0, mdClicking}, TCase{0, 2, mdClicking}, TCase{-2, -2, mdClicking},
                         TCase{3, 0, mdSelecting}, TCase{0, -3, mdSelecting}}) {
    // A fresh editor for each case, so that no press or selection of the case before can influence
    // it.
    Editor E;
    TCursor Cursor = crDefault;
    // Whole pixels, so that the distances are exact.
    const TPointF P(std::round(E.At(3).X), std::round(E.At(3).Y));
    E.Manager.MouseDown(mbLeft, NoShift, P.X, P.Y, Cursor);
    E.Manager.MouseMove(TShiftState{ssLeft}, P.X + C.DX, P.Y + C.DY, Cursor);
    EXPECT_EQ(E.Manager.MouseDoing(), C.Then) << C.DX << ", " << C.DY;
    // Until the threshold is passed the press has only placed a caret, so there must be no
    // selection yet.
    if (C.Then == mdClicking) {
      EXPECT_FALSE(E.Manager.SelectionExists()) << C.DX << ", " << C.DY;
    }
  }
  // A drag selection runs from the press to the pointer, either way.
  Editor E;
  TCursor Cursor = crDefault;
  const TPointF P = E.At(3), Q = E.At(15);
  // The press is at the later position and the pointer travels back, so the anchor is the end of
  // the selection. The start is then the pointer's 3, the length 15 - 3 = 12, and the caret stays
  // with the pointer at 3.
  E.Manager.MouseDown(mbLeft, NoShift, Q.X, Q.Y, Cursor);
  // A stop on the way: the selection has to follow the later move as well, not just the one that
  // passed the threshold.
  E.Manager.MouseMove(TShiftState{ssLeft}, (P.X + Q.X) / 2, P.Y, Cursor);
  E.Manager.MouseMove(TShiftState{ssLeft}, P.X, P.Y, Cursor);
  EXPECT_EQ(E.Selection(), std::make_pair(3, 12));
  EXPECT_EQ(E.Manager.CaretTextPos().TextPos, 3);
  E.Manager.MouseUp(mbLeft, NoShift, P.X, P.Y, Cursor);
  EXPECT_EQ(E.Selection(), std::make_pair(3, 12)) << "the release keeps it";
  EXPECT_EQ(E.Manager.MouseDoing(), mdNothing);
}

TEST(AdvEditInputManagerMouse, DoubleClicksSelectWordsAndClicksSelectTagsWhole) {
  // The "#" marks the run as a tag and is not part of the text. "Sing " takes 1 to 5, VERSE 6 to
  // 10 and the space 11, so "amen" begins at 12.
  Editor E({{u"Sing ", u"#VERSE", u" amen now"}});
  THost Host;
  Host.Add(E.Manager);
  TCursor Cursor = crDefault;
  // A double click inside "amen" (positions 12 to 15).
  const TPointF Amen = E.At(13);
  // A double click reaches the manager as a full click followed by a second press with ssDouble.
  // The first click puts the caret at 13, which is the state the undo below returns to.
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, Amen.X, Amen.Y, Cursor);
  E.Manager.MouseUp(mbLeft, NoShift, Amen.X, Amen.Y, Cursor);
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, Amen.X, Amen.Y, Cursor);
  EXPECT_EQ(E.Manager.MouseDoing(), mdNothing) << "a double click leaves the mouse idle";
  const auto Word = E.Selection();
  EXPECT_EQ(Word.first, 12);
  EXPECT_GE(Word.second, 4);
  EXPECT_LE(Word.second, 5) << "the word, perhaps with its trailing space";
  E.Manager.MouseUp(mbLeft, NoShift, Amen.X, Amen.Y, Cursor);
  // The second release arrives with the mouse already idle, so it must not collapse the word to a
  // caret as the release of a plain click would.
  EXPECT_EQ(E.Selection(), Word) << "the release after a double click changes nothing";
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Selection");
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Selection(), std::make_pair(13, 0)) << "undo gives back the caret of the first click";

  // A single press on the tag (positions 6 to 10) selects all of it and shows the arrow.
  const TPointF Tag = E.At(8);
  Cursor = crDefault;
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, Tag.X, Tag.Y, Cursor);
  EXPECT_EQ(Cursor, crArrow);
  EXPECT_EQ(E.Selection(), std::make_pair(6, 5));
  // The release must not turn the tag's selection into a caret: a tag is selected whole or not at
  // all by a click.
  E.Manager.MouseUp(mbLeft, NoShift, Tag.X, Tag.Y, Cursor);
  EXPECT_EQ(E.Selection(), std::make_pair(6, 5));
  EXPECT_EQ(Cursor, crArrow);
  // Moving over text shows the I-beam.
  E.Manager.MouseMove(NoShift, Amen.X, Amen.Y, Cursor);
  EXPECT_EQ(Cursor, crIBeam);
}

TEST(AdvEditInputManagerMouse, WithADragHandlerAPressInsideTheSelectionMayStartADrag) {
  Editor E({u"Amazing grace how sweet"});
  Ref<TDragRecorder> Recorder(new TDragRecorder());
  // The test holds its own reference, so the recorder can still be read after the manager has been
  // given a null beginner further down.
  E.Manager.SetDragBeginner(Ref<IaeDragBeginner>(Recorder.get()));
  int Drags = 0;
  // The manager only announces that a drag should start. It is the handler's call of DoDrag that
  // passes the selected text to the beginner, so the counter and the recorder check two separate
  // steps.
  E.Manager.OnDragSelection = [&](TObject*) {
    ++Drags;
    E.Manager.DoDrag();
  };
  TCursor Cursor = crDefault;
  // Positions 9 to 13. Of the two points below, 11 lies inside this range and 3 before it.
  E.Manager.SetSelection(9, 5);  // "grace"
  const TPointF In = E.At(11), Out = E.At(3);
  EXPECT_TRUE(E.Manager.IsPointInSelection(In.X, In.Y));
  EXPECT_FALSE(E.Manager.IsPointInSelection(Out.X, Out.Y));
  // A point left of the text, at the height of the selected line, must not be taken for the
  // nearest character.
  EXPECT_FALSE(E.Manager.IsPointInSelection(-1, In.Y));

  // Hovering shows the arrow over the selection, the I-beam elsewhere.
  E.Manager.MouseMove(NoShift, In.X, In.Y, Cursor);
  EXPECT_EQ(Cursor, crArrow);
  E.Manager.MouseMove(NoShift, Out.X, Out.Y, Cursor);
  EXPECT_EQ(Cursor, crIBeam);

  // A press inside the selection is still undecided: moving on makes it a drag, releasing makes it
  // a click. The selection therefore has to survive the press, or there would be nothing left to
  // drag.
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, In.X, In.Y, Cursor);
  EXPECT_EQ(Cursor, crArrow);
  EXPECT_EQ(E.Selection(), std::make_pair(9, 5)) << "the press keeps the selection";
  // Three pixels are just enough to pass the move threshold. With a drag handler set and the press
  // inside the selection, the result is mdDragging instead of mdSelecting.
  E.Manager.MouseMove(TShiftState{ssLeft}, In.X + 3, In.Y, Cursor);
  EXPECT_EQ(E.Manager.MouseDoing(), mdDragging);
  EXPECT_EQ(Drags, 1);
  ASSERT_EQ(Recorder->Plain.size(), 1u);
  EXPECT_EQ(Recorder->Plain[0], u"grace");
  // Searching backwards from index 0 can match only at the very start, so this tests that the RTF
  // begins with its header.
  EXPECT_EQ(Recorder->Rtf[0].rfind(u"{\\rtf1", 0), 0u);
  EXPECT_NE(Recorder->Rtf[0].find(u"grace"), String::npos);
  EXPECT_EQ(Recorder->Source[0], E.Manager.SourceID());
  // Far beyond the threshold again, but the state is already mdDragging, so the handler must not
  // be called a second time.
  E.Manager.MouseMove(TShiftState{ssLeft}, In.X + 30, In.Y, Cursor);
  EXPECT_EQ(Drags, 1) << "one drag per press";
  E.Manager.MouseUp(mbLeft, NoShift, In.X + 30, In.Y, Cursor);
  EXPECT_EQ(E.Selection(), std::make_pair(9, 5)) << "the drag's end is the drag service's business";

  // A press inside and a release without moving collapse the selection at the click.
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, In.X, In.Y, Cursor);
  E.Manager.MouseUp(mbLeft, NoShift, In.X, In.Y, Cursor);
  // The caret goes to the point clicked, 11, not to an end of the old selection. It is set on
  // release, since the press alone had to keep the selection.
  EXPECT_EQ(E.Selection(), std::make_pair(11, 0));
  EXPECT_EQ(Drags, 1);
  // Without a beginner DoDrag does nothing.
  E.Manager.SetDragBeginner(nullptr);
  E.Manager.DoDrag();
  EXPECT_EQ(Recorder->Plain.size(), 1u);
}

TEST(AdvEditInputManagerMouse, RightClicksKeepTheSelectionUnderThem) {
  Editor E({u"Amazing grace how sweet"});
  TCursor Cursor = crDefault;
  // Covers 9 to 13, so the right click at 11 falls inside and the one at 20, in "sweet", outside.
  E.Manager.SetSelection(9, 5);
  const TPointF In = E.At(11), Out = E.At(20);
  E.Manager.MouseDown(mbRight, TShiftState{ssRight}, In.X, In.Y, Cursor);
  E.Manager.MouseUp(mbRight, NoShift, In.X, In.Y, Cursor);
  EXPECT_EQ(E.Selection(), std::make_pair(9, 5));
  E.Manager.MouseDown(mbRight, TShiftState{ssRight}, Out.X, Out.Y, Cursor);
  E.Manager.MouseUp(mbRight, NoShift, Out.X, Out.Y, Cursor);
  // Outside the selection a right click acts like a left one: the old selection goes and the caret
  // moves to the click.
  EXPECT_EQ(E.Selection(), std::make_pair(20, 0));
}

TEST(AdvEditInputManagerMouse, ReadOnlyEditorsAndUnformattedOnesAndTypingWords) {
  Editor E;
  E.Manager.SetReadOnly(true);
  TCursor Cursor = crDefault;
  const TPointF P = E.At(4);
  E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, P.X, P.Y, Cursor);
  // A read-only editor shows the arrow where an editable one would show the I-beam.
  EXPECT_EQ(Cursor, crArrow);
  EXPECT_EQ(E.Selection(), std::make_pair(4, 0)) << "the caret still moves";
  E.Manager.MouseUp(mbLeft, NoShift, P.X, P.Y, Cursor);

  // Re-attaching or reformatting ends a press: a move after it selects nothing.
  for (int Way = 0; Way < 2; ++Way) {
    // The press is left open on purpose, with no release, so that the attach or the reformat meets
    // it while it is live.
    E.Manager.MouseDown(mbLeft, TShiftState{ssLeft}, P.X, P.Y, Cursor);
    if (Way == 0)
      E.Manager.Attach(&E.Doc, &E.Formatter, true);
    else
      E.Manager.DoReformatKeepSelectionExt();
    EXPECT_EQ(E.Manager.MouseDoing(), mdNothing) << Way;
    // Forty pixels would start a selection if the press were still remembered. Its anchor belongs
    // to the layout before the change, so it must be forgotten.
    E.Manager.MouseMove(TShiftState{ssLeft}, P.X + 40, P.Y, Cursor);
    EXPECT_FALSE(E.Manager.SelectionExists()) << Way;
  }

  // Without an attached formatter nothing happens, and the cursor stays as the host set it.
  TaeInputManager Loose;
  // Set back to a value that the calls above do not leave behind, so that a cursor touched by the
  // loose manager would be noticed.
  Cursor = crDefault;
  Loose.MouseDown(mbLeft, NoShift, P.X, P.Y, Cursor);
  Loose.MouseMove(NoShift, P.X, P.Y, Cursor);
  Loose.MouseUp(mbLeft, NoShift, P.X, P.Y, Cursor);
  EXPECT_EQ(Cursor, crDefault);
  EXPECT_EQ(Loose.MouseDoing(), mdNothing);
  Loose.UpdateDropPoint(P);
  EXPECT_FALSE(Loose.DropPointValid());
}

TEST(AdvEditInputManagerMouse, TheDropPointFollowsTheDragAndSkipsTags) {
  Editor E({{u"Sing ", u"#VERSE", u" amen"}, {u"next"}});
  const TPointF Word = E.At(13);
  // "Sing " takes 1 to 5, the tag 6 to 10 and " amen" 11 to 15, so 13 is plain text and the drop
  // point can stay exactly there.
  E.Manager.UpdateDropPoint(Word);
  ASSERT_TRUE(E.Manager.DropPointValid());
  EXPECT_EQ(E.DropPointMoves, 1);
  // Maps the drop point back to a text position through the formatter, which shows that it names
  // the same place the screen point was made from.
  EXPECT_EQ(E.Formatter.GetSelectionPosFromSelectionPoint(E.Manager.DropPoint()).TextDataCharIndex(), 13);
  EXPECT_NEAR(E.Manager.DropPointScreenPos().X, Word.X, 0.5f);
  EXPECT_GT(E.Manager.DropPointScreenHeight(), 5.0f);
  E.Manager.UpdateDropPoint(Word);
  EXPECT_EQ(E.DropPointMoves, 1) << "the same place fires nothing";

  // Inside the tag (6 to 10) the point goes to its nearer edge.
  for (int32_t Pos : {7, 10}) {
    // The tag's edges are the positions 6 and 11. From 7 the left edge is one step away and the
    // right one four, so it goes to 6; from 10 it is the reverse, so it goes to 11.
    E.Manager.UpdateDropPoint(E.At(Pos));
    const int32_t At = E.Formatter.GetSelectionPosFromSelectionPoint(E.Manager.DropPoint()).TextDataCharIndex();
    EXPECT_TRUE(At == 6 || At == 11) << Pos << " went to " << At;
    EXPECT_EQ(At, Pos < 8 ? 6 : 11) << Pos;
  }
  // The moves into the tag have fired events as well, so the count is taken anew here and only
  // differences are compared.
  const int Moves = E.DropPointMoves;
  E.Manager.ClearDropPoint();
  EXPECT_FALSE(E.Manager.DropPointValid());
  EXPECT_EQ(E.Manager.DropPointScreenHeight(), 0.0f);
  EXPECT_EQ(E.DropPointMoves, Moves + 1);
  E.Manager.ClearDropPoint();
  EXPECT_EQ(E.DropPointMoves, Moves + 1) << "clearing no point fires nothing";
  // A reformat clears it too.
  E.Manager.UpdateDropPoint(E.At(2));
  // The drop point refers to the layout, so it must not outlive a reformat.
  E.Manager.DoReformatExt(true);
  EXPECT_FALSE(E.Manager.DropPointValid());
}

}  // namespace
