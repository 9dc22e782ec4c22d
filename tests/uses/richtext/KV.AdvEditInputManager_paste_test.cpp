// Paste into the input manager from the class library's fake clipboard service through the
// real Linux clipboard module, and undo then redo of every kind of editing step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "KV.AdvEditInputManager_editing.h"
#include "KV.Clipboard.Linux.h"

using namespace imedit;

namespace {

// Copies the characters alone, with no terminating zero, so the clipboard data is exactly as long
// as the text.
TBytes Bytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

class AdvEditInputManagerPaste : public ::testing::Test {
 protected:
  // gtest builds the fixture before it calls SetUp, so the fake platform below already exists when
  // the clipboard module is initialised.
  void SetUp() override { InitClipboardLinux(); }
  TFakePlatform Platform;
};

// Each case pastes between the "H" and the "ello" of a new editor, so "plain" gives "Hplainello".
// The rich sample ends its own paragraph, which is why "bold" splits the word into "Hbold" and
// "ello".
TEST_F(AdvEditInputManagerPaste, RichTextFirstUnlessPlainIsAskedFor) {
  TaeTextData Rich;
  AddParagraph(Rich, {{u"bold", 12}});
  // Italic is the marker that tells the formats apart: only the RTF carries it, so its presence
  // after the paste shows which one was read.
  Rich.Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->SetItalic(true);
  // The RTF is written by the library from a real document, so the paste reads back the library's
  // own output.
  const std::string Rtf = UTF16ToUTF8(Rich.RTF());
  struct Case {
    const char* What;
    // The first two cases put the plain text ahead of the rich text and differ only in the flag,
    // so the flag alone decides between them.
    std::vector<std::pair<String, TBytes>> On;
    TaePasteFlag Flag;
    const char16_t* Expected;
    bool Italic;
  } Cases[] = {
      {"RTF",
       {{u"CF_UNICODETEXT", Bytes("plain")}, {u"Rich Text Format", Bytes(Rtf)}},
       pfInternal,
       u"Hbold|ello|",
       true},
      {"plain forced",
       {{u"CF_UNICODETEXT", Bytes("plain")}, {u"Rich Text Format", Bytes(Rtf)}},
       pfPlain,
       u"Hplainello|",
       false},
      {"text with CR LF", {{u"CF_TEXT", Bytes("a\r\nb")}}, pfInternal, u"Ha|bello|", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Editor E({u"Hello"});
    // Taken before the caret is placed. The hash covers content and attributes, not the selection,
    // so the selection is compared separately after the undo.
    const uint32_t Original = DocHash(E.Doc);
    E.CaretAt(2);
    Platform.Clipboard->SetFormats(C.On);
    ASSERT_TRUE(E.Manager.CanPaste());
    // Counted after CaretAt, because placing the caret is logged as a step too. The increase by
    // one below then belongs to the paste alone.
    const size_t Sequences = E.Host.SequenceCount();
    E.Manager.Paste(C.Flag);
    EXPECT_EQ(E.Text(), C.Expected);
    // Position 2 is the first pasted character, as the caret stood just before the "e".
    EXPECT_EQ(E.Doc.GetAttributesAtPos(2)->IsItalic(), C.Italic);
    EXPECT_EQ(E.Host.SequenceCount(), Sequences + 1);
    EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Paste");
    ASSERT_TRUE(E.Undo());
    EXPECT_EQ(DocHash(E.Doc), Original);
    EXPECT_EQ(E.Selection(), std::make_pair(2, 0));
  }
}

// Three refusals in a row on one editor: a clipboard with only an image, a read-only manager, and
// one that disallows user edits. One check of the text at the end covers them together.
TEST_F(AdvEditInputManagerPaste, NothingIsPastedIntoALockedEditorOrFromAnEmptyClipboard) {
  Editor E({u"Hello"});
  E.CaretAt(2);
  Platform.Clipboard->SetFormats({{u"image/png", Bytes("png")}});
  E.Manager.Paste();
  Platform.Clipboard->SetFormats({{u"CF_UNICODETEXT", Bytes("x")}});
  E.Manager.SetReadOnly(true);
  E.Manager.Paste();
  // Read-only is lifted again so that the next paste is stopped by the other switch and not by
  // this one.
  E.Manager.SetReadOnly(false);
  E.Manager.SetDisallowUserEdit(true);
  E.Manager.Paste();
  EXPECT_EQ(E.Text(), u"Hello|");
  // The newest step is still the placing of the caret, so none of the three pastes logged
  // anything.
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Move Cursor");
}

// Every kind of step this editor logs: undo gives back the document and the selection, redo
// the edited ones.
TEST_F(AdvEditInputManagerPaste, UndoThenRedoOfEveryKindOfStep) {
  // Two paragraphs at size 30, unlike the size 12 of the target, so that inserting them brings in
  // both a paragraph break and foreign attributes.
  TaeTextData Inserted;
  AddParagraph(Inserted, {{u"in", 30}});
  AddParagraph(Inserted, {{u"serted", 30}});
  struct Case {
    const char* What;
    std::function<void(TaeInputManager&)> Edit;
    bool NewIds = false;  // redo gives a tag span a new id: compare the text
  } Cases[] = {
      {"typing over a selection", [](TaeInputManager& M) { M.InsertText(true, u"x", false); }},
      {"pasted text with breaks", [](TaeInputManager& M) { M.PasteText(false, u"a\r\nb\u2029c", true); }},
      {"Enter over a selection", [](TaeInputManager& M) { M.TypeLinefeed(false); }},
      {"Shift+Enter", [](TaeInputManager& M) { M.TypeLinefeed(true); }},
      {"line break", [](TaeInputManager& M) { M.InsertLineBreak(); }},
      {"tag", [](TaeInputManager& M) { M.InsertTag(u"Name", u"{t}"); }, true},
      {"document", [&](TaeInputManager& M) { M.InsertTextData(Inserted, false); }},
      {"rich text", [](TaeInputManager& M) { M.InsertRTF(u"{\\rtf1 {\\b bold}\\par}", true); }},
      {"attribute", [](TaeInputManager& M) { M.SetAttributeHi(sasSelected, avSize, Variant(33.0), false); }},
      {"attribute everywhere", [](TaeInputManager& M) { M.SetAttributeHi(sasAll, avItalic, Variant(true), false); }},
      {"setter", [](TaeInputManager& M) { M.SetUnderline(tssOn); }},
      {"paragraph setter", [](TaeInputManager& M) { M.SetParaAlignment(aepaRight); }},
      {"list level", [](TaeInputManager& M) { M.SetParaListLevel(2); }},
      {"paragraph reset", [](TaeInputManager& M) { M.SetAllParagraphAttributesToDefaults(false); }},
      {"overwrite",
       [](TaeInputManager& M) {
         // This edit moves the caret before it types, so taking it back may need more than one
         // undo. That is why the code below loops to a caption instead of undoing once.
         M.SetSelection(2, 0);
         M.SetOverwriteMode(true);
         M.InsertText(true, u"Z", false);
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Editor E({u"first line", u"second", u"third one"});
    // A centred middle paragraph gives the paragraph reset something to change. With default
    // attributes throughout, that case would leave the hash as it was.
    E.Doc.Paragraphs(1)->ParagraphAttributes().SetAlignment(aepaCenter);
    // The range starts in the first paragraph and crosses its separator at 11 into the second, so
    // the edits that use it meet two paragraphs at once.
    E.Manager.SetSelection(4, 9);  // "st line|se"
    const uint32_t Before = DocHash(E.Doc);
    const auto SelectionBefore = E.Selection();
    C.Edit(E.Manager);
    const uint32_t After = DocHash(E.Doc);
    const String TextAfter = E.Text();
    const auto SelectionAfter = E.Selection();
    // Without this check an edit that did nothing would pass the undo and redo comparisons below.
    EXPECT_NE(After, Before) << "the edit changed the document";
    // Undo back to the selection step, then once more to before it.
    while (E.Host.Stack->UndoCaption() != u"Selection") ASSERT_TRUE(E.Undo());
    EXPECT_EQ(DocHash(E.Doc), Before);
    EXPECT_EQ(E.Selection(), SelectionBefore);
    while (E.Host.Stack->CanRedo()) ASSERT_TRUE(E.Redo());
    // The hash would differ after redo once the tag has a new id, so that case settles for equal
    // text.
    if (C.NewIds)
      EXPECT_EQ(E.Text(), TextAfter);
    else
      EXPECT_EQ(DocHash(E.Doc), After);
    EXPECT_EQ(E.Selection(), SelectionAfter);
  }
}

}  // namespace

namespace {

// Every key of the table, in every column, on a real document: the key is consumed exactly
// when the table binds it, and does what its operation does when called directly.
TEST_F(AdvEditInputManagerPaste, KeyDownRunsTheWholeKeyTable) {
  using Op = void (TaeInputManager::*)();
  using M = TaeInputManager;
  // The four shift states are the columns of the table. Rows with Alt build their own set, to show
  // that it unbinds keys which are bound without it.
  const TShiftState None{}, Sh{ssShift}, Ct{ssCtrl}, CS{ssCtrl, ssShift};
  struct Case {
    uint16_t Key;
    TShiftState Shift;
    Op Expected;  // null: not bound, the key stays
  } Cases[] = {
      {vkBack, None, &M::BackspaceByDecomposing},
      {vkBack, Ct, &M::DeleteWordBackward},
      {vkBack, Sh, nullptr},
      {vkTab, None, &M::InsertTab},
      {vkTab, Sh, &M::InsertBacktab},
      {vkTab, Ct, nullptr},
      {vkReturn, None, &M::InsertNewline},
      {vkReturn, Sh, &M::InsertLineBreak},
      {vkReturn, CS, nullptr},
      {vkPrior, None, &M::PageUp},
      {vkPrior, Sh, &M::PageUpAndModifySelection},
      {vkNext, None, &M::PageDown},
      {vkNext, Sh, &M::PageDownAndModifySelection},
      {vkEnd, None, &M::MoveToEndOfLine},
      {vkEnd, Sh, &M::MoveToEndOfLineAndModifySelection},
      {vkEnd, Ct, &M::MoveToEndOfDocument},
      {vkEnd, CS, &M::MoveToEndOfDocumentAndModifySelection},
      {vkHome, None, &M::MoveToBeginningOfLine},
      {vkHome, Sh, &M::MoveToBeginningOfLineAndModifySelection},
      {vkHome, Ct, &M::MoveToBeginningOfDocument},
      {vkHome, CS, &M::MoveToBeginningOfDocumentAndModifySelection},
      {vkLeft, None, &M::MoveBackward},
      {vkLeft, Sh, &M::MoveBackwardAndModifySelection},
      {vkLeft, Ct, &M::MoveWordBackward},
      {vkLeft, CS, &M::MoveWordLeftAndModifySelection},
      {vkUp, None, &M::MoveUp},
      {vkUp, Sh, &M::MoveUpAndModifySelection},
      {vkUp, Ct, &M::MoveParagraphBackward},
      {vkUp, CS, &M::MoveParagraphBackwardAndModifySelection},
      {vkRight, None, &M::MoveForward},
      {vkRight, Sh, &M::MoveForwardAndModifySelection},
      {vkRight, Ct, &M::MoveWordForward},
      {vkRight, CS, &M::MoveWordRightAndModifySelection},
      {vkDown, None, &M::MoveDown},
      {vkDown, Sh, &M::MoveDownAndModifySelection},
      {vkDown, Ct, &M::MoveParagraphForward},
      {vkDown, CS, &M::MoveParagraphForwardAndModifySelection},
      {vkInsert, None, &M::ToggleOverwriteMode},
      {vkInsert, Sh, &M::Paste},
      {vkDelete, None, &M::Delete},
      {vkDelete, Sh, &M::Cut},
      {vkDelete, Ct, &M::DeleteWordForward},
      {vkDelete, CS, nullptr},
      {0x41, Ct, &M::SelectAll},
      {0x41, None, nullptr},
      {0x43, Ct, &M::Copy},
      {0x56, Ct, &M::Paste},
      {0x58, Ct, &M::Cut},
      {0x58, CS, nullptr},
      {vkLeft, TShiftState{ssAlt}, nullptr},
      {vkDelete, TShiftState{ssAlt, ssCtrl}, nullptr},
      {vkEscape, None, nullptr},
  };
  int Index = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "case " << Index++ << " key " << C.Key);
    // Two identical editors per row: one receives the key, the other the direct call. Comparing
    // them spares the table from spelling out results.
    Editor Keyed({u"one two three", u"four five", u"six"}), Called({u"one two three", u"four five", u"six"});
    for (Editor* E : {&Keyed, &Called}) {
      // Page moves do nothing without a page height, so both editors need one for the Page Up and
      // Page Down rows to test anything.
      E->Manager.OnGetPageHeight = [](TObject*, float& H) { H = 30; };
      E->Manager.SetSelection(6, 3);  // "two"
    }
    Platform.Clipboard->SetFormats({{u"CF_UNICODETEXT", Bytes("clip")}});
    // KeyDown takes the key by reference and sets it to 0 when it consumes it, so it works on a
    // copy and the table stays intact.
    uint16_t Key = C.Key;
    Keyed.Manager.KeyDown(Key, C.Shift);
    if (!C.Expected) {
      EXPECT_EQ(Key, C.Key) << "not bound: the key stays";
      EXPECT_EQ(Keyed.Selection(), std::make_pair(6, 3));
      continue;
    }
    EXPECT_EQ(Key, 0) << "consumed";
    // Both editors share one clipboard, and a Cut or Copy by key has just replaced its content. It
    // is set again so that the direct call starts from the same state.
    Platform.Clipboard->SetFormats({{u"CF_UNICODETEXT", Bytes("clip")}});
    (Called.Manager.*C.Expected)();
    EXPECT_EQ(Keyed.Text(), Called.Text());
    EXPECT_EQ(Keyed.Selection(), Called.Selection());
    EXPECT_EQ(Keyed.Manager.OverwriteMode(), Called.Manager.OverwriteMode());
    EXPECT_EQ(DocHash(Keyed.Doc), DocHash(Called.Doc));
  }
  // A few outcomes spelled out.
  Editor E({u"one two", u"x"});
  // The caret stands between "one" and the space. Enter splits there, Backspace joins the halves
  // again and leaves the caret at the same place, and Ctrl+Backspace then removes "one" but keeps
  // the space.
  E.CaretAt(4);
  uint16_t Key = vkReturn;
  E.Manager.KeyDown(Key, TShiftState{});
  EXPECT_EQ(E.Text(), u"one| two|x|");
  // The consumed key is now 0, so the variable has to be set again before the next call.
  Key = vkBack;
  E.Manager.KeyDown(Key, TShiftState{});
  EXPECT_EQ(E.Text(), u"one two|x|");
  Key = vkBack;
  E.Manager.KeyDown(Key, TShiftState{ssCtrl});
  EXPECT_EQ(E.Text(), u" two|x|");
}

}  // namespace
