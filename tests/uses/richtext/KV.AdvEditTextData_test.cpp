/*
 * Exercises the rich text document model, from single paragraphs with attribute runs up to
 * documents with tag spans, template styles and font sizes. Positions are 1-based and count the
 * U+2029 that ends a paragraph. Tables of small cases pin the single operations. Two seeded loops
 * then apply thousands of random edits and check the document after every step, one against a
 * plain string model and the structural rules, the other against a walk over the paragraphs. Both
 * loops stop at the first fatal failure, because later steps would build on a document that is
 * already wrong.
 */
#include "KV.AdvEditTextData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KV.PolygonWrap.h"
#include "System.SysUtils.h"

namespace {

// Paragraph texts include their separator, so an empty paragraph reads as P alone and has length
// 1.
const String P = u"\u2029";

// A document of paragraphs holding the given texts (without their separators).
std::unique_ptr<TaeTextData> Doc(const std::vector<String>& Texts) {
  auto d = std::make_unique<TaeTextData>();
  // Index -1 adds at the end. The new paragraph already holds its separator and AppendText puts
  // the text before it. An empty list gives a document without paragraphs, a state that some cases
  // below start from.
  for (const String& t : Texts) d->NewParagraph(-1, paNew)->AppendText(t, nullptr, false);
  return d;
}

std::vector<String> Paras(const TaeTextData& D) {
  std::vector<String> r;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i) r.push_back(D.Paragraphs(i)->Text());
  return r;
}

// The joined text of the document: the character at position n is at index n - 1 here, which lets
// the random edits be mirrored on a plain string.
String All(const TaeTextData& D) {
  String r;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i) r += D.Paragraphs(i)->Text();
  return r;
}

// Attributes that differ from the defaults in colour alone. That is enough to keep two runs from
// being equal and to recognise a run later by its colour. The caller owns the object and must keep
// it alive while its raw pointer is in use.
std::unique_ptr<TaeTextAttributes> Colored(TColor C) {
  auto a = std::make_unique<TaeTextAttributes>();
  a->SetColor(C);
  return a;
}

// Every paragraph ends with one separator and holds no other; its runs start at 1, never
// decrease and stay inside the text.
void ExpectWellFormed(const TaeTextData& D, const std::string& Where) {
  // A failed ASSERT leaves this helper and not the test that called it, so a loop has to ask
  // HasFatalFailure before it goes on.
  ASSERT_GT(D.ParagraphCount(), 0) << Where;
  int32_t sum = 0;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i) {
    const TaeRawParagraph& p = *D.Paragraphs(i);
    const String& t = p.Text();
    ASSERT_TRUE(p.EndsWithParaSeparator()) << Where << ", paragraph " << i;
    // find gives the first separator; when that is also the last character there is exactly one.
    // The check before this one rules out an empty text, for which size() - 1 would wrap around.
    ASSERT_EQ(t.find(u'\u2029'), t.size() - 1) << Where << ", paragraph " << i;
    ASSERT_EQ(t.find(u'\t'), String::npos) << Where;
    ASSERT_GT(p.RunCount(), 0) << Where;
    ASSERT_EQ(p.GetRunOffset(0), 1) << Where << ", paragraph " << i;
    for (int32_t r = 1; r < p.RunCount(); ++r) {
      // Equal offsets are accepted, so an empty run between two others does not count as damage; a
      // run that starts before its predecessor does.
      ASSERT_GE(p.GetRunOffset(r), p.GetRunOffset(r - 1)) << Where << ", paragraph " << i;
      ASSERT_LE(p.GetRunOffset(r), p.TextLength()) << Where << ", paragraph " << i;
    }
    sum += p.TextLength();
  }
  ASSERT_EQ(D.TextLength(), sum) << Where;
}

// ---------------------------------------------------------------------------
// Paragraphs
// ---------------------------------------------------------------------------

TEST(RawParagraph, AppendKeepsOneSeparatorAtTheEnd) {
  TaeRawParagraph p(nullptr, nullptr);
  EXPECT_EQ(p.Text(), P);
  p.AppendText(u"x", nullptr, false);
  p.AppendText(u"abc", nullptr, false);
  EXPECT_EQ(p.Text(), u"xabc" + P);
  // The separators inside the appended text are dropped and the tab becomes a space: "xabc" takes
  // "a b" and "c" and still ends with one separator.
  p.AppendText(u"a\tb" + P + P + u"c" + P, nullptr, false);
  EXPECT_EQ(p.Text(), u"xabca bc" + P);
  p.AppendText(String(u"d\0e", 3), nullptr, false);  // an embedded NUL ends the text
  EXPECT_EQ(p.Text(), u"xabca bcd" + P);
  p.InsertText(u"\t", 1, false, nullptr, false);
  EXPECT_EQ(p.Text(), u" xabca bcd" + P);
  EXPECT_EQ(p.RunCount(), 1);

  // Other attributes start a run; the separator ends up in the last run.
  auto red = Colored(0xFF);
  p.AppendText(u"R", red.get(), false);
  ASSERT_EQ(p.RunCount(), 2);
  EXPECT_EQ(p.GetRunText(1), u"R" + P);
  EXPECT_TRUE(p.GetLastRunAttribute()->EqualTo(*red));

  // A deletion reaching the end keeps the separator; RemoveParaSeparator reports a
  // separator that was the whole text.
  p.DeleteText(2, 100);
  EXPECT_EQ(p.Text(), u" " + P);
  TaeRawParagraph only(nullptr, nullptr);
  EXPECT_TRUE(only.RemoveParaSeparator());
  EXPECT_EQ(only.Text(), u"");
  // False means here that there was no separator to remove. For p below it means that text
  // remains, although the separator did go.
  EXPECT_FALSE(only.RemoveParaSeparator());
  EXPECT_FALSE(p.RemoveParaSeparator());
  EXPECT_EQ(p.Text(), u" ");
}

TEST(RawParagraph, InsertTakesTheLeftOrTheRunAtTheIndex) {
  auto red = Colored(0xFF);
  struct TCase {
    bool UseLeft;
    int32_t Index;
    String Text;
    std::vector<String> Runs;
  };
  // "ab" in the default run, "CD" red: insert "x".
  const std::vector<TCase> cases = {
      {true, 3, u"abxCD" + P, {u"abx", u"CD" + P}},
      {false, 3, u"abxCD" + P, {u"ab", u"xCD" + P}},
      {true, 1, u"xabCD" + P, {u"xab", u"CD" + P}},  // the first character never joins a left run
      {false, 99, u"abCDx" + P, {u"ab", u"CDx" + P}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    TaeRawParagraph p(nullptr, nullptr);
    p.AppendText(u"ab", nullptr, false);
    p.AppendText(u"CD", red.get(), false);
    // Null attributes mean that the text takes those of the run it joins, so no run is added in
    // these cases. The insertions further down pass attributes and may therefore split a run.
    p.InsertText(u"x", c.Index, c.UseLeft, nullptr, false);
    EXPECT_EQ(p.Text(), c.Text);
    std::vector<String> runs;
    for (int32_t i = 0; i < p.RunCount(); ++i) runs.push_back(p.GetRunText(i));
    EXPECT_EQ(runs, c.Runs);
  }

  // Attributes of their own: split, assigned, merged with equal neighbours.
  TaeRawParagraph p(nullptr, nullptr);
  p.AppendText(u"abcd", nullptr, false);
  p.InsertText(u"XY", 3, true, red.get(), false);
  ASSERT_EQ(p.RunCount(), 3);
  EXPECT_EQ(p.GetRunText(1), u"XY");
  EXPECT_TRUE(p.GetRunAttributes(1)->EqualTo(*red));
  // "XY" split "abcd" into "ab", "XY" and "cd". Position 5 lies directly behind "Y", and the
  // attributes equal those of that run, so "Z" joins it and the count stays at three.
  p.InsertText(u"Z", 5, true, red.get(), false);
  EXPECT_EQ(p.RunCount(), 3);
  EXPECT_EQ(p.GetRunText(1), u"XYZ");
}

TEST(RawParagraph, ASpanAppendedInPiecesStaysOneSpan) {
  auto a = Colored(1), b = Colored(2), c = Colored(3);
  const String g = MakeGUIDString(true), tag = MakeGUIDString(true), none = MakeGUIDString(false);
  TaeRawParagraph p(nullptr, nullptr);
  p.AppendText(u"ab", a.get(), itNone, none, u"");
  // The pieces differ in colour and so need runs of their own. What makes them one span is the
  // span GUID and tag GUID they share, not the run boundaries.
  p.AppendText(u"\uFFFCto", b.get(), itTagText, g, tag);
  p.AppendText(u"ke", c.get(), itTagText, g, tag);
  p.AppendText(u"n\uFFFC", b.get(), itTagText, g, tag);
  p.AppendText(u" after", a.get(), itNone, none, u"");
  EXPECT_EQ(p.Text(), u"ab\uFFFCtoken\uFFFC after" + P);

  // Character by character: the span covers exactly its eight characters.
  String kinds;
  for (int32_t pos = 1; pos <= p.TextLength(); ++pos) {
    PaeTextRunAttributes r = p.GetRunAtPos(pos);
    kinds += r->ImmutableType == itTagText && r->ImmutableGUID == g && r->TagGUID == tag ? u'T' : u'.';
  }
  // Positions 1 and 2 are "ab", 3 to 9 are marker, "token" and marker, and 10 to 16 are " after"
  // with the separator.
  EXPECT_EQ(kinds, u"..TTTTTTT.......");
  EXPECT_EQ(p.GetAttributesAtPos(6)->Color(), 3u);  // "k" keeps its own attributes
  EXPECT_EQ(p.GetAttributesAtPos(8)->Color(), 2u);
  EXPECT_EQ(p.GetAttributesAtPos(12)->Color(), 1u);
  // Merging runs must not lose the span data they carry, so the run at the opening marker is asked
  // for its GUID again.
  p.CombineIdenticalAttribRuns();
  EXPECT_EQ(p.GetRunAtPos(3)->ImmutableGUID, g);
}

TEST(RawParagraph, SplitRemoveTextAndHash) {
  TaeRawParagraph p(nullptr, nullptr);
  p.AppendText(u"hello world", nullptr, false);
  p.ParagraphAttributes().SetListIndexOverride(4);
  // The character at the split position opens the right half: 1 to 5 stay as "hello", and the
  // blank at 6 moves over with "world". Both halves end with a separator.
  auto right = p.SplitParagraph(6);
  EXPECT_EQ(p.Text(), u"hello" + P);
  EXPECT_EQ(right->Text(), u" world" + P);
  // The override belongs to the left half alone; copied to the right one, two paragraphs in a row
  // would claim the same list index.
  EXPECT_EQ(right->ParagraphAttributes().ListIndexOverride(), 0);
  EXPECT_EQ(p.ParagraphAttributes().ListIndexOverride(), 4);

  TaeRawParagraph r(nullptr, nullptr);
  r.AppendText(u"a-b-c-", nullptr, false);
  r.RemoveText(u"-");
  EXPECT_EQ(r.Text(), u"abc" + P);
  // The paragraph's own ending separator is not among those removed.
  r.RemoveParaLineSeparators();
  EXPECT_EQ(r.Text(), u"abc" + P);

  // The hash: equal paragraphs hash equal; the text, the list state, the runs and the
  // paragraph end each count.
  auto hash = [](const TaeRawParagraph& X) {
    // UpdateFNVHash folds the paragraph into a running value, so each comparison has to start from
    // a fresh initial one.
    uint32_t h = FNVHashInit();
    X.UpdateFNVHash(h);
    return h;
  };
  auto Make = [](const String& Text, TaeTextAttributes* Attr = nullptr) {
    auto X = std::make_unique<TaeRawParagraph>(nullptr, nullptr);
    X->AppendText(Text, Attr, false);
    return X;
  };
  const uint32_t base = hash(*Make(u"abc"));
  // r reached "abc" by removing dashes and the other paragraph by one append. Equal hashes show
  // that the content counts and not the way it came about.
  EXPECT_EQ(hash(r), base);
  EXPECT_NE(hash(*Make(u"abd")), base);
  auto listed = Make(u"abc");
  listed->ParagraphAttributes().SetListLevel(1);
  EXPECT_NE(hash(*listed), base);
  auto red = Colored(0xFF);
  EXPECT_NE(hash(*Make(u"abc", red.get())), base);
  auto unended = Make(u"abc");
  unended->RemoveParaSeparator();
  EXPECT_NE(hash(*unended), base);
  TaeRawParagraph empty(nullptr, nullptr), alsoEmpty(nullptr, nullptr);
  empty.RemoveParaSeparator();
  alsoEmpty.RemoveParaSeparator();
  EXPECT_EQ(hash(empty), hash(alsoEmpty));
  // Make(u"") still holds its separator, while the other paragraph holds no character at all.
  EXPECT_NE(hash(empty), hash(*Make(u"")));
}

// ---------------------------------------------------------------------------
// Document text
// ---------------------------------------------------------------------------

TEST(TextData, InsertTextBreaksOnceAtEachBreak) {
  struct TCase {
    std::vector<String> Before;
    String Insert;
    int32_t Index;  // 0: append
    std::vector<String> After;
  };
  // A break moves what follows the insertion point into the new paragraph: "1\r\n2" at position 2
  // of "xy" gives "x1" and "2y". U+2028 is a line separator and opens no paragraph. A NUL ends the
  // inserted text, so the break and "b" behind it are lost too. The last two rows start without a
  // paragraph, and the insert has to create one.
  const std::vector<TCase> cases = {
      {{u"x"}, u"a\r\nb", 0, {u"xa" + P, u"b" + P}},
      {{u"x"}, u"a\rb", 0, {u"xa" + P, u"b" + P}},
      {{u"x"}, u"a\nb", 0, {u"xa" + P, u"b" + P}},
      {{u"x"}, u"a\u2029b", 0, {u"xa" + P, u"b" + P}},
      {{u"x"}, u"a\u2028b", 0, {u"xa\u2028b" + P}},
      {{u"x"}, u"a\r\n\r\nb", 0, {u"xa" + P, P, u"b" + P}},
      {{u"x"}, u"a\n\rb", 0, {u"xa" + P, P, u"b" + P}},  // LF CR is two breaks
      {{u"xy"}, u"1\r\n2", 2, {u"x1" + P, u"2y" + P}},
      {{u"xy"}, u"1\n", 1, {u"1" + P, u"xy" + P}},
      {{u"x", u"y"}, u"\n", 3, {u"x" + P, P, u"y" + P}},
      {{u"x"}, u"a\tb", 0, {u"xa b" + P}},
      {{u"x"}, String(u"a\0\nb", 4), 0, {u"xa" + P}},
      {{}, u"\r\nb", 0, {P, u"b" + P}},
      {{}, u"ab", 0, {u"ab" + P}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.Insert));
    auto d = Doc(c.Before);
    if (c.Index == 0)
      d->AppendText(c.Insert, nullptr);
    else
      d->InsertText(c.Insert, c.Index, false, nullptr);
    EXPECT_EQ(Paras(*d), c.After);
    ExpectWellFormed(*d, "insert");
  }
}

TEST(TextData, DeleteTextJoinsClampsAndKeeps) {
  struct TCase {
    const char* Name;
    std::vector<String> Before;
    int32_t Index, Count;
    bool KeepEnd;
    std::vector<String> After;
  };
  // In "abc¶de¶" the separator is position 4, so deleting 3 and 4 removes "c" and joins the rest
  // to "abde". With KeepEnd one separator survives and the paragraphs stay apart, even when the
  // range covers two of them, as in the fourth row. The document's last separator is put back
  // whatever the range.
  const std::vector<TCase> cases = {
      {"inside one paragraph", {u"abc", u"de"}, 2, 1, false, {u"ac" + P, u"de" + P}},
      {"over a separator joins", {u"abc", u"de"}, 3, 2, false, {u"abde" + P}},
      {"over a separator, kept", {u"abc", u"de"}, 3, 2, true, {u"ab" + P, u"de" + P}},
      {"over two separators, kept", {u"abc", u"de", u"f"}, 3, 5, true, {u"ab" + P, u"f" + P}},
      {"just the separator", {u"abc", u"de"}, 4, 1, false, {u"abcde" + P}},
      {"a whole middle paragraph", {u"a", u"bc", u"d"}, 3, 3, false, {u"a" + P, u"d" + P}},
      {"from a middle to the next end", {u"ab", u"cd", u"ef"}, 2, 5, false, {u"aef" + P}},
      {"past the end is clamped", {u"ab", u"cd"}, 5, 50, false, {u"ab" + P, u"c" + P}},
      {"the tail of the last paragraph", {u"x", u"ab"}, 4, 3, false, {u"x" + P, u"a" + P}},
      {"nothing for a count below 1", {u"ab"}, 1, 0, false, {u"ab" + P}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Doc(c.Before);
    d->DeleteText(c.Index, c.Count, c.KeepEnd);
    EXPECT_EQ(Paras(*d), c.After);
    ExpectWellFormed(*d, c.Name);
  }

  // Deleting everything leaves one separator with the first paragraph's attributes.
  auto d = Doc({u"one", u"two", u"three"});
  auto red = Colored(0xFF);
  // Only the first paragraph gets attributes, so what is left after deleting everything shows
  // which paragraph they came from.
  d->Paragraphs(0)->GetRunAttributes(0)->Assign(*red);
  d->Paragraphs(0)->ParagraphAttributes().SetAlignment(aepaRight);
  d->DeleteText(1, d->TextLength(), false);
  ASSERT_EQ(Paras(*d), std::vector<String>{P});
  EXPECT_TRUE(d->Paragraphs(0)->GetFirstRunAttribute()->EqualTo(*red));
  EXPECT_EQ(d->Paragraphs(0)->ParagraphAttributes().Alignment(), aepaRight);
}

TEST(TextData, JoinsSplitsAndEvents) {
  auto d = Doc({u"a ", u"b", u"c"});
  d->Paragraphs(0)->SetUID(u"u1");
  d->Paragraphs(1)->SetUID(u"u2");
  std::vector<String> combined;
  d->SetOnCombineUIDs([&](TaeTextData* Sender, const String& U1, const String& U2) {
    EXPECT_EQ(Sender, d.get());
    combined.push_back(U1 + u"+" + U2);
  });
  d->ConcatenateFollowingParagraph(0, true);
  EXPECT_EQ(Paras(*d), (std::vector<String>{u"a b" + P, u"c" + P}));
  // The event hands over both IDs, left one first, so that its handler can deal with two paragraph
  // identities becoming one.
  EXPECT_EQ(combined, std::vector<String>{u"u1+u2"});
  d->ConcatenateFollowingParagraph(1, false);  // the last paragraph: nothing
  EXPECT_EQ(d->ParagraphCount(), 2);
  // "a b" does not end with a blank and "c" does not begin with one, so the merge has to put one
  // between them.
  d->MergeAllParagraphsToSingleLine();
  EXPECT_EQ(Paras(*d), std::vector<String>{u"a b c" + P});

  // Splits: at the start, in the middle, at the separator, past the end.
  auto s = Doc({u"ab"});
  // The result is the position where the right part begins, which is one past the split index
  // because the new separator takes up a place: 1 gives 2, and 3 gives 4. Past the end nothing is
  // pushed along, and the result is the position of the empty paragraph added there, 7 for a text
  // of 6.
  EXPECT_EQ(s->SplitParagraphAtCharIndex(1, true), 2);
  EXPECT_TRUE(s->Paragraphs(1)->AsNewline());
  EXPECT_EQ(s->SplitParagraphAtCharIndex(3, false), 4);                    // ¶ a¶ b¶
  EXPECT_EQ(s->SplitParagraphAtCharIndex(5, false), 6);                    // at b's separator
  EXPECT_EQ(s->SplitParagraphAtCharIndex(s->TextLength() + 1, false), 7);  // past the end
  EXPECT_EQ(Paras(*s), (std::vector<String>{P, u"a" + P, u"b" + P, P, P}));

  // OnNewDefaultParagraph: only for a paragraph with nothing to copy.
  TaeTextData e;
  int calls = 0;
  e.SetOnNewDefaultParagraph([&](TaeTextData*, TaeRawParagraph& Paragraph) {
    ++calls;
    Paragraph.ParagraphAttributes().SetAlignment(aepaLeft);
  });
  // The document has no paragraph yet, so there is nothing to copy attributes from and the event
  // fires. Its alignment and the colour set next are what the second NewParagraph must copy
  // without asking again.
  e.NewParagraph(0, paPrior);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.Paragraphs(0)->ParagraphAttributes().Alignment(), aepaLeft);
  e.Paragraphs(0)->GetFirstRunAttribute()->SetColor(5);
  e.NewParagraph(0, paPrior);  // becomes paNext on a non-empty document: copies paragraph 1
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.Paragraphs(0)->GetFirstRunAttribute()->Color(), 5u);
  EXPECT_EQ(e.Paragraphs(0)->ParagraphAttributes().Alignment(), aepaLeft);

  // OnResolveTemplateStyle is kept for its users; Assign copies no event.
  e.SetOnResolveTemplateStyle([](TaeTextData*, int32_t L, int32_t, int32_t T, void*) { return L + T; });
  ASSERT_TRUE(bool(e.OnResolveTemplateStyle()));
  EXPECT_EQ(e.OnResolveTemplateStyle()(&e, 2, 0, 3, nullptr), 5);
  TaeTextData f;
  f.Assign(e, true);
  EXPECT_FALSE(bool(f.OnResolveTemplateStyle()));
  EXPECT_FALSE(bool(f.OnNewDefaultParagraph()));
}

TEST(TextData, PositionMapping) {
  auto d = Doc({u"ab", u"cde"});  // "ab¶" 1-3, "cde¶" 4-7
  EXPECT_EQ(d->GetParagraphAtCharIndex(3), 0);
  EXPECT_EQ(d->GetParagraphAtCharIndex(4), 1);
  // Positions outside the text are clamped to the last or the first paragraph. An empty document
  // answers 0 although it has no paragraph 0, so callers need the count as well before they use
  // the result.
  EXPECT_EQ(d->GetParagraphAtCharIndex(100), 1);
  EXPECT_EQ(d->GetParagraphAtCharIndex(-5), 0);
  EXPECT_EQ(TaeTextData().GetParagraphAtCharIndex(3), 0);
  EXPECT_EQ(d->GetCharIndexForParagraph(1), 4);
  EXPECT_EQ(d->GetIndexInParagraph(6), 3);
  EXPECT_EQ(d->GetCharIndex(1, 2), 5);
  // Both an offset past the paragraph and a paragraph past the last one are clamped to 8, one
  // behind the final separator.
  EXPECT_EQ(d->GetCharIndex(1, 50), 8);
  EXPECT_EQ(d->GetCharIndex(2, 1), 8);
  EXPECT_EQ(d->GetCharAtIndex(5), u'd');
  EXPECT_EQ(d->GetCharAtIndex(3), u'\u2029');
  EXPECT_EQ(d->GetCharAtIndex(8), 0);
  EXPECT_EQ(TaeTextData().GetCharAtIndex(1), 0);
  // Position 8, directly behind the last separator, is still allowed as a place for the caret or
  // an insertion; the answer turns true from 9 on.
  EXPECT_FALSE(d->IsCharIndexPastParagraphDelimiterStart(8));
  EXPECT_TRUE(d->IsCharIndexPastParagraphDelimiterStart(9));
  // Partial means that the range takes the separator but not the start of the paragraph: 5 to 7 is
  // "de¶" without "c". The range 4 to 7 is the whole paragraph, and 5 to 6 holds no separator.
  EXPECT_TRUE(d->IsPartialParagraph(5, 7));
  EXPECT_FALSE(d->IsPartialParagraph(4, 7));
  EXPECT_FALSE(d->IsPartialParagraph(5, 6));
  EXPECT_TRUE(d->IsParaSeparatorInSelection(2, 3));
  EXPECT_FALSE(d->IsParaSeparatorInSelection(4, 6));
  EXPECT_TRUE(d->IsParaSeparatorInSelection(2, 5));
  EXPECT_FALSE(d->IsParaSeparatorInSelection(5, 2));
  EXPECT_THROW(d->Paragraphs(2), EListError);

  int32_t para = -1, run = -1;
  // Both indices were preset to -1, a value that no found run has, so the comparison also shows
  // that the call wrote them.
  ASSERT_NE(d->GetRunAtPos2(6, para, run), nullptr);
  EXPECT_EQ(std::make_pair(para, run), std::make_pair(1, 0));

  // The result tells whether a space was inserted. Position 5 is "d" and gets one in front, which
  // makes "c de"; the "d" is then at 6 and already has its space.
  EXPECT_FALSE(d->ForceSpaced(4));  // first character of its paragraph
  EXPECT_FALSE(d->ForceSpaced(7));  // at the separator
  EXPECT_TRUE(d->ForceSpaced(5));
  EXPECT_EQ(d->Paragraphs(1)->Text(), u"c de" + P);
  EXPECT_FALSE(d->ForceSpaced(6));  // next to the new space
}

TEST(TextData, TextViewsAndLengths) {
  auto d = Doc({u"a", u"b"});
  EXPECT_EQ(d->Text(), u"a\u2029\r\nb\u2029\r\n");
  // The plain form puts CR LF and two blanks between the paragraphs and nothing after the last: 1
  // + 2 + 2 + 1 gives the length of 6. The other two lengths count "a¶b¶" and give 4.
  EXPECT_EQ(d->TextPlain(), u"a\r\n  b");
  EXPECT_EQ(d->TextPlainLength(), 6);
  EXPECT_EQ(d->TextLength(), 4);
  EXPECT_EQ(d->TextDataLength(), 4);
  d->Paragraphs(0)->InsertText(u"\uFFFC", 1, false, nullptr, false);
  EXPECT_EQ(d->Paragraphs(0)->TextNoObjs(), u"a" + P);
  TStringList lines;
  d->SaveToStringList(lines);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Get(0), u"a" + P);
  TStringList words;
  d->AddParsedWordListToStringList(words, 2);
  EXPECT_EQ(words.Count(), 2);

  TaeTextData t;
  t.SetText(u"one\r\ntwo");
  EXPECT_EQ(Paras(t), (std::vector<String>{u"one" + P, u"two" + P}));
  EXPECT_TRUE(t.ExternalFormattedTextSource());
  EXPECT_EQ(t.Version(), 0);
  t.SetText(u"");
  EXPECT_EQ(Paras(t), std::vector<String>{P});
  EXPECT_TRUE(t.IsEmptyText());
  // Clear leaves no paragraph at all, unlike SetText with an empty string, which leaves one
  // holding just a separator. IsEmptyText is true for both, so it does not prove that paragraph 0
  // exists.
  t.Clear();
  EXPECT_EQ(t.ParagraphCount(), 0);
  EXPECT_EQ(t.Version(), 2);
  EXPECT_TRUE(t.IsEmptyText());
  EXPECT_FALSE(t.EndsWithParaSeparator());
  EXPECT_TRUE(t.AddWYSIWYGParagraphIfNeeded());
  EXPECT_FALSE(t.AddWYSIWYGParagraphIfNeeded());
  t.Paragraphs(0)->SetWYSIWYGHidden(true);
  // The single paragraph is hidden now, so there is none to show and the call adds a second one.
  // The call before it returned false because a visible paragraph was there.
  EXPECT_TRUE(t.AddWYSIWYGParagraphIfNeeded());
  EXPECT_EQ(t.ParagraphCount(), 2);
}

TEST(TextData, SectionsAndSpansForDragAndDrop) {
  auto d = Doc({u"alpha", u"beta", u"gamma"});  // 1-6, 7-11, 12-17
  struct TCase {
    int32_t First, Last;
    bool Drag;
    std::vector<String> Copy;
    String Span;
  };
  // A range that ends inside a paragraph leaves the last copied one without a separator: 3 to 8
  // gives "pha¶" and then a bare "be". A reversed range gives nothing.
  const std::vector<TCase> cases = {
      {2, 4, false, {u"lph"}, u"lph"},
      {3, 8, false, {u"pha" + P, u"be"}, u"pha\u2029be"},
      {1, 11, false, {u"alpha" + P, u"beta" + P}, u"alpha\u2029beta\u2029"},
      {8, 11, false, {u"eta" + P}, u"eta\u2029"},
      {8, 11, true, {u"eta "}, u"eta "},  // a partial paragraph dragged: a space, no separator
      {7, 11, true, {u"beta" + P}, u"beta\u2029"},
      {9, 8, false, {}, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.First << ".." << c.Last << (c.Drag ? " drag" : ""));
    auto section = d->NewTextDataFromSection(c.First, c.Last, c.Drag);
    EXPECT_EQ(Paras(*section), c.Copy);
    // The copied section and the text span are separate calls that have to agree on the range and
    // on the drag rule.
    EXPECT_EQ(d->TextSpan(c.First, c.Last, c.Drag), c.Span);
  }
  EXPECT_EQ(d->TextSpanPlain(3, 8, false), u"pha\r\nbe");

  // A section is appended to the target's own paragraphs.
  auto target = Doc({u"keep"});
  // "gamma" starts at 12, so 13 to 14 is "am". It becomes a paragraph of its own behind "keep¶"
  // and, being cut from the middle, has no separator.
  d->CopySection(13, 14, *target, false);
  EXPECT_EQ(Paras(*target), (std::vector<String>{u"keep" + P, u"am"}));
}

TEST(TextData, InsertTextData) {
  auto src = Doc({u"one", u"two"});
  // Without its last separator the source runs on into the target: "two" joins the text behind the
  // insertion point instead of forming a closed paragraph.
  src->Paragraphs(1)->RemoveParaSeparator();  // "one¶two"
  struct TCase {
    const char* Name;
    std::vector<String> Target;
    int32_t Index;
    std::vector<String> After;
  };
  // Inserting at 3 splits "abcd": "one" joins "ab" and "two" joins "cd". At the end of "ab" only
  // the separator lies behind the insertion point, and "two" takes it over. An empty target is
  // replaced outright, so its separator goes and the document ends with the bare "two".
  const std::vector<TCase> cases = {
      {"split in the middle", {u"abcd"}, 3, {u"abone" + P, u"twocd" + P}},
      {"at the end of a paragraph", {u"ab", u"cd"}, 3, {u"abone" + P, u"two" + P, u"cd" + P}},
      {"at the start", {u"ab"}, 1, {u"one" + P, u"twoab" + P}},
      {"an empty target is replaced", {u""}, 1, {u"one" + P, u"two"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Doc(c.Target);
    d->InsertTextData(*src, c.Index, false, nullptr);
    EXPECT_EQ(Paras(*d), c.After);
  }

  // Rescaling: the inserted runs take the scale of the insertion point; with modified
  // attributes they take its defaults too.
  auto d = Doc({u"abcd"});
  TaeTextAttributes& at = *d->Paragraphs(0)->GetFirstRunAttribute();
  at.SetScaleFactor(2);
  at.SetDefaultFont(u"Liberation Sans");
  auto scaled = Doc({u"xy"});
  scaled->Paragraphs(0)->SetScaleFactor(3);
  // The source gets its own scale and a spelling mark so that both can be seen to disappear: the
  // inserted run takes the target's scale of 2 instead of 3, and its mark reads -1, which stands
  // for none.
  scaled->Paragraphs(0)->GetFirstRunAttribute()->SetMisspelled(0);
  d->InsertTextData(*scaled, 3, true, nullptr);
  ASSERT_EQ(Paras(*d), (std::vector<String>{u"abxy" + P, u"cd" + P}));
  TaeTextAttributes* inserted = d->GetAttributesAtPos(3);
  EXPECT_EQ(inserted->ScaleFactor(), 2);
  EXPECT_EQ(inserted->Font(), u"Liberation Sans");
  EXPECT_EQ(inserted->Misspelled(), -1);
  EXPECT_EQ(d->Paragraphs(0)->ParagraphAttributes().ScaleFactor(), 1);  // paragraph P kept its own

  // Given attributes at the insertion point are merged as a paste.
  auto e = Doc({u"ab"});
  auto red = Colored(0xFF);
  red->SetScaleFactor(1.5f);
  // The source is a temporary that is destroyed at the end of this statement. What the checks
  // below read must therefore have been copied into the target.
  e->InsertTextData(*Doc({u"z"}), 2, true, red.get());
  EXPECT_EQ(Paras(*e), (std::vector<String>{u"az" + P, u"b" + P}));
  EXPECT_EQ(e->GetAttributesAtPos(2)->Color(), 0xFFu);
  EXPECT_EQ(e->GetAttributesAtPos(2)->ScaleFactor(), 1.5f);
}

TEST(TextData, AssignCloneAndHash) {
  auto d = Doc({u"ab", u"cd"});
  d->Paragraphs(0)->GetFirstRunAttribute()->SetMisspelled(1);
  d->Paragraphs(1)->RemoveParaSeparator();
  d->SpellIgnoreAllWords().Add(u"Zion");
  d->SetVersion(1);
  auto hash = [](const TaeTextData& X) {
    uint32_t h = FNVHashInit();
    X.UpdateFNVHash(h);
    return h;
  };
  std::unique_ptr<TaeTextData> c = d->Clone();  // keeps the spelling marks
  EXPECT_EQ(Paras(*c), Paras(*d));
  EXPECT_EQ(c->Version(), 1);
  EXPECT_EQ(c->SpellIgnoreAllWords().Count(), 1);
  EXPECT_EQ(hash(*c), hash(*d));
  TaeTextData e;
  // With false the copy leaves out the spelling marks. They count in the hash, so the two
  // documents differ until the marks of the original are cleared as well.
  e.Assign(*d, false);
  EXPECT_EQ(e.Paragraphs(0)->GetFirstRunAttribute()->Misspelled(), -1);
  EXPECT_NE(hash(e), hash(*d));
  EXPECT_TRUE(d->ClearMisspellings());
  // The result tells whether a mark was removed, so a second call in a row must return false.
  EXPECT_FALSE(d->ClearMisspellings());
  EXPECT_EQ(hash(e), hash(*d));

  // The document hash follows its paragraphs and their order.
  const uint32_t before = hash(*d);
  // The change is made through the paragraph and not the document, whose hash has to follow all
  // the same.
  d->Paragraphs(1)->AppendText(u"x", nullptr, false);
  EXPECT_NE(hash(*d), before);
  EXPECT_EQ(hash(*Doc({u"ab", u"cd"})), hash(*Doc({u"ab", u"cd"})));
  EXPECT_NE(hash(*Doc({u"ab", u"cd"})), hash(*Doc({u"cd", u"ab"})));
}

TEST(TextData, RunDetailsAndModificationArrays) {
  auto d = Doc({u"abcdef", u"gh"});
  auto red = Colored(0xFF);
  d->Paragraphs(0)->InsertText(u"XY", 3, true, red.get(), false);  // ab XY cdef ¶ gh¶
  TaeTextDataRunDetailArray all;
  d->GetAllRunDetails(all);
  // The runs are "ab" at 1, "XY" at 3, "cdef¶" at 5 and "gh¶" at 10. Offsets count from the start
  // of the document, not of the paragraph.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].OffsetInTextData, 3);
  EXPECT_EQ(all[1].RunText(), u"XY");
  EXPECT_EQ(all[3].ParagraphIndex, 1);
  EXPECT_EQ(all[3].OffsetInTextData, 10);

  // Positions 2 to 11 (b XY cdef ¶ g): split at both ends, one entry per run.
  const TaeTextAttributesArray attrs = d->AttributeModificationRunArray(2, 10);
  EXPECT_EQ(attrs.size(), 4u);
  // The pointers lead to the attributes of the document's own runs, so this changes the text in
  // place. "a" and "h¶" were split off beforehand and must stay without underline, which the marks
  // below show position by position.
  for (TaeTextAttributes* a : attrs) a->SetUnderlineOn();
  String marks;
  for (int32_t pos = 1; pos <= d->TextLength(); ++pos) marks += d->GetAttributesAtPos(pos)->IsUnderline() ? u'U' : u'.';
  EXPECT_EQ(marks, u".UUUUUUUUUU.");
}

// ---------------------------------------------------------------------------
// Seeded random edits against a model of the text
// ---------------------------------------------------------------------------

TEST(TextData, SeededRandomEditsKeepTheDocumentWellFormed) {
  std::mt19937 rng(42);
  // Gives 0 to N - 1, and 0 for an N below 1. The remainder is used in place of a standard
  // distribution, whose results may differ between libraries for the same seed.
  auto pick = [&rng](int32_t N) { return N <= 0 ? 0 : int32_t(rng() % uint32_t(N)); };
  const std::vector<String> pieces = {
      u"a",  u"bc",      u"\r\n", u"\r",     u"\n",           u"\u2029",         u"\u2028",
      u"\t", u"d\re\nf", u" ",    u"\uFFFC", u"gh\r\n\r\nij", String(u"k\0l", 3)};
  std::vector<std::unique_ptr<TaeTextAttributes>> styles;
  for (TColor c : {0x10u, 0x20u, 0x30u}) styles.push_back(Colored(c));

  auto d = Doc({u"start"});
  String model = All(*d);
  // The model's form of inserted text: up to a NUL, breaks as separators, tabs as spaces.
  auto modelText = [](const String& T) {
    String r;
    for (size_t i = 0; i < T.size() && T[i] != u'\0'; ++i) {
      const char16_t c = T[i];
      // "gh\r\n\r\nij" thus turns into "gh¶¶ij", while a lone CR or LF gives one separator as
      // well. U+2028 falls through unchanged.
      if (c == u'\r' && i + 1 < T.size() && T[i + 1] == u'\n') continue;  // CR LF: the LF counts
      r.push_back(c == u'\r' || c == u'\n' ? u'\u2029' : (c == u'\t' ? u' ' : c));
    }
    return r;
  };

  for (int step = 0; step < 3000; ++step) {
    const int32_t len = d->TextLength();
    const std::string where = "step " + std::to_string(step);
    switch (pick(8)) {
      case 0:
      case 1:
      case 2: {  // typing and pasting text with breaks
        String text = pieces[size_t(pick(int32_t(pieces.size())))];
        // Joining two pieces can form a CR LF across the seam, or put a piece behind a NUL, where
        // neither the document nor the model may show it.
        if (pick(3) == 0) text += pieces[size_t(pick(int32_t(pieces.size())))];
        // This goes up to len + 1, one position behind the last separator.
        const int32_t at = 1 + pick(len + 1);
        const TaeTextAttributes* style = pick(2) ? styles[size_t(pick(3))].get() : nullptr;
        d->InsertText(text, at, pick(2) == 0, style);
        // An insertion at len + 1 still has to land before the last separator. With "ab¶" both 3
        // and 4 give index 2, directly behind "b".
        model.insert(size_t(std::min(at, len) - 1), modelText(text));
        break;
      }
      case 3: {  // deletions, sometimes past the end
        const int32_t at = 1 + pick(len + 1), count = 1 + pick(8);
        d->DeleteText(at, count, false);
        const size_t from = size_t(at - 1);
        if (from < model.size()) model.erase(from, std::min(size_t(count), model.size() - from));
        // The document keeps a separator at its end when a deletion takes the last one, so the
        // model gets it back too.
        if (model.empty() || model.back() != u'\u2029') model.push_back(u'\u2029');
        break;
      }
      case 4: {  // joins
        const int32_t i = pick(d->ParagraphCount());
        if (i + 1 < d->ParagraphCount()) {
          // The separator stands one position before the next paragraph. It has to be looked up
          // before the join, after which that paragraph has no start of its own. For the last
          // paragraph there is nothing to join and the model stays as it is.
          const int32_t sep = d->GetCharIndexForParagraph(i + 1) - 1;
          model.erase(size_t(sep - 1), 1);
        }
        d->ConcatenateFollowingParagraph(i, pick(2) == 0);
        break;
      }
      case 5: {  // breaks
        const int32_t at = 1 + pick(len + 1);
        d->SplitParagraphAtCharIndex(at, pick(2) == 0);
        model.insert(size_t(at - 1), 1, u'\u2029');
        break;
      }
      case 6: {  // attribute changes over a range, then merging
        const int32_t at = 1 + pick(len), count = 1 + pick(10);
        // With just two colours, neighbouring ranges often end up equal, which gives the merging
        // of runs below something to do.
        const TColor color = TColor(0x100 + pick(2));
        std::vector<TColor> before;
        // The colours are recorded per position and not per run, because splitting and merging
        // move the run borders. No position outside the range may change its colour.
        for (int32_t pos = 1; pos <= len; ++pos) before.push_back(d->GetAttributesAtPos(pos)->Color());
        for (TaeTextAttributes* a : d->AttributeModificationRunArray(at, count)) a->SetColor(color);
        d->CombineIdenticalAttribRuns();
        for (int32_t pos = 1; pos <= len; ++pos) {
          const bool inside = pos >= at && pos < at + count;
          ASSERT_EQ(d->GetAttributesAtPos(pos)->Color(), inside ? color : before[size_t(pos - 1)])
              << where << ", position " << pos;
        }
        break;
      }
      default: {  // copy a section and paste it elsewhere
        const int32_t first = 1 + pick(len), last = first + pick(12);
        auto section = d->NewTextDataFromSection(first, std::min(last, len), pick(2) == 0);
        // An empty target would be replaced by the section. If the section ends without a
        // separator, so would the document, and the structural check would fail on behaviour that
        // is intended.
        if (section->ParagraphCount() > 0 && !d->IsEmptyText()) {
          d->InsertTextData(*section, 1 + pick(len + 1), pick(2) == 0, nullptr);
          model = All(*d);  // the pasted form is checked by the structure below
        }
        break;
      }
    }
    // The structure is checked before the text, since after a paste the model was taken from the
    // document itself and the comparison below cannot fail.
    ExpectWellFormed(*d, where);
    if (HasFatalFailure()) return;
    ASSERT_EQ(All(*d), model) << where;
  }
}

// ---------------------------------------------------------------------------
// Position questions against a walk from the first paragraph
// ---------------------------------------------------------------------------

// Every position question of D (from before the text to past it, in order and then in a
// scattered order) answered as a walk over the paragraphs from the first would answer it.
void ExpectPositionsMatchAWalk(const TaeTextData& D, uint32_t Seed, const std::string& Where) {
  const int32_t n = D.ParagraphCount();
  // The starts are added up from the paragraph texts alone, so the expected answers do not depend
  // on any position the document reports.
  std::vector<int32_t> starts;
  int32_t start = 1;
  for (int32_t i = 0; i < n; ++i) {
    starts.push_back(start);
    start += int32_t(D.Paragraphs(i)->Text().size());
  }
  ASSERT_EQ(D.TextLength(), start - 1) << Where;
  // Indices at or below 0 give position 1, and those from n on give the position one past the
  // text.
  for (int32_t i = -1; i <= n + 1; ++i)
    ASSERT_EQ(D.GetCharIndexForParagraph(i), i <= 0 ? 1 : (i < n ? starts[size_t(i)] : start)) << Where << ", " << i;
  std::vector<int32_t> positions;
  for (int32_t pos = -2; pos <= start + 2; ++pos) positions.push_back(pos);
  std::vector<int32_t> scattered = positions;
  // The seed makes the shuffled order repeatable. Asking in jumps, back and forth, also catches an
  // answer that would be right just because the previous question lay next to it.
  std::shuffle(scattered.begin(), scattered.end(), std::mt19937(Seed));
  positions.insert(positions.end(), scattered.begin(), scattered.end());
  for (int32_t pos : positions) {
    int32_t para = 0;  // the first paragraph but the last that reaches past pos
    while (para + 1 < n && starts[size_t(para)] + D.Paragraphs(para)->TextLength() <= pos) ++para;
    // This can be below 1 or beyond the paragraph, since positions outside the text are measured
    // from the first or the last paragraph. For "ab¶cde¶" position 4 gives paragraph 1 and index
    // 1, and position 9 gives index 6.
    const int32_t inPara = n == 0 ? pos : pos - starts[size_t(para)] + 1;
    ASSERT_EQ(D.GetParagraphAtCharIndex(pos), para) << Where << ", position " << pos;
    ASSERT_EQ(D.GetIndexInParagraph(pos), inPara) << Where << ", position " << pos;
    const String text = n == 0 ? String() : D.Paragraphs(para)->Text();
    // An index outside the paragraph stands for no character, which is reported as 0.
    const char16_t c = inPara >= 1 && inPara <= int32_t(text.size()) ? text[size_t(inPara - 1)] : 0;
    ASSERT_EQ(D.GetCharAtIndex(pos), c) << Where << ", position " << pos;
  }
}

// Every way of changing a document's paragraphs or their text, through the document and
// through the paragraphs it hands out, each followed by the position questions: a change
// that did not reach the paragraph-start table shows as a wrong answer.
TEST(TextData, PositionQuestionsFollowEveryKindOfChange) {
  std::mt19937 rng(7);
  auto pick = [&rng](int32_t N) { return N <= 0 ? 0 : int32_t(rng() % uint32_t(N)); };
  const std::vector<String> pieces = {u"a", u"bcd", u"\r\n", u"e\rf", u"\u2028", u"\t", u"  ", u"\uFFFC", u"gh\nij"};
  auto piece = [&] { return pieces[size_t(pick(int32_t(pieces.size())))]; };
  // The empty paragraph in the middle brings paragraphs with nothing but a separator into the
  // copies and pastes.
  auto other = Doc({u"one", u"", u"three four"});
  auto d = Doc({u"Amazing grace", u"how sweet", u"the sound"});
  auto merge = [&pick](TaeTextData*, const String&, const String&, TkvTokenEditMode, String& Name, String& Value) {
    // Names of 1 to 4 characters and values of 0 to 5 make the merged tokens grow and shrink, so
    // the paragraphs behind them move both ways.
    Name = String(size_t(1 + pick(4)), u'n');
    Value = String(size_t(pick(6)), u'v');
    return true;
  };

  for (int step = 0; step < 2500; ++step) {
    const int32_t len = d->TextLength(), count = d->ParagraphCount();
    const int32_t para = pick(count), at = 1 + pick(len + 1);
    TaeRawParagraph* p = count > 0 ? d->Paragraphs(para) : nullptr;
    // The upper end is one past the paragraph's separator, so the edits below also get an index
    // that lies outside the text.
    const int32_t inPara = p ? 1 + pick(p->TextLength() + 1) : 1;
    // The number goes into the failure message and names the change that led to a wrong answer. 29
    // is the one that reaches the default branch.
    const int kind = pick(30);
    const std::string where = "step " + std::to_string(step) + ", kind " + std::to_string(kind);
    switch (kind) {
      // The document's own changes.
      case 0: d->InsertText(piece(), at, pick(2) == 0, nullptr); break;
      case 1: d->AppendText(piece(), nullptr); break;
      case 2: d->AppendTextNoLineParse(u"xy", nullptr); break;
      case 3: d->DeleteText(at, 1 + pick(12), pick(2) == 0); break;
      case 4: d->SplitParagraphAtCharIndex(at, pick(2) == 0); break;
      case 5: d->ConcatenateFollowingParagraph(para, pick(2) == 0); break;
      case 6: d->ForceSpaced(at); break;
      case 7: d->NewParagraph(pick(count + 1), TaeNewParagraphUseAttribute(pick(3))); break;
      case 8:
        // The document takes over ownership of the new paragraph, which is a copy, so that the
        // source document stays the same for later steps.
        d->InsertParagraph(pick(count + 1), std::make_unique<TaeRawParagraph>(other->Paragraphs(2), false));
        break;
      case 9:
        if (count > 1) d->DeleteParagraph(para);
        break;
      case 10: d->AppendCopyOfParagraph(*other->Paragraphs(0)); break;
      case 11:
        if (pick(4) == 0) d->AppendParagraphCopies(*other);
        break;
      case 12: d->InsertTextData(*other, at, pick(2) == 0, nullptr); break;
      case 13: {  // a section of the document pasted back into it
        // The end may lie beyond the text, in which case the section has to stop at the last
        // character.
        auto section = d->NewTextDataFromSection(at, at + pick(15), pick(2) == 0);
        if (section->ParagraphCount() > 0) d->InsertTextData(*section, 1 + pick(len + 1), false, nullptr);
        break;
      }
      case 14: {
        int32_t inserted = 0;
        d->InsertImmutable(itTagText, u"Title", u"{T}", at, inserted, pick(2) == 0, nullptr);
        break;
      }
      case 15: d->AppendImmutable(itTagText, u"Author", u"{A}", nullptr); break;
      case 16: d->MergeTokens(u"res", TkvTokenEditMode(pick(3)), merge); break;
      case 17: d->ValidateImmutableTagSpans(); break;
      case 18: {  // reloads, keeping the document object
        switch (pick(5)) {
          case 0: d->SetText(u"new\r\ntext here\r\n"); break;
          case 1: d->SetRTF(other->RTF()); break;
          case 2: d->Assign(*other, pick(2) == 0); break;
          case 3:
            d->Clear();
            d->AddWYSIWYGParagraphIfNeeded();
            break;
          default:
            if (pick(3) == 0) d->MergeAllParagraphsToSingleLine();
            break;
        }
        break;
      }
      case 19:
        d->SetSpanImmutable(at, 1 + pick(5), itNone, String());
        break;  // runs only
      // Changes made through a paragraph the document handed out.
      case 20: p->InsertText(piece(), inPara, pick(2) == 0, nullptr, pick(2) == 0); break;
      case 21: p->AppendText(piece(), nullptr, pick(2) == 0); break;
      case 22: p->DeleteText(inPara, 1 + pick(6)); break;
      case 23: p->RemoveText(u"a"); break;
      case 24: d->Paragraphs(count - 1)->RemoveParaSeparator(); break;  // only the last may lack it
      case 25: p->RemoveParaLineSeparators(); break;
      case 26: p->FixParaSeparator(); break;
      case 27: p->AppendTextFromParagraph(*d->Paragraphs(pick(count))); break;
      case 28: d->InsertParagraph(para + 1, p->SplitParagraph(inPara)); break;
      default: p->ValidateImmutableTagSpans(); break;
    }
    // The next step draws a paragraph and, for kinds 20 and up, uses p without a null check, so at
    // least one has to exist by then.
    if (d->ParagraphCount() == 0) d->NewParagraph(0, paNew);
    // Keep the document small enough for a walk after every step.
    if (d->TextLength() > 400) d->DeleteText(1 + pick(200), 150, false);
    ExpectPositionsMatchAWalk(*d, uint32_t(step), where);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Tokens, template styles and sizes
// ---------------------------------------------------------------------------

// The span marks of the text: a letter per tag span (in order of appearance), '.' outside.
String SpanMap(const TaeTextData& D) {
  String r;
  std::vector<String> guids;
  for (int32_t pos = 1; pos <= D.TextLength(); ++pos) {
    PaeTextRunAttributes run = D.GetRunAtPos(pos);
    if (run->ImmutableType != itTagText) {
      r += u'.';
      continue;
    }
    // Letters follow the span GUID and not the run, so a span of several runs keeps one letter and
    // two adjacent spans get two. They are given in text order, whatever the order of insertion.
    auto it = std::find(guids.begin(), guids.end(), run->ImmutableGUID);
    if (it == guids.end()) it = guids.insert(guids.end(), run->ImmutableGUID);
    r += char16_t(u'A' + (it - guids.begin()));
  }
  return r;
}

// The U+FFFC marker that encloses the caption of a span and counts as a character in positions and
// lengths.
const String M = u"\uFFFC";

TEST(Tokens, InsertAndAppendImmutable) {
  auto d = Doc({u"ab", u"cd"});
  int32_t length = 0;
  d->InsertImmutable(itTagText, u"name", u"{T1}", 2, length, true, nullptr);
  // The reported length includes the two markers: 1 + 4 + 1.
  EXPECT_EQ(length, 6);
  EXPECT_EQ(d->Paragraphs(0)->Text(), u"a" + M + u"name" + M + u"b" + P);
  d->InsertImmutable(itTagText, M + u"x" + M, u"{T2}", 8, length, false, nullptr);  // markers already there
  EXPECT_EQ(length, 3);
  d->InsertImmutable(itTagText, u"", u"{T3}", 1, length, false, nullptr);  // an empty caption: one marker
  EXPECT_EQ(length, 1);
  EXPECT_EQ(d->Paragraphs(0)->Text(), M + u"a" + M + u"name" + M + M + u"x" + M + u"b" + P);
  EXPECT_EQ(SpanMap(*d),
            u"A.BBBBBBCCC.."
            u"...");
  // The empty-caption span at the front shifted the rest by one, so the opening marker of "x" is
  // now at 9, directly behind the closing marker of "name" at 8.
  EXPECT_EQ(d->GetRunAtPos(9)->TagGUID, u"{T2}");

  // Past the end: exactly the caption, before the last separator, becomes the span.
  auto e = Doc({u"ab", u"cd"});
  e->InsertImmutable(itTagText, u"t", u"{T}", 99, length, true, nullptr);
  EXPECT_EQ(e->Paragraphs(1)->Text(), u"cd" + M + u"t" + M + P);
  EXPECT_EQ(SpanMap(*e),
            u"..."
            u"..AAA.");
  auto f = Doc({u"ab"});
  f->AppendImmutable(itTagText, u"t", u"{T}", nullptr);
  EXPECT_EQ(SpanMap(*f), u"..AAA.");
  TaeTextData empty;
  empty.AppendImmutable(itTagText, u"t", u"{T}", nullptr);
  EXPECT_EQ(SpanMap(empty), u"AAA.");
  EXPECT_EQ(empty.Paragraphs(0)->GetRunAtPos(2)->TagGUID, u"{T}");
}

TEST(Tokens, PopulateTokenGUIDsReportsEachSpanOnce) {
  auto d = Doc({u"x"});
  d->AppendImmutable(itTagText, u"ab", u"{T1}", nullptr);
  d->Paragraphs(0)->GetRunAttributes(1);
  // Split the first span into two runs of different attributes: still one report.
  for (TaeTextAttributes* a : d->AttributeModificationRunArray(3, 1)) a->SetBoldOff();
  d->AppendText(u" ", nullptr);
  d->AppendImmutable(itTagText, u"c", u"", nullptr);  // no TagGUID: skipped
  d->AppendImmutable(itTagText, u"d", u"{T2}", nullptr);
  std::vector<String> seen;
  const bool r =
      d->PopulateTokenGUIDs(u"res", [&](TaeTextData*, const String& Res, const String& UID, const String& T) {
        EXPECT_EQ(Res, u"res");
        seen.push_back(UID + u"=" + T);
        // The callback returns false for the first token and true for the last; one true answer is
        // enough for the overall result here.
        return UID == u"{T2}";
      });
  EXPECT_TRUE(r);
  // The text handed over includes the markers, and a span spread over several runs arrives as one
  // piece.
  EXPECT_EQ(seen, (std::vector<String>{u"{T1}=" + M + u"ab" + M, u"{T2}=" + M + u"d" + M}));
}

TEST(Tokens, MergeTokensInItsThreeModes) {
  auto build = [] {
    auto d = std::make_unique<TaeTextData>();
    d->AppendImmutable(itTagText, u"Name", u"{N}", nullptr);  // a token at the very start
    // Over several runs: the middle of the caption in other attributes.
    for (TaeTextAttributes* a : d->AttributeModificationRunArray(3, 2)) a->SetItalicOn();
    d->AppendText(u" and ", nullptr);
    d->AppendImmutable(itTagText, u"Gone", u"", nullptr);
    d->AppendText(u" and ", nullptr);
    d->AppendImmutable(itTagText, u"Blank", u"{B}", nullptr);
    return d;
  };
  auto values = [](TaeTextData*, const String&, const String& UID, TkvTokenEditMode, String& Name, String& Value) {
    // Refusing a value must not remove the token: its span has to remain so that it can be filled
    // in by a later merge.
    if (UID == u"{B}") return false;  // no data: name and value empty
    Name = u"Song";
    Value = u"Amazing Grace";
    return true;
  };
  struct TCase {
    TkvTokenEditMode Mode;
    String Text, Spans;
  };
  // In edit mode the first span is marker, "Song" and marker, six characters; in display mode it
  // is the 13 of "Amazing Grace". The 16 dots after it are " and ", the former "Gone" with its two
  // markers, and " and ". Hybrid mode turns a resolved token into plain text and leaves just the
  // one without data as a span.
  const std::vector<TCase> cases = {
      // The span without TagGUID becomes plain text, markers and all; the token without
      // data shows its empty name (one marker) or its empty value (one space).
      {temEdit, M + u"Song" + M + u" and " + M + u"Gone" + M + u" and " + M, u"AAAAAA................B."},
      {temDisplay, u"Amazing Grace and " + M + u"Gone" + M + u" and  ", u"AAAAAAAAAAAAA................B."},
      {temHybrid, u"Amazing Grace and " + M + u"Gone" + M + u" and " + M, u".............................A."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    auto d = build();
    EXPECT_TRUE(d->MergeTokens(u"res", c.Mode, values));
    EXPECT_EQ(d->Paragraphs(0)->Text(), c.Text + P);
    EXPECT_EQ(SpanMap(*d), c.Spans);
    EXPECT_EQ(d->GetRunAtPos(1)->TagGUID, c.Mode == temHybrid ? u"" : u"{N}");
  }
  // Nothing to change: the result says so.
  auto d = build();
  // The first merge replaces "Name" by "Song". The second finds the names already in place and
  // must report no change.
  d->MergeTokens(u"res", temEdit, values);
  EXPECT_FALSE(d->MergeTokens(u"res", temEdit, values));
}

TEST(Tokens, ValidateRestoresTheMarkersOfAdjacentSpans) {
  // Runs as the reader leaves them: spans without markers, two of them adjacent.
  auto d = Doc({u"aXYb", u"Z", u"W"});
  d->SetSpanImmutable(2, 1, itTagText, u"{1}");
  d->SetSpanImmutable(3, 1, itTagText, u"{2}");
  d->SetSpanImmutable(6, 1, itTagText, u"{3}");  // a paragraph's first run
  d->SetSpanImmutable(8, 1, itTagText, u"{4}");  // the last run of a last paragraph without separator
  d->Paragraphs(2)->RemoveParaSeparator();
  // Between "X" and "Y" two markers are needed, one to close the first span and one to open the
  // second. "W" ends the document without a separator and still gets its closing marker.
  d->ValidateImmutableTagSpans();
  EXPECT_EQ(Paras(*d),
            (std::vector<String>{u"a" + M + u"X" + M + M + u"Y" + M + u"b" + P, M + u"Z" + M + P, M + u"W" + M}));
  EXPECT_EQ(SpanMap(*d),
            u".AAABBB.."
            u"CCC."
            u"DDD");
}

TEST(TemplateStylesAndSizes, StyleListDefaultsAndRanges) {
  auto d = Doc({u"ab", u"cd"});
  d->Paragraphs(0)->ParagraphAttributes().SetTemplateStyle(3);
  d->Paragraphs(0)->GetRunAttributes(0)->SetTemplateStyle(5);
  d->Paragraphs(1)->GetRunAttributes(0)->SetTemplateStyle(3);
  auto list = d->GetAttributesDefaultTemplateList();
  ASSERT_EQ(list->Count(), 3);
  // The styles come in order of first appearance, a paragraph's own before those of its runs: 3
  // and 5 from the first paragraph, then 0 from the second, whose run adds nothing new with its 3.
  EXPECT_EQ(std::vector<uint32_t>(list->Items(), list->Items() + 3), (std::vector<uint32_t>{3, 5, 0}));

  TaeTextAttributes src;
  src.SetFont(u"DejaVu Serif");
  d->SetDefaultTextAttributes(src, 5, nullptr);
  EXPECT_EQ(d->Paragraphs(0)->GetRunAttributes(0)->Font(), u"DejaVu Serif");
  // This run has style 3 and not 5, so it keeps the default font until the resolver below maps 3
  // to 5.
  EXPECT_EQ(d->Paragraphs(1)->GetRunAttributes(0)->Font(), u"Tahoma");
  d->SetOnResolveTemplateStyle([](TaeTextData*, int32_t, int32_t, int32_t T, void*) { return T == 3 ? 5 : T; });
  d->SetDefaultTextAttributes(src, 5, nullptr);  // style 3 resolves to 5 now
  EXPECT_EQ(d->Paragraphs(1)->GetRunAttributes(0)->Font(), u"DejaVu Serif");
  TaeParagraphAttributes pa;
  pa.SetAlignment(aepaRight);
  d->SetDefaultParaAttributes(pa, -1, nullptr);
  // Paragraph 1 has style 0, so passing -1 is not limited to paragraphs of one style number.
  EXPECT_EQ(d->Paragraphs(1)->ParagraphAttributes().DefaultAlignment(), aepaRight);

  // Sizes: hidden paragraphs do not count for the size ranges; scale ranges see all.
  auto s = Doc({u"a", u"b", u"c"});
  s->Paragraphs(0)->GetRunAttributes(0)->SetSize(30);
  s->Paragraphs(1)->SetWYSIWYGHidden(true);
  s->Paragraphs(1)->GetRunAttributes(0)->SetSize(50);
  s->Paragraphs(1)->GetRunAttributes(0)->SetScaleFactor(2);
  int32_t mn = -1, mx = -1;
  s->GetFontSizeIntMinMax(mn, mx);
  // The visible paragraphs have 30 and the default size 20. The 50 of the hidden one is left out
  // here but does count for GetMaxRealFontSize below.
  EXPECT_EQ(std::make_pair(mn, mx), std::make_pair(20, 30));
  double smn = 0, smx = 0;
  s->GetScaleMinMax(smn, smx);
  EXPECT_EQ(std::make_pair(smn, smx), std::make_pair(1.0, 2.0));
  // 0 stands for runs that do not share one scale, here 1 and 2.
  EXPECT_EQ(s->GetConsistentScaleFactor(), 0);
  EXPECT_EQ(s->GetMaxRealFontSize(), 50);
  s->Paragraphs(0)->SetWYSIWYGHidden(true);
  s->Paragraphs(2)->SetWYSIWYGHidden(true);
  s->GetFontSizeIntMinMax(mn, mx);
  // With every paragraph hidden there is no size to report, and both ends of the range are set to
  // 0.
  EXPECT_EQ(std::make_pair(mn, mx), std::make_pair(0, 0));
  s->Paragraphs(1)->SetScaleFactor(1);
  EXPECT_EQ(s->GetConsistentScaleFactor(), 1);

  TaeTextData none;
  EXPECT_TRUE(none.CanReAutoSize(0));
  EXPECT_THROW(none.GetConsistentScaleFactor(), EListError);
  float f = 9, b = 9;
  int32_t st = 9;
  EXPECT_FALSE(none.AutoSizeFactorExists(f, b, st));
  // Without paragraphs the call leaves its output arguments as they were, so the preset 9 is still
  // there.
  EXPECT_EQ(f, 9);

  // An auto-sized document whose runs all share a base size other than the default.
  auto a = Doc({u"a", u"b"});
  for (int32_t i = 0; i < 2; ++i) a->Paragraphs(i)->SetFontSize(40);
  a->SetAutoSizeFactor(0.75f, 36, 0);
  EXPECT_TRUE(a->CanReAutoSize(0));
  EXPECT_FALSE(a->AutoSizeFactorExists(f, b, st));  // no run has the recorded base line 36
  // The recorded factor and base line are handed out even when the result is false, so the values
  // alone do not show that they apply to the text.
  EXPECT_EQ(std::make_tuple(f, b, st), std::make_tuple(0.75f, 36.0f, 0));
  a->SetAutoSizeFactor(0.75f, 40, 0);
  EXPECT_TRUE(a->AutoSizeFactorExists(f, b, st));
  // The size is worked out from the base line: 40 * 0.75 = 30. The factor 0.5 set next gives 20
  // from the same 40, and not 15 from the reduced size.
  EXPECT_EQ(a->Paragraphs(1)->GetRunAttributes(0)->Size(), 30);
  a->SetAutoSizeFactor(0.5f, 40, 0);  // at the default size now: cannot re-auto-size
  EXPECT_FALSE(a->CanReAutoSize(0));
  float base = 0, adjust = 0;
  EXPECT_TRUE(a->GetFontSizeBaseLine(0, base, adjust));
  EXPECT_EQ(base, 40);
  a->ClearAutoSizeFactor();
  // Clearing the factor brings back the base size of 40, although the runs had been set to smaller
  // sizes twice.
  EXPECT_EQ(a->Paragraphs(1)->GetRunAttributes(0)->Size(), 40);
  a->Paragraphs(1)->SetScaleFactor(3);
  a->FixScaleFactor();
  EXPECT_EQ(a->Paragraphs(1)->GetRunAttributes(0)->ScaleFactor(), 1);
}

}  // namespace
