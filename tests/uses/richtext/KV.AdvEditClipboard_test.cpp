// The editor's clipboard texts and the input manager's clipboard commands, on the class
// library's fake clipboard service through the real Linux clipboard module, with real
// documents, the real formatter and the real undo stack.
#include "KV.AdvEditClipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "FMX.Platform.Fakes.h"
#include "KV.AdvEditEditorFixture_common.h"
#include "KV.AdvEditRTF.h"
#include "KV.Clipboard.Linux.h"
#include "System.Clock.h"

namespace {

using editorfixture::Editor;
using editorfixture::THost;

TBytes Bytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

class AdvEditClipboard : public ::testing::Test {
 protected:
  void SetUp() override { InitClipboardLinux(); }
  // A format's bytes as text (UTF-8); "(absent)" when it is not there.
  std::string Format(const String& Name) {
    TBytes B;
    if (!Platform.Clipboard->GetFormat(Name, B)) return "(absent)";
    return std::string(B.begin(), B.end());
  }
  TFakePlatform Platform;
};

TEST_F(AdvEditClipboard, CopyPutsTheSelectionInThreeFormatsAndNothingWithoutOne) {
  Editor E({u"Amazing grace ♪ 主", u"How sweet"});
  E.Manager.CaretMoveToStart();
  E.Manager.Copy();
  EXPECT_FALSE(E.Manager.CanCopy());
  EXPECT_EQ(Platform.Clipboard->SetFormatsCalls, 0) << "an empty selection copies nothing";

  E.Manager.SetSelection(9, 9);  // "grace ♪ 主"
  ASSERT_TRUE(E.Manager.CanCopy());
  E.Manager.Copy();
  EXPECT_EQ(Platform.Clipboard->SetFormatsCalls, 1) << "one change with every format";
  // Characters outside Windows-1252 survive in all three (the ANSI code page is UTF-8 here).
  EXPECT_EQ(Format(u"CF_TEXT"), "grace \xE2\x99\xAA \xE4\xB8\xBB");
  EXPECT_EQ(Format(u"CF_UNICODETEXT"), "grace \xE2\x99\xAA \xE4\xB8\xBB");
  const std::string Rtf = Format(u"Rich Text Format");
  ASSERT_EQ(Rtf.rfind("{\\rtf1", 0), 0u) << Rtf;
  // The RTF is the selection: read back it is the selected text, with its font.
  TaeTextData Back;
  Back.SetRTF(UTF8ToUTF16(Rtf));
  EXPECT_EQ(Back.TextSpanPlain(1, Back.TextLength(), false).substr(0, 9), u"grace ♪ 主");
  EXPECT_EQ(Back.Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->Font(), u"Liberation Sans");

  // A host that supplies the texts itself.
  E.Manager.OnGetSelectedTexts = [](TObject*, String& R, String& U, String& P, bool ForDragDrop) {
    EXPECT_FALSE(ForDragDrop);
    R = u"{\\rtf1 own}";
    U = u"unicode";
    P = u"plain";
  };
  E.Manager.Copy();
  EXPECT_EQ(Format(u"CF_TEXT"), "plain");
  EXPECT_EQ(Format(u"CF_UNICODETEXT"), "unicode");
  EXPECT_EQ(Format(u"Rich Text Format"), "{\\rtf1 own}");
}

// Why Rtf is not one group that closes at its very end ("" when it is). Escaped braces are
// text.
std::string NotOneGroup(const std::string& Rtf) {
  if (Rtf.empty() || Rtf[0] != '{') return "it does not start with a group";
  int Depth = 0;
  for (size_t I = 0; I < Rtf.size(); ++I) {
    if (Rtf[I] == '\\') {
      ++I;
    } else if (Rtf[I] == '{') {
      ++Depth;
    } else if (Rtf[I] == '}') {
      if (--Depth < 0) return "a \"}\" at " + std::to_string(I) + " closes a group that is not open";
      if (Depth == 0 && I + 1 < Rtf.size())
        return "the document's group closes at " + std::to_string(I) + ", before its end";
    }
  }
  return Depth == 0 ? std::string() : std::to_string(Depth) + " groups left open at the end";
}

// Other programs take only RTF that is one group: a selection that starts or ends inside a
// paragraph, reaches into a token or ends with a last paragraph that has no mark is still one,
// and our reader gets its text, styles and token back.
TEST_F(AdvEditClipboard, CopiedRTFIsOneGroupWhereverTheSelectionStartsAndEnds) {
  Editor E({{u"Amazing grace"}, {u"how ", u"#sweet", u" the"}, {u"sound"}});
  E.Doc.Paragraphs(2)->RemoveParaSeparator();  // the last paragraph has no mark
  E.Formatter.Format(E.Doc, 1000.0f);
  const String Raw = E.Raw();
  auto At = [&](const String& Part) { return int32_t(Raw.find(Part)) + 1; };
  E.Manager.SetSelection(At(u"grace"), 5);
  E.Manager.SetItalic(tssOn);
  const String P = u"\u2029";
  struct TCase {
    const char* What;
    int32_t Start, Length;
    String Paragraphs;  // read back, U+FFFC left out
    String Italic;      // the italic characters read back
    String Token;       // the token's characters read back
  };
  const TCase Cases[] = {
      {"inside one paragraph", At(u"zing"), 7, u"zing gr", u"gr", u""},
      {"inside one paragraph to its mark", At(u"grace"), 6, u"grace ", u"grace", u""},  // a part ends with a space
      {"from inside a paragraph to inside the next", At(u"ace"), 6, u"ace" + P + u"ho", u"ace", u""},
      {"from a paragraph's start into a token", At(u"how"), At(u"et") - At(u"how"), u"how swe", u"", u"swe"},
      {"from inside a token", At(u"eet"), At(u"the") + 3 - At(u"eet"), u"eet the", u"", u"eet"},
      {"to the end of a last paragraph without a mark", At(u"the"), Length(Raw) - At(u"the") + 1, u"the" + P + u"sound",
       u"", u""},
      {"everything", 1, Length(Raw), u"Amazing grace" + P + u"how sweet the" + P + u"sound", u"grace", u"sweet"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    E.Manager.SetSelection(C.Start, C.Length);
    E.Manager.Copy();
    const std::string Rtf = Format(u"Rich Text Format");
    EXPECT_EQ(NotOneGroup(Rtf), "") << Rtf;

    TaeTextData Back;
    Back.SetRTF(UTF8ToUTF16(Rtf));
    String Text, Italic, Token;
    for (int32_t K = 0; K < Back.ParagraphCount(); ++K) Text += Back.Paragraphs(K)->Text();
    for (int32_t Pos = 1; Pos <= Back.TextLength(); ++Pos) {
      const Char Ch = Back.GetCharAtIndex(Pos);
      if (Ch == u'\uFFFC') continue;
      if (Back.GetAttributesAtPos(Pos)->IsItalic()) Italic += Ch;
      if (Back.GetRunAtPos(Pos)->ImmutableType == itTagText) Token += Ch;
    }
    std::erase(Text, u'\uFFFC');
    EXPECT_EQ(UTF16ToUTF8(Text), UTF16ToUTF8(C.Paragraphs)) << Rtf;
    EXPECT_EQ(UTF16ToUTF8(Italic), UTF16ToUTF8(C.Italic)) << Rtf;
    EXPECT_EQ(UTF16ToUTF8(Token), UTF16ToUTF8(C.Token)) << Rtf;
    EXPECT_EQ(Back.GetAttributesAtPos(1)->Font(), u"Liberation Sans");
  }
}

TEST_F(AdvEditClipboard, ReadingPrefersRTFTrimsOnlyItAndCanBeForcedToText) {
  struct TCase {
    const char* What;
    std::vector<std::pair<String, TBytes>> On;
    bool ForcePlainText;
    String Expected;
    bool IsRTF;
  };
  const TBytes Rtf = Bytes(" \r\n\t{\\rtf1 x}\r\n ");
  const TBytes Text = Bytes("  two  \r\n");
  const TCase Cases[] = {
      {"RTF first, trimmed", {{u"CF_UNICODETEXT", Text}, {u"Rich Text Format", Rtf}}, false, u"{\\rtf1 x}", true},
      {"forced to text: RTF ignored",
       {{u"CF_UNICODETEXT", Text}, {u"Rich Text Format", Rtf}},
       true,
       u"  two  \r\n",
       false},
      {"Unicode before ANSI, untrimmed",
       {{u"CF_TEXT", Bytes("ansi")}, {u"CF_UNICODETEXT", Text}},
       false,
       u"  two  \r\n",
       false},
      {"ANSI alone, read as Windows-1252 when not UTF-8", {{u"CF_TEXT", Bytes(" caf\xE9")}}, false, u" café", false},
      {"nothing of ours", {{u"image/png", Bytes("png")}}, false, u"", false},
  };
  for (const TCase& C : Cases) {
    Platform.Clipboard->SetFormats(C.On);
    bool IsRTF = !C.IsRTF;
    EXPECT_EQ(TaeAdvEditClipboard::GetClipboardText(C.ForcePlainText, IsRTF), C.Expected) << C.What;
    EXPECT_EQ(IsRTF, C.IsRTF) << C.What;
    EXPECT_EQ(TaeAdvEditClipboard::ValidTextEditorClipboardData(), !C.Expected.empty()) << C.What;
  }
}

TEST_F(AdvEditClipboard, TheRTFSourceGoesOutAsTextOnly) {
  Editor E;
  Platform.Clipboard->SetFormats({{u"Rich Text Format", Bytes("{\\rtf1 old}")}});
  E.Manager.DumpRTFSourceToClipboard();
  const std::string Source = UTF16ToUTF8(E.Doc.RTF());
  EXPECT_EQ(Format(u"CF_TEXT"), Source);
  EXPECT_EQ(Format(u"CF_UNICODETEXT"), Source);
  EXPECT_EQ(Format(u"Rich Text Format"), "(absent)");
  bool IsRTF = true;
  EXPECT_EQ(UTF16ToUTF8(TaeAdvEditClipboard::GetClipboardText(false, IsRTF)), Source);
  EXPECT_FALSE(IsRTF);
}

TEST_F(AdvEditClipboard, WhatTheEditorMayDo) {
  Editor E;
  Platform.Clipboard->SetFormats({{u"CF_UNICODETEXT", Bytes("text")}});
  EXPECT_FALSE(E.Manager.CanPaste()) << "no caret yet";
  E.Manager.SetSelection(1, 5);
  struct TCase {
    bool ReadOnly, DisallowUserEdit, ClipboardText;
    bool Cut, Paste;
  };
  for (const TCase& C : {TCase{false, false, true, true, true}, TCase{true, false, true, false, false},
                         TCase{false, true, true, false, false}, TCase{false, false, false, true, false}}) {
    E.Manager.SetReadOnly(C.ReadOnly);
    E.Manager.SetDisallowUserEdit(C.DisallowUserEdit);
    if (C.ClipboardText)
      Platform.Clipboard->SetFormats({{u"CF_UNICODETEXT", Bytes("text")}});
    else
      Platform.Clipboard->SetFormats({{u"image/png", Bytes("png")}});
    EXPECT_TRUE(E.Manager.CanCopy());
    EXPECT_EQ(E.Manager.CanCut(), C.Cut) << C.ReadOnly << C.DisallowUserEdit << C.ClipboardText;
    EXPECT_EQ(E.Manager.CanPaste(), C.Paste) << C.ReadOnly << C.DisallowUserEdit << C.ClipboardText;
  }
  // A read-only editor copies but does not cut.
  E.Manager.SetReadOnly(true);
  const uint32_t Before = E.Hash();
  E.Manager.Cut();
  EXPECT_EQ(E.Hash(), Before);
  EXPECT_EQ(Format(u"CF_TEXT"), "(absent)");
  E.Manager.Copy();
  EXPECT_EQ(Format(u"CF_TEXT"), "Hello");
}

TEST_F(AdvEditClipboard, CutIsOneUndoStepThatGivesBackTextAndSelection) {
  THost Host;
  Editor E({u"First line", u"Second line"});
  Host.Add(E.Manager);
  E.Manager.SetSelection(7, 9);  // "line" and the paragraph break, "Seco"
  const uint32_t Before = E.Hash();
  const auto Selected = E.Selection();
  const int32_t Actions = Host.Stack->ActionCount();

  E.Manager.Cut();
  EXPECT_EQ(Format(u"CF_TEXT"), "line\r\nSeco") << "paragraph breaks as CR LF";
  EXPECT_EQ(E.Raw(), u"First nd line\u2029");
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Cut");
  EXPECT_GT(Host.Stack->ActionCount(), Actions);
  const uint32_t After = E.Hash();

  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Hash(), Before);
  EXPECT_EQ(E.Selection(), Selected);
  EXPECT_NE(Host.Stack->UndoCaption(), u"Cut") << "the cut was one step";
  ASSERT_TRUE(Host.Stack->Redo());
  EXPECT_EQ(E.Hash(), After);
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));
}

TEST_F(AdvEditClipboard, AnUndoWhileTheCutLogsRaisesAndTheCutStillClosesItsSequence) {
  THost Host;
  Editor E({u"First line", u"Second line"});
  Host.Add(E.Manager);
  E.Manager.SetSelection(1, 6);
  const Ref<IkvUndoAction> Step = TaeInputManager::CreateInputManagerUndoAction(E.Manager.UndoObjectID(), u"x");
  E.Manager.OnTextChange = [&](TObject*) { E.Manager.Undo(Step); };
  String Message;
  try {
    E.Manager.Cut();
  } catch (const Exception& X) {
    Message = X.Message();
  }
  EXPECT_EQ(Message, u"Can't process an undo action while we are logging a sequence");
  E.Manager.OnTextChange = nullptr;
  // The sequence was closed on the way out: the stack takes new sequences, and undo works.
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Cut");
  E.Manager.SetSelection(3, 0);
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Move Cursor");
  ASSERT_TRUE(Host.Stack->Undo());
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Raw(), u"First line\u2029Second line\u2029");
}

TEST_F(AdvEditClipboard, WithoutAClipboardNothingHappens) {
  Editor E;
  E.Manager.SetSelection(1, 5);
  TTestClock Clock;  // the 11 tries pause on the test clock
  TPlatformServices::Current().RemovePlatformService<IFMXClipboardService>();
  bool IsRTF = true;
  EXPECT_EQ(TaeAdvEditClipboard::GetClipboardText(false, IsRTF), u"");
  EXPECT_TRUE(IsRTF) << "left as it was";
  EXPECT_FALSE(TaeAdvEditClipboard::ValidTextEditorClipboardData());
  EXPECT_FALSE(E.Manager.CanPaste());
  E.Manager.Copy();
  E.Manager.DumpRTFSourceToClipboard();
  EXPECT_EQ(Platform.Clipboard->SetFormatsCalls, 0);
  // Put back for the fixture's own removal.
  TPlatformServices::Current().AddPlatformService<IFMXClipboardService>(
      Ref<IFMXClipboardService>(Platform.Clipboard.get()));
}

}  // namespace
