/*
 * Checks string lists, memory and file streams, text readers and writers, a pointer list, text
 * encodings and the reading of components from text against fixed expected results. Many tests
 * hold a table of cases and build a fresh object for each row, so one row cannot disturb the next.
 * Failures are checked by message as well as by type: MessageOf runs a lambda and its result is
 * compared with the full error text. The file tests work in temporary directories on real files,
 * and one forks a child process. The last tests start eight threads on shared encodings and on
 * component texts, count wrong answers in an atomic and check the count after the join.
 */
#include "System.Classes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "System.TypInfo.h"
#include "TestExceptions.h"
#include "TestRoot.h"

namespace {

// Copies the list out through Count and the index operator, so a test can compare contents and
// order in one step and a failure shows the whole list.
std::vector<String> Items(const TStrings& L) {
  std::vector<String> R;
  for (int32_t I = 0; I < L.Count(); ++I) R.push_back(L[I]);
  return R;
}

// The file helpers take paths as UTF-8 std::string while the tested classes take UTF-16 String, so
// tests that touch files keep both forms and convert here.
String U(const std::string& S) { return UTF8ToUTF16(S); }

using lmrtest::MessageOf;

// ---------------------------------------------------------------------------
// String lists
// ---------------------------------------------------------------------------

TEST(StringList, NameValuePairs) {
  TStringList L;
  // Gives four items, 0 to 3. Item 2 has no separator and item 3 has a name with an empty value;
  // the checks below depend on that difference.
  L.SetText(u"Width=10\r\nTitle=Psalm=23\r\nplain\r\nEmpty=\r\n");
  EXPECT_EQ(L.Values(u"width"), u"10");        // names compare without case
  EXPECT_EQ(L.Values(u"Title"), u"Psalm=23");  // the first separator splits
  // Values answers an empty string for a line without a separator. To tell that from "Empty=", use
  // IndexOfName, which gives 3 for the one and -1 for the other.
  EXPECT_EQ(L.Values(u"plain"), u"");
  EXPECT_EQ(L.Names(1), u"Title");
  EXPECT_EQ(L.Names(2), u"");
  EXPECT_EQ(L.ValueFromIndex(1), u"Psalm=23");
  EXPECT_EQ(L.ValueFromIndex(2), u"");
  EXPECT_EQ(L.IndexOfName(u"EMPTY"), 3);
  EXPECT_EQ(L.IndexOfName(u"plain"), -1);

  L.SetValues(u"Width", u"20");  // replaces in place
  L.SetValues(u"Height", u"5");  // appends
  L.SetValues(u"Title", u"");    // an empty value deletes
  // Deleting Title moves "plain" from index 2 to 1, while Height, appended before the deletion,
  // stays last.
  EXPECT_EQ(Items(L), (std::vector<String>{u"Width=20", u"plain", u"Empty=", u"Height=5"}));
  // Takes the value alone: the name already stored at index 0 is kept, so "Width=20" becomes
  // "Width=30".
  L.SetValueFromIndex(0, u"30");
  EXPECT_EQ(L[0], u"Width=30");

  L.SetNameValueSeparator(u':');
  L.Add(u"Key:Value");
  EXPECT_EQ(L.Values(u"key"), u"Value");
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.ValueFromIndex(9); }), u"List index out of bounds (9)");
}

TEST(StringList, SortedWithDuplicates) {
  struct Case {
    TDuplicates Dup;
    bool CaseSensitive;
    std::vector<String> Expect;
  };
  // Adding b, A, a, B, c. The locale-aware compare puts lower case before upper case.
  const Case Cases[] = {
      {dupIgnore, false, {u"A", u"b", u"c"}},
      {dupAccept, false, {u"a", u"A", u"B", u"b", u"c"}},  // a new equal item goes first
      {dupIgnore, true, {u"a", u"A", u"b", u"B", u"c"}},
      {dupAccept, true, {u"a", u"A", u"b", u"B", u"c"}},
  };
  for (const auto& C : Cases) {
    // The list is sorted from the start, so each Add finds its own place. Trace for dupAccept
    // without case: b; A b; a A b; a A B b; a A B b c. With dupIgnore "a" and "B" are dropped,
    // leaving A b c. With case the four letters all differ, so both duplicate modes give the same
    // list.
    TStringList L(C.Dup, true, C.CaseSensitive);
    for (const char16_t* S : {u"b", u"A", u"a", u"B", u"c"}) L.Add(S);
    EXPECT_EQ(Items(L), C.Expect) << int(C.Dup) << C.CaseSensitive;
  }

  TStringList Ign(dupIgnore, true, false);
  Ign.Add(u"x");
  Ign.Add(u"M");
  // The list is M, x by now, and "m" equals "M" without case, hence index 0 and an unchanged count
  // of 2.
  EXPECT_EQ(Ign.Add(u"m"), 0);  // an ignored duplicate answers the existing index
  EXPECT_EQ(Ign.Count(), 2);

  TStringList Err(dupError, true, false);
  Err.Add(u"Alpha");
  EXPECT_EQ(MessageOf<EStringListError>([&] { Err.Add(u"ALPHA"); }), u"String list does not allow duplicates");
  EXPECT_EQ(Err.Count(), 1);
  // With case taken into account "Alpha" and "ALPHA" are no longer equal, so the same Add that
  // raised above now goes through.
  Err.SetCaseSensitive(true);
  EXPECT_NO_THROW(Err.Add(u"ALPHA"));
  EXPECT_EQ(Err.Count(), 2);
}

TEST(StringList, FindAndIndexOfOnSortedList) {
  TStringList L;
  L.SetSorted(true);
  L.SetDuplicates(dupAccept);
  // Ends up as alpha, Bravo, bravo, charlie, delta, echo. "Bravo" comes in after "bravo" but lands
  // before it, as a new equal item goes first.
  for (const char16_t* S : {u"delta", u"alpha", u"charlie", u"bravo", u"Bravo", u"echo"}) L.Add(S);
  int32_t I = -1;
  EXPECT_TRUE(L.Find(u"BRAVO", I));
  EXPECT_EQ(I, 1);  // the first of the equal items
  // On a miss Find still sets the index to the insertion point: "bz" falls between bravo at 2 and
  // charlie at 3. A text beyond the last item gives Count, and an empty one gives 0.
  EXPECT_FALSE(L.Find(u"bz", I));
  EXPECT_EQ(I, 3);  // where it would go
  EXPECT_FALSE(L.Find(u"zulu", I));
  EXPECT_EQ(I, L.Count());
  EXPECT_FALSE(L.Find(u"", I));
  EXPECT_EQ(I, 0);
  EXPECT_EQ(L.IndexOf(u"Echo"), 5);
  EXPECT_EQ(L.IndexOf(u"foxtrot"), -1);

  // Sorted lists refuse placing items; Move refuses without losing the item.
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.Insert(0, u"x"); }), u"Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.SetStrings(0, u"x"); }), u"Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.Move(0, 3); }), u"Operation not allowed on sorted list");
  // Count and first item are unchanged, which shows that Move refuses before it takes the item
  // out.
  EXPECT_EQ(L.Count(), 6);
  EXPECT_EQ(L[0], u"alpha");
}

TEST(StringList, SortCustomSortAndIndexErrors) {
  TStringList L;
  for (const char16_t* S : {u"10", u"9", u"100", u"1"}) L.Add(S);
  // The compare function receives two indexes, not two strings, and must look the items up in the
  // list it is given. Here it orders them by number.
  L.CustomSort([](TStringList& List, int32_t A, int32_t B) { return StrToInt(List[A]) - StrToInt(List[B]); });
  EXPECT_EQ(Items(L), (std::vector<String>{u"1", u"9", u"10", u"100"}));
  L.Sort();
  // Sort compares as text, so "100" comes before "9", unlike the numeric order above.
  EXPECT_EQ(Items(L), (std::vector<String>{u"1", u"10", u"100", u"9"}));
  // From 1, 10, 100, 9 the exchange makes 9, 10, 100, 1. Move then takes out the 9 and puts it
  // back at index 2 of the result.
  L.Exchange(0, 3);
  L.Move(0, 2);
  EXPECT_EQ(Items(L), (std::vector<String>{u"10", u"100", u"9", u"1"}));

  // With four items Get accepts 0 to 3, but Insert accepts 0 to 4, since inserting at Count
  // appends. That is why index 5 is the one refused for Insert and 4 works at the end.
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.Get(4); }), u"List index out of bounds (4)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.Delete(-1); }), u"List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { L.Insert(5, u"x"); }), u"List index out of bounds (5)");
  EXPECT_NO_THROW(L.Insert(4, u"end"));

  // A compare that is not consistent must not run the sort off the list.
  TStringList R;
  for (int i = 0; i < 200; ++i) R.Add(IntToStr(i));
  int32_t Calls = 0;
  // Answers 0, 1, -1 in turn whatever the items are, so no order can satisfy it. The check is that
  // the sort ends with 200 items, not how they are arranged.
  R.CustomSort([&](TStringList&, int32_t, int32_t) { return (++Calls % 3) - 1; });
  EXPECT_EQ(R.Count(), 200);
}

TEST(StringList, DelimitedTextGet) {
  struct Case {
    std::vector<String> In;
    bool Strict;
    String Expect;
  };
  const Case Cases[] = {
      {{u"a", u"b c", u"d\"e", u"", u"f,g"}, false, u"a,\"b c\",\"d\"\"e\",,\"f,g\""},
      {{u"a", u"b c", u"d\"e", u"", u"f,g"}, true, u"a,b c,\"d\"\"e\",,\"f,g\""},
      {{u"tab\there"}, false, u"\"tab\there\""},
      {{u"tab\there"}, true, u"tab\there"},
      {{u""}, false, u"\"\""},
      {{u"", u""}, false, u","},
      {{}, false, u""},
  };
  // An item holding the delimiter or the quote character is quoted in both modes, with inner
  // quotes doubled. Blanks and tabs force quotes just in the non-strict mode. A single empty item
  // is written as a pair of quotes, because an empty result already stands for a list with no
  // items.
  for (const auto& C : Cases) {
    TStringList L;
    L.SetStrictDelimiter(C.Strict);
    for (const auto& S : C.In) L.Add(S);
    EXPECT_EQ(L.DelimitedText(), C.Expect) << UTF16ToUTF8(C.Expect);
    // The delimiter and quote character are still at their defaults here, so both forms must
    // agree.
    EXPECT_EQ(L.CommaText(), C.Expect);
  }
  TStringList L;
  L.SetDelimiter(u';');
  L.SetQuoteChar(u'\'');
  for (const char16_t* S : {u"it's", u"a;b", u"x,y"}) L.Add(S);
  // "it's" is quoted because it holds the quote character now in force. "x,y" stays bare, as the
  // comma means nothing while the delimiter is a semicolon.
  EXPECT_EQ(L.DelimitedText(), u"'it''s';'a;b';x,y");
  EXPECT_EQ(L.CommaText(), u"it's,a;b,\"x,y\"");
  EXPECT_EQ(L.Delimiter(), u';');  // the comma form leaves the settings alone
}

TEST(StringList, DelimitedTextSet) {
  struct Case {
    String In;
    bool Strict;
    std::vector<String> Expect;
  };
  const Case Cases[] = {
      {u"a, b c ,\"d\"\"e\",,\"f,g\",", false, {u"a", u"b", u"c", u"d\"e", u"", u"f,g", u""}},
      {u"a, b c ,\"d\"\"e\",,\"f,g\",", true, {u"a", u" b c ", u"d\"e", u"", u"f,g", u""}},
      {u"  lead", false, {u"lead"}},
      {u"\"a b\"c", false, {u"a b", u"c"}},
      {u"\"unterminated", false, {u"unterminated"}},
      {u"\"\"", false, {u""}},
      {u",", false, {u"", u""}},
      {u"", false, {}},
      {u"x\ty", false, {u"x", u"y"}},
      {u"x\ty", true, {u"x\ty"}},
  };
  // Without strict mode blanks separate items too, so " b c " gives b and c; strict mode keeps it
  // whole with its blanks. A trailing delimiter adds one empty item in both modes. Text right
  // after a closing quote starts a new item, and a missing closing quote lets the item run to the
  // end of the text.
  for (const auto& C : Cases) {
    TStringList L;
    L.SetStrictDelimiter(C.Strict);
    L.SetDelimitedText(C.In);
    EXPECT_EQ(Items(L), C.Expect) << UTF16ToUTF8(C.In) << " strict=" << C.Strict;
  }
}

TEST(StringList, DelimitedTextRoundTrips) {
  const std::vector<std::vector<String>> Lists = {
      {u"plain", u"with space", u" lead", u"trail ", u"q\"uote", u"\"", u"", u"com,ma", u"semi;colon"},
      {u""},
      {u"", u""},
      {u"\"quoted\"", u"a\"\"b"},
  };
  // What DelimitedText writes must be read back unchanged by a list with the same settings. The
  // items hold blanks, quotes and both delimiters, so each combination has something that needs
  // quoting.
  for (bool Strict : {false, true}) {
    for (Char Delim : {u',', u';'}) {
      for (const auto& In : Lists) {
        TStringList A;
        A.SetStrictDelimiter(Strict);
        A.SetDelimiter(Delim);
        for (const auto& S : In) A.Add(S);
        TStringList B;
        B.SetStrictDelimiter(Strict);
        B.SetDelimiter(Delim);
        B.SetDelimitedText(A.DelimitedText());
        EXPECT_EQ(Items(B), In) << UTF16ToUTF8(A.DelimitedText()) << " strict=" << Strict;
      }
    }
  }
}

TEST(StringList, TextWithMixedLineBreaks) {
  TStringList L;
  // CR, LF and CR LF each end one line, but LF CR counts as two breaks. So "d\n\re" has an empty
  // line between d and e, and "e\r\r\nf" has one between e and f.
  L.SetText(u"a\r\nb\rc\nd\n\re\r\r\nf\r\n");
  EXPECT_EQ(Items(L), (std::vector<String>{u"a", u"b", u"c", u"d", u"", u"e", u"", u"f"}));
  EXPECT_EQ(L.Text(), u"a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf\r\n");
  // The final break is optional, and when present it adds no further item.
  L.SetText(u"last without break");
  EXPECT_EQ(L.Count(), 1);
  L.SetText(u"");
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.Text(), u"");

  // A custom break replaces the usual ones: CR LF is now ordinary text inside an item. The last
  // "|" closes the third, empty item and does not start a fourth.
  L.SetLineBreak(u"|");
  L.SetText(u"x|y\r\nz||");
  EXPECT_EQ(Items(L), (std::vector<String>{u"x", u"y\r\nz", u""}));
  EXPECT_EQ(L.Text(), u"x|y\r\nz||");
}

// Counts every change notification, as a list that keeps an index would.
class TCountingList : public TStringList {
 public:
  int ChangedCalls = 0;

 protected:
  // Counts first and then hands on to the base class. Unlike OnChange, this hook is called while a
  // batch is open, which the SetText check below relies on.
  void Changed() override {
    ++ChangedCalls;
    TStringList::Changed();
  }
};

TEST(StringList, UpdateBatchesFireOnce) {
  TCountingList L;
  int Changing = 0, Change = 0;
  L.OnChanging = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &L);
    ++Changing;
  };
  L.OnChange = [&](TObject*) { ++Change; };

  L.Add(u"one");
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Change, 1);

  // Batches nest, so the three edits stay quiet until the second EndUpdate matches the first
  // BeginUpdate. They then count as one OnChanging and one OnChange.
  L.BeginUpdate();
  L.BeginUpdate();
  L.Add(u"two");
  L.Delete(0);
  L.SetValues(u"k", u"v");
  L.EndUpdate();
  EXPECT_EQ(Change, 1);  // still inside the outer batch
  L.EndUpdate();
  EXPECT_EQ(Changing, 2);
  EXPECT_EQ(Change, 2);

  // Earlier edits have already raised the counter, so the difference is what matters: at least
  // four Changed calls for three lines, against a single OnChange.
  int Before = L.ChangedCalls;
  L.SetText(u"a\r\nb\r\nc");  // one batch of its own
  EXPECT_EQ(Change, 3);
  EXPECT_GE(L.ChangedCalls - Before, 4);  // the hook still sees every change
  L.SetCommaText(u"x,y");
  EXPECT_EQ(Change, 4);
  L.Clear();
  L.Clear();  // nothing to clear: no notification
  EXPECT_EQ(Change, 5);
}

// Adds one to an outside counter when destroyed, which makes the owner's deletes visible. It holds
// a reference, so the counter has to outlive the object.
class TTracked : public TObject {
 public:
  explicit TTracked(int& Deaths) : FDeaths(Deaths) {}
  ~TTracked() override { ++FDeaths; }

 private:
  int& FDeaths;
};

TEST(StringList, ObjectsOwnedAndIntegerTags) {
  int Deaths = 0;
  {
    // The true argument makes the list own its objects. Delete(0) destroys the one of "b", and the
    // end of the block destroys the other two, so the count goes 0, 1, 3.
    TStringList L(true);
    L.AddObject(u"a", new TTracked(Deaths));
    L.AddObject(u"b", new TTracked(Deaths));
    L.AddObject(u"c", new TTracked(Deaths));
    L.Move(0, 2);  // moving keeps the object alive
    EXPECT_EQ(Deaths, 0);
    EXPECT_EQ(Items(L), (std::vector<String>{u"b", u"c", u"a"}));
    L.Delete(0);
    EXPECT_EQ(Deaths, 1);
  }
  EXPECT_EQ(Deaths, 3);

  // These object pointers are integers in disguise and point at nothing, so the list that carries
  // them must not own its objects or it would try to delete them.
  TStringList Tags;
  Tags.AddObject(u"id 7", IntToObject(7));
  Tags.AddObject(u"flags", IntToObject(0x80000001));
  Tags.AddObject(u"minus", IntToObject(-5));
  EXPECT_EQ(Tags.IndexOfObject(IntToObject(-5)), 2);
  EXPECT_EQ(ObjectToInt(Tags.Objects(1)), 0x80000001);
  // The cast reads the low 32 bits as a signed number again, which brings back -5.
  EXPECT_EQ(static_cast<int32_t>(ObjectToInt(Tags.Objects(2))), -5);

  TStringList Copy;
  Copy.Assign(Tags);
  EXPECT_EQ(Items(Copy), Items(Tags));
  EXPECT_EQ(ObjectToInt(Copy.Objects(0)), 7);
  // Source and target are the same list. The copy must stop at the three items present at the
  // start and not run after its own additions.
  Copy.AddStrings(Copy);
  EXPECT_EQ(Copy.Count(), 6);
}

TEST(StringList, AssignTakesSortingFromAStringList) {
  TStringList Src(dupError, true, true);
  Src.Add(u"b");
  Src.Add(u"a");
  Src.SetDelimiter(u'|');
  TStringList Dst;
  Dst.Add(u"old");
  // "old" is replaced, and the sort state, case flag, duplicate mode and delimiter come along with
  // the items; the "a|b" below shows the delimiter.
  Dst.Assign(Src);
  EXPECT_TRUE(Dst.Sorted());
  EXPECT_TRUE(Dst.CaseSensitive());
  EXPECT_EQ(Dst.Duplicates(), dupError);
  EXPECT_EQ(Dst.DelimitedText(), u"a|b");
}

TEST(StringList, StreamsAndEncodings) {
  struct Case {
    std::string Bytes;
    std::vector<String> Expect;
  };
  // Covers the ways the encoding is found: a UTF-8 or UTF-16 byte order mark, valid UTF-8 without
  // a mark, and Windows-1252 for the rest. The UTF-16 row gives its length of 10, two for the mark
  // and two for each of four units, since its zero bytes would otherwise end the string early.
  const Case Cases[] = {
      {"\xEF\xBB\xBFK\xC3\xA9y=1\r\nb", {u"K\u00e9y=1", u"b"}},
      {"caf\xC3\xA9\n", {u"caf\u00e9"}},
      {"caf\xE9 \x93q\x94", {u"caf\u00e9 \u201cq\u201d"}},  // not UTF-8: Windows-1252
      {std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       {u"a", u"b"}},
      {"", {}},
  };
  for (const auto& C : Cases) {
    TBytesStream S(TBytes(C.Bytes.begin(), C.Bytes.end()));
    TStringList L;
    L.LoadFromStream(S);
    EXPECT_EQ(Items(L), C.Expect) << C.Bytes;
  }

  // Saves to memory and returns the exact bytes, including any mark. The size is passed on, as the
  // memory is not a zero-terminated string.
  auto Saved = [](TStringList& L, TEncoding* E) {
    TMemoryStream M;
    L.SaveToStream(M, E);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
  };
  TStringList L;
  L.Add(u"\u00e9");
  EXPECT_EQ(Saved(L, nullptr), "\xC3\xA9\r\n");  // the ANSI stand-in: no BOM
  EXPECT_EQ(Saved(L, TEncoding::UTF8()), "\xEF\xBB\xBF\xC3\xA9\r\n");
  L.SetWriteBOM(false);
  EXPECT_EQ(Saved(L, TEncoding::UTF8()), "\xC3\xA9\r\n");

  // A list read with a BOM is written back with one.
  std::string Dir = lmrtest::MakeTempDir("sl");
  String Path = U(Dir + "/bom.ini");
  lmrtest::WriteFileBytes(Dir + "/bom.ini", "\xEF\xBB\xBF[s]\r\nk=v\r\n");
  TStringList F;
  F.LoadFromFile(Path);
  EXPECT_EQ(F.Values(u"k"), u"v");
  F.SetValues(u"k", u"w");
  // No encoding is named here, so the mark can only come from what the load remembered. The
  // section line and the rest of the file must come back byte for byte.
  F.SaveToFile(Path);
  EXPECT_EQ(lmrtest::ReadFileBytes(Dir + "/bom.ini"), "\xEF\xBB\xBF[s]\r\nk=w\r\n");
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

TEST(MemoryStream, GrowsReadsAndSeeksAsDelphi) {
  TMemoryStream M;
  const char Data[] = "0123456789";
  M.WriteBuffer(Data, 10);
  EXPECT_EQ(M.Size(), 10);
  EXPECT_EQ(M.Position(), 10);
  EXPECT_EQ(M.Capacity(), 0x2000);  // rounded up to 8 KiB blocks
  M.SetPosition(4);
  char Buf[16] = {};
  // Six bytes remain after position 4, and Read answers the short count without raising. Buf was
  // zeroed, so it still ends as a C string.
  EXPECT_EQ(M.Read(Buf, 16), 6);
  EXPECT_STREQ(Buf, "456789");
  EXPECT_EQ(M.Read(Buf, 1), 0);
  EXPECT_EQ(MessageOf<EReadError>([&] {
              // Two bytes are left and three are asked for. ReadBuffer, unlike Read, treats a
              // short read as an error.
              M.SetPosition(8);
              M.ReadBuffer(Buf, 3);
            }),
            u"Stream read error");

  M.Seek(-3, soEnd);
  EXPECT_EQ(M.Position(), 7);
  M.Seek(5, soEnd);  // past the end: writing there fills the gap with zeros
  // The position is 15 in a stream of 10 bytes, so this write makes the size 16 with zeros at 10
  // to 14 and the "x" at 15.
  M.WriteBuffer("x", 1);
  EXPECT_EQ(M.Size(), 16);
  EXPECT_EQ(std::memcmp(static_cast<char*>(M.Memory()) + 10, "\0\0\0\0\0x", 6), 0);

  M.SetSize(3);
  EXPECT_EQ(M.Position(), 3);  // a position past the new end moves to it
  // Bytes 3 and 4 held "34" before the stream was cut to three, and growing again must not bring
  // them back.
  M.SetSize(5);
  EXPECT_EQ(std::memcmp(M.Memory(), "012\0\0", 5), 0);
  M.Clear();
  EXPECT_EQ(M.Size(), 0);
  EXPECT_EQ(M.Memory(), nullptr);
}

TEST(MemoryStream, BorrowedBufferIsNeverReallocatedOrFreed) {
  // Run under AddressSanitizer: freeing or reallocating this block would be reported.
  std::vector<char> Outside = {'a', 'b', 'c', 'd', 'e'};
  {
    TMemoryStream M;
    M.WriteBuffer("own memory", 10);  // freed when the borrowing starts
    M.SetPointer(Outside.data(), 5);
    M.SetPosition(0);
    EXPECT_TRUE(M.Borrowed());
    EXPECT_EQ(M.Memory(), Outside.data());
    char Buf[5];
    M.ReadBuffer(Buf, 5);
    EXPECT_EQ(std::string(Buf, 5), "abcde");

    M.SetPosition(3);
    // Two bytes are left in the five-byte block, so X and Y are stored and the Z is left out. The
    // position is then at the end, and the next WriteBuffer has no room at all.
    EXPECT_EQ(M.Write("XYZ", 3), 2);  // only what fits
    EXPECT_EQ(std::string(Outside.data(), 5), "abcXY");
    EXPECT_EQ(MessageOf<EWriteError>([&] { M.WriteBuffer("!", 1); }), u"Stream write error");
    // A borrowed block cannot be reallocated, so growing past its five bytes raises and leaves the
    // pointer as it was.
    EXPECT_EQ(MessageOf<EStreamError>([&] { M.SetSize(6); }), u"Out of memory while expanding memory stream");
    EXPECT_EQ(M.Memory(), Outside.data());
    M.SetSize(2);  // shrinking within the block is fine
    EXPECT_EQ(M.Size(), 2);

    TMemoryStream Copy;
    Copy.CopyFrom(M, 0);
    EXPECT_EQ(std::string(static_cast<char*>(Copy.Memory()), 2), "ab");
  }
  // The stream is gone by now, but the block still belongs to the vector. Shrinking to two bytes
  // changed the stream's size, not the bytes beyond it.
  EXPECT_EQ(std::string(Outside.data(), 5), "abcXY");

  // Clear gives the block back and the stream carries on with memory of its own.
  TMemoryStream M;
  M.SetPointer(Outside.data(), 5);
  M.Clear();
  EXPECT_FALSE(M.Borrowed());
  M.WriteBuffer("fresh", 5);
  EXPECT_NE(M.Memory(), Outside.data());
  EXPECT_EQ(std::string(Outside.data(), 5), "abcXY");

  TMemoryStream Loaded;
  Loaded.SetPointer(Outside.data(), 5);
  // The loading stream must let go of the borrowed block first, or "fresh" would end up in
  // Outside. M stands at its end after the write, yet the whole of it is loaded.
  Loaded.LoadFromStream(M);
  EXPECT_NE(Loaded.Memory(), Outside.data());
  EXPECT_EQ(std::string(static_cast<char*>(Loaded.Memory()), 5), "fresh");
}

TEST(Stream, CopyFrom) {
  TStringStream Src(u"Amazing grace");
  Src.SetPosition(8);
  TMemoryStream Dst;
  EXPECT_EQ(Dst.CopyFrom(Src, 0), 13);  // 0: all of the source from its start
  EXPECT_EQ(std::string(static_cast<char*>(Dst.Memory()), 13), "Amazing grace");

  Src.SetPosition(8);
  TStringStream Part;
  // A positive count copies from the current position, 8, which is the "g" of "grace"; just a
  // count of 0 goes back to the start.
  EXPECT_EQ(Part.CopyFrom(Src, 5), 5);
  EXPECT_EQ(Part.DataString(), u"grace");

  // From position 10 three bytes are left, and CopyFrom raises rather than settle for fewer than
  // the five asked for.
  Src.SetPosition(10);
  EXPECT_EQ(MessageOf<EReadError>([&] { Part.CopyFrom(Src, 5); }), u"Stream read error");

  // Larger than one copy buffer.
  TMemoryStream Big;
  std::string Block(200000, 'z');
  // The mark on the last byte shows that the final part of the copy arrives in its place too.
  Block[199999] = '!';
  Big.WriteBuffer(Block.data(), static_cast<int64_t>(Block.size()));
  TBytesStream Out;
  Out.CopyFrom(Big, 0);
  EXPECT_EQ(Out.Size(), 200000);
  // The byte array may be larger than the content, hence "at least". Size tells how many of its
  // bytes count.
  EXPECT_GE(Out.Bytes().size(), 200000u);
  EXPECT_EQ(Out.Bytes()[199999], '!');
}

TEST(StreamWriterReader, Utf8LinesWithAndWithoutBom) {
  TMemoryStream M;
  {
    // The inner block ends the writer before the bytes are looked at, so nothing can still be
    // waiting in it. The stream lives on and is read again below.
    TStreamWriter W(M);
    W.WriteLine(u"Gr\u00fc\u00dfe");
    W.Write(u"end");
  }
  EXPECT_EQ(std::string(static_cast<char*>(M.Memory()), static_cast<size_t>(M.Size())),
            "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
            "e\r\nend");

  TMemoryStream N;
  {
    TStreamWriter W(N, TEncoding::UTF8NoBOM());
    W.SetNewLine(u"\n");
    W.WriteLine(u"a");
    W.WriteLine();
  }
  EXPECT_EQ(std::string(static_cast<char*>(N.Memory()), static_cast<size_t>(N.Size())), "a\n\n");

  // The writer left the position at the end, and the reader starts from where the stream stands.
  // The mark it finds there selects the encoding and is not part of the first line.
  M.SetPosition(0);
  TStreamReader R(M);
  EXPECT_EQ(R.ReadLine(), u"Gr\u00fc\u00dfe");
  EXPECT_EQ(R.CurrentEncoding(), TEncoding::UTF8());
  EXPECT_FALSE(R.EndOfStream());
  EXPECT_EQ(R.ReadLine(), u"end");
  EXPECT_TRUE(R.EndOfStream());
  // Past the end ReadLine answers an empty string, the same as for an empty line. Loops therefore
  // have to ask EndOfStream, as the one at the end of this test does.
  EXPECT_EQ(R.ReadLine(), u"");

  // A file: created with the preamble, appended to without a second one.
  std::string Dir = lmrtest::MakeTempDir("writer");
  String Path = U(Dir + "/log.txt");
  {
    TStreamWriter W(Path);
    W.WriteLine(u"first");
  }
  {
    TStreamWriter W(Path, true);
    W.WriteLine(u"second");
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(Dir + "/log.txt"),
            "\xEF\xBB\xBF"
            "first\r\nsecond\r\n");
  TStreamReader FR(Path);
  EXPECT_EQ(FR.ReadLine(), u"first");
  // ReadToEnd returns the rest as it stands, line breaks included, where ReadLine strips them.
  EXPECT_EQ(FR.ReadToEnd(), u"second\r\n");

  TStringStream Mixed(u"x\ry\n\nz\r\n");
  TStreamReader R2(Mixed);
  std::vector<String> Lines;
  while (!R2.EndOfStream()) Lines.push_back(R2.ReadLine());
  EXPECT_EQ(Lines, (std::vector<String>{u"x", u"y", u"", u"z"}));
}

// ---------------------------------------------------------------------------
// File streams
// ---------------------------------------------------------------------------

class FileStreamTest : public ::testing::Test {
 protected:
  // Gives each test its own directory and a fresh 13-byte file, so content or open modes from one
  // test cannot reach another.
  void SetUp() override {
    Dir = lmrtest::MakeTempDir("fs");
    Path8 = Dir + "/song.txt";
    Path = U(Path8);
    lmrtest::WriteFileBytes(Path8, "Amazing grace");
  }
  std::string Dir, Path8;
  String Path;
};

TEST_F(FileStreamTest, ShareModesAcrossTwoOpens) {
  const uint16_t R = fmOpenRead, W = fmOpenWrite, RW = fmOpenReadWrite;
  struct Case {
    uint16_t First, Second;
    bool Allowed;
  };
  // An open is allowed when each side's share mode permits the access of the other. For example, a
  // read with deny-write after a read-write open fails although the first denies nothing: the
  // newcomer refuses a writer that is already there.
  const Case Cases[] = {
      {R, R, false},  // no share flag: Windows' share mode 0, exclusive
      {R | fmShareDenyWrite, R | fmShareDenyWrite, true},
      {R | fmShareDenyWrite, RW | fmShareDenyNone, false},
      {R | fmShareDenyWrite, W | fmShareDenyNone, false},
      {R | fmShareDenyNone, W | fmShareDenyNone, true},
      {RW | fmShareDenyNone, R | fmShareDenyWrite, false},
      {RW | fmShareDenyNone, RW | fmShareDenyNone, true},
      {R | fmShareDenyNone, R | fmShareDenyRead, false},
      {W | fmShareDenyRead, W | fmShareDenyRead, true},
      {W | fmShareDenyRead, R | fmShareDenyNone, false},
      {R | fmShareExclusive, R | fmShareDenyNone, false},
      {R | fmShareDenyNone, R | fmShareExclusive, false},
      {fmCreate, R | fmShareDenyNone, false},
      {fmCreate | fmShareDenyWrite, R | fmShareDenyNone, true},
      {fmCreate | fmShareDenyWrite, W | fmShareDenyNone, false},
  };
  for (const auto& C : Cases) {
    // Rows with fmCreate empty the file, so the content is put back before each row.
    lmrtest::WriteFileBytes(Path8, "Amazing grace");
    // Held by pointer so that it can be closed halfway through the row, before the second mode is
    // tried again.
    auto First = std::make_unique<TFileStream>(Path, C.First);
    bool Allowed = true;
    try {
      TFileStream Second(Path, C.Second);
    } catch (const EFOpenError& e) {
      Allowed = false;
      EXPECT_EQ(e.Message(), u"Cannot open file \"" + Path +
                                 u"\". The process cannot access the file because it is being used by another process");
    }
    EXPECT_EQ(Allowed, C.Allowed) << std::hex << C.First << " then " << C.Second;
    First.reset();
    // The same open must succeed once the first stream is gone, which shows that the refusal came
    // from sharing and that closing releases it.
    EXPECT_NO_THROW(TFileStream(Path, C.Second)) << "after close " << std::hex << C.Second;
  }
}

TEST_F(FileStreamTest, RefusedCreateKeepsTheOldContent) {
  {
    TFileStream Reader(Path, fmOpenRead | fmShareDenyWrite);
    String Msg = MessageOf<EFCreateError>([&] { TFileStream(Path, fmCreate); });
    EXPECT_EQ(Msg, u"Cannot create file \"" + Path +
                       u"\". The process cannot access the file because it is being used by another process");
  }
  // Creating empties an existing file, so the sharing check has to come first; otherwise a create
  // that fails would still wipe what the reader has open.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path8), "Amazing grace");
  {
    TFileStream Writer(Path, fmCreate);
    Writer.WriteBuffer("new", 3);
    EXPECT_EQ(Writer.Size(), 3);
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(Path8), "new");
}

TEST_F(FileStreamTest, OpenErrorsNameTheFileAndTheCause) {
  String Missing = U(Dir + "/missing.txt");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(Missing, fmOpenRead); }),
            u"Cannot open file \"" + Missing + u"\". The system cannot find the file specified");
  // The missing part is the directory here, not the file, and the message says "path" instead of
  // "file".
  String NoDir = U(Dir + "/nodir/x.txt");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream(NoDir, fmCreate); }),
            u"Cannot create file \"" + NoDir + u"\". The system cannot find the path specified");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(U(Dir), fmOpenRead); }),
            u"Cannot open file \"" + U(Dir) + u"\". Access is denied");
  // A relative name is reported in full.
  String Cwd = GetCurrentDir();
  // Asserts rather than expects, because in a wrong directory the relative open below would prove
  // nothing. The current directory belongs to the whole process, so it is put back before the
  // result is checked.
  ASSERT_TRUE(SetCurrentDir(U(Dir)));
  String Rel = MessageOf<EFOpenError>([&] { TFileStream(u"missing.txt", fmOpenRead); });
  SetCurrentDir(Cwd);
  EXPECT_EQ(Rel, u"Cannot open file \"" + Missing + u"\". The system cannot find the file specified");
}

TEST_F(FileStreamTest, ReadWriteSeekAndSize) {
  TFileStream F(Path, fmOpenReadWrite | fmShareDenyWrite);
  EXPECT_EQ(F.Size(), 13);
  EXPECT_EQ(F.FileName(), Path);
  F.Seek(8, soBeginning);
  char Buf[5];
  F.ReadBuffer(Buf, 5);
  EXPECT_EQ(std::string(Buf, 5), "grace");
  // The position was 13, beyond the new end, so it moves to 7. The "!" then follows "Amazing"
  // directly, and the file reads that way before F is closed.
  F.SetSize(7);
  EXPECT_EQ(F.Position(), 7);
  F.WriteBuffer("!", 1);
  EXPECT_EQ(lmrtest::ReadFileBytes(Path8), "Amazing!");
  EXPECT_EQ(MessageOf<EReadError>([&] { F.ReadBuffer(Buf, 1); }), u"Stream read error");

  // Loading opens for reading with deny-write, which F (a writer) refuses.
  TMemoryStream M;
  EXPECT_THROW(M.LoadFromFile(Path), EFOpenError);
}

TEST_F(FileStreamTest, ExclusiveOpenIsSeenByAnotherProcess) {
  // Opens the file in a forked child and reports through the exit code: 1 for opened, 2 for
  // refused, 3 for another exception. The parent gets -1 if the child did not exit normally.
  auto ChildOpens = [&](uint16_t Mode) -> int {
    pid_t Pid = fork();
    if (Pid == 0) {
      int Code = 0;
      try {
        TFileStream S(Path, Mode);
        Code = 1;
      } catch (const EFOpenError&) {
        Code = 2;
      } catch (...) {
        Code = 3;
      }
      // Leaves at once, without the exit handlers and buffered output the child inherited from the
      // test program. The stream has already been closed by the end of the try block.
      _exit(Code);
    }
    int Status = 0;
    waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  };
  {
    TFileStream Held(Path, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(ChildOpens(fmOpenRead | fmShareDenyNone), 2);  // refused in the child
  }
  // Held was closed at the end of its block, so the mode that was refused a moment ago now works
  // in a child.
  EXPECT_EQ(ChildOpens(fmOpenRead | fmShareDenyNone), 1);
  {
    TFileStream Held(Path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(ChildOpens(fmOpenRead | fmShareDenyWrite), 1);
    EXPECT_EQ(ChildOpens(fmOpenWrite | fmShareDenyNone), 2);
  }
}

// ---------------------------------------------------------------------------
// Pointer list
// ---------------------------------------------------------------------------

TEST(PointerList, PointersAndErrors) {
  int A = 1, B = 2, C = 3;
  TPointerList L;
  EXPECT_EQ(L.Add(&A), 0);
  L.Add(&B);
  L.Add(nullptr);
  L.Insert(0, &C);
  // The list is C, A, B, null. The null counts as an item like the others, and the next Add makes
  // a fifth, which doubles the capacity.
  EXPECT_EQ(L.Count(), 4);
  EXPECT_EQ(L.Capacity(), 4);
  L.Add(&A);
  EXPECT_EQ(L.Capacity(), 8);
  EXPECT_EQ(L.IndexOf(&B), 2);
  // Removes the first of the two entries for A and answers the index it had. The list is then C,
  // B, null, A.
  EXPECT_EQ(L.Remove(&A), 1);
  EXPECT_EQ(L.Extract(&B), &B);
  EXPECT_EQ(L.Extract(&B), nullptr);
  // After Extract took out B the list is C, null, A. Pack drops the null, which leaves the two
  // items the sort works on.
  L.Pack();
  EXPECT_EQ(L.Count(), 2);
  L.Sort([](void* X, void* Y) { return *static_cast<int*>(X) - *static_cast<int*>(Y); });
  EXPECT_EQ(L.First(), &A);
  EXPECT_EQ(L.Last(), &C);
  EXPECT_EQ(MessageOf<EListError>([&] { L.Get(2); }), u"List index out of bounds (2)");
  // Two items are stored, so a capacity of 1 would cut one off and is refused.
  EXPECT_EQ(MessageOf<EListError>([&] { L.SetCapacity(1); }), u"List capacity out of bounds (1)");
  EXPECT_EQ(MessageOf<EListError>([&] { L.SetCount(-1); }), u"List count out of bounds (-1)");
  // Raising the count adds null entries at the end, here at indexes 2 and 3.
  L.SetCount(4);
  EXPECT_EQ(L[3], nullptr);
}

}  // namespace

namespace {

std::string UTF7Bytes(const String& S) {
  TBytes B = TEncoding::UTF7()->GetBytes(S);
  return std::string(B.begin(), B.end());
}

String FromUTF7(const std::string& Bytes) {
  return TEncoding::UTF7()->GetString(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

TEST(UTF7Encoding, WritesPlusAsPlusMinusAndOthersInModifiedBase64) {
  struct Case {
    String Text;
    std::string Bytes;
  };
  // Worked example for U+00E9: its 16 bits are split into 000000, 001110 and 1001, the last padded
  // to 100100. These are 0, 14 and 36, the letters A, O and k, so the result is "+AOk-". Each row
  // is checked both ways, writing and reading.
  const Case Cases[] = {
      {u"", ""},
      {u"+", "+-"},
      {u"a+b-c", "a+-b-c"},
      {u"\u00E9", "+AOk-"},
      {u"\u65E5\u672C", "+ZeVnLA-"},
      {u"A\u2262\u0391.", "A+ImIDkQ-."},             // RFC 2152's first example
      {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},  // the optional "!" is written encoded
      {u"tab\tCR\rLF\n'(),-./:?", "tab\tCR\rLF\n'(),-./:?"},
      {u"\u00E9-", "+AOk--"},       // a "-" after a shift stays a character
      {u"\U0001F600", "+2D3eAA-"},  // a surrogate pair as two units
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    EXPECT_EQ(UTF7Bytes(C.Text), C.Bytes);
    EXPECT_EQ(FromUTF7(C.Bytes), C.Text);
  }
  EXPECT_TRUE(TEncoding::UTF7()->GetPreamble().empty());
}

TEST(UTF7Encoding, ReadsDirectOptionalsAndMalformedInputWithoutRaising) {
  struct Case {
    std::string Bytes;
    String Text;
  };
  const Case Cases[] = {
      {"Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},  // "!" written directly
      {"+AOk", u"\u00E9"},                       // a shift ended by the end of the bytes
      {"+AOk.", u"\u00E9."},                     // ended by a character that is no base64
      {"+", u""},
      {"x+", u"x"},
      {"+A", u""},  // leftover bits dropped
      {"+AOkA-z", u"\u00E9z"},
      {"+!", u"!"},
      {std::string("\xC3\xA9", 2), u"\u00C3\u00A9"},  // stray bytes as units of their value
  };
  // Checked by reading alone, since the writer gives other bytes for these texts, such as "+ACE-"
  // for "!". In "+AOkA-z" the 24 bits hold one unit, the 8 left over are dropped, and the "-" that
  // ends the shift is swallowed.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    EXPECT_EQ(FromUTF7(C.Bytes), C.Text);
  }
}

TEST(TEncodingCodePages, DecodesThroughIconvAndNeverRaises) {
  struct TCase {
    int32_t CodePage;
    std::vector<uint8_t> Bytes;
    String Text;
  };
  const std::vector<TCase> cases = {
      {1251, {0xC0, 0xE0}, u"\u0410\u0430"},
      {1252, {0x80, 0xE9}, u"\u20AC\u00E9"},
      {932, {0x82, 0xA0, 0x41}, u"\u3042A"},  // a double-byte character and ASCII
      {936, {0xC4, 0xE3}, u"\u4F60"},
      {1253, {0xC1}, u"\u0391"},
      {65001, {0xE2, 0x82, 0xAC}, u"\u20AC"},
      {10000, {0x8E, 0x87, 0xA5}, u"\u00E9\u00E1\u2022"},  // Mac Roman
      {437, {0x9B, 0x82}, u"\u00A2\u00E9"},                // the PC code pages differ in their upper half
      {850, {0x9B, 0x82}, u"\u00F8\u00E9"},
      {12345, {0x80}, u"\u20AC"},                   // an unknown code page reads as Windows-1252
      {932, {0x82, 0xFF, 0x41}, u"\uFFFD\uFFFDA"},  // an undecodable pair: U+FFFD, and on
      {932, {0x41, 0x82}, u"A\uFFFD"},              // cut short at the end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CodePage);
    // The length goes along with the pointer, so a lead byte at the very end is seen as cut short
    // and becomes one U+FFFD.
    EXPECT_EQ(TEncoding::GetEncoding(c.CodePage)->GetString(c.Bytes.data(), c.Bytes.size()), c.Text);
  }
  // Asking twice gives the same object, so it is shared between callers and is not theirs to
  // delete.
  EXPECT_EQ(TEncoding::GetEncoding(1251), TEncoding::GetEncoding(1251));
  const TBytes b = TEncoding::GetEncoding(1251)->GetBytes(u"\u0410x");
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{0xC0, 'x'}));
}

}  // namespace

namespace {

// Code-page encodings are shared by every thread that reads rich text.
TEST(TEncodingCodePages, ManyThreadsDecodeAtOnce) {
  const int32_t pages[] = {1251, 932, 1252, 874, 65001, 4242};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        // Thread t starts at entry t and moves on by one each round, so at the same moment the
        // threads ask for different pages. The 6 has to match the length of the array.
        const int32_t cp = pages[(t + i) % 6];
        // ASCII letters, chosen so that one expected text, "AB", fits all the pages in the list.
        const uint8_t bytes[] = {0x41, 0x42};
        if (TEncoding::GetEncoding(cp)->GetString(bytes, 2) != u"AB") ++wrong;
      }
    });
  // The locals are captured by reference, so the threads have to end before the count is read and
  // before the function returns.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// A component with a number and a text to be filled in by the reader. Both properties are set from
// the same source text, so a mix-up between two texts shows as a value that does not match.
class TParsedTextsProbe : public TComponent {
 public:
  using TComponent::TComponent;
  int32_t Count() const { return FCount; }
  void SetCount(int32_t V) { FCount = V; }
  const String& Text() const { return FText; }
  void SetText(const String& V) { FText = V; }

 private:
  int32_t FCount = 0;
  String FText;
};

// Streams read on eight threads at once, more different texts than are kept parsed, so
// that texts are parsed, kept, found and dropped under the readers' feet: every read
// gives the values its own text holds.
TEST(ParsedTexts, ManyThreadsReadingManyTextsEachReadWhatTheirTextSays) {
  static bool Done = false;
  // Publishes and registers the class once per process, even if the test is repeated, and before
  // the threads start, so that they find the registration complete.
  if (!Done) {
    Done = true;
    Publish<TParsedTextsProbe, TComponent>()
        .Ordinal(u"Count", &TParsedTextsProbe::Count, &TParsedTextsProbe::SetCount, 0)
        .Str(u"Text", &TParsedTextsProbe::Text, &TParsedTextsProbe::SetText);
    RegisterClass<TParsedTextsProbe>(u"TParsedTextsProbe");
  }
  constexpr int Texts = 150, Threads = 8, Reads = 600;
  // Builds a text whose number appears in both properties: for 7 it holds Count = 7 and Text =
  // 'probe 7'. The expected values can thus be worked out from the index alone.
  auto TextOf = [](int I) {
    return U("object Probe: TParsedTextsProbe\n  Count = " + std::to_string(I) + "\n  Text = 'probe " +
             std::to_string(I) + "'\nend\n");
  };
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      // Each thread gets its own fixed seed, so the threads read in different orders while each
      // repeats its order from run to run. The arithmetic is unsigned and wraps by definition.
      uint32_t Seed = uint32_t(T) * 2654435761u + 1;
      for (int R = 0; R < Reads; ++R) {
        // The lowest bits of such a generator repeat quickly, so they are shifted away below.
        // About one read in four picks from all 150 texts, and the others stay among the first
        // five.
        Seed = Seed * 1664525u + 1013904223u;
        // Mostly a few popular texts, now and then any of them.
        const int I = (Seed >> 8) % 4 == 0 ? int((Seed >> 12) % Texts) : int((Seed >> 12) % 5);
        // A new object for each read, so no value can be left over from the one before. For index
        // 0 the Count equals the starting value, and the Text is what shows that the read took
        // place.
        TParsedTextsProbe P(nullptr);
        ReadComponentFromText(TextOf(I), &P);
        if (P.Count() != I || P.Text() != U("probe " + std::to_string(I))) ++Wrong;
      }
    });
  for (std::thread& Th : Pool) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

}  // namespace
