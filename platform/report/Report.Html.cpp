/*
 * Turns a memo's HTML into runs of text, one font to a run. HtmlToRuns scans the characters once:
 * ParseTag and ParseEntity try to read what starts at a "<" or "&", and whatever they refuse is
 * passed on as plain text. TBuilder takes the results, keeping a stack of fonts for the open tags
 * and the runs made so far, with line breaks as runs of their own. HtmlToPlainText joins those
 * same runs, so both forms break lines and collapse spaces alike.
 */
#include "Report.Html.h"

#include <cstdlib>

namespace {

bool IsSpace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == u'\f'; }

char16_t Lower(char16_t C) { return (C >= u'A' && C <= u'Z') ? char16_t(C + 32) : C; }

String LowerStr(const String& S) {
  String R = S;
  for (auto& C : R) C = Lower(C);
  return R;
}

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  C = Lower(C);
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

bool ParseColor(const String& V, TAlphaColor& Out) {
  String S = LowerStr(V);
  if (!S.empty() && S[0] == u'#') {
    String H = S.substr(1);
    // Each digit is doubled, so #F0A is read as FF00AA.
    if (H.size() == 3) H = String{H[0], H[0], H[1], H[1], H[2], H[2]};
    if (H.size() != 6) return false;
    uint32_t C = 0;
    for (char16_t Ch : H) {
      int D = HexDigit(Ch);
      if (D < 0) return false;
      C = C * 16 + uint32_t(D);
    }
    Out = 0xFF000000u | C;
    return true;
  }
  static const struct {
    const char16_t* Name;
    TAlphaColor Color;
  } kNames[] = {{u"black", 0xFF000000},  {u"silver", 0xFFC0C0C0}, {u"gray", 0xFF808080},   {u"white", 0xFFFFFFFF},
                {u"maroon", 0xFF800000}, {u"red", 0xFFFF0000},    {u"purple", 0xFF800080}, {u"fuchsia", 0xFFFF00FF},
                {u"green", 0xFF008000},  {u"lime", 0xFF00FF00},   {u"olive", 0xFF808000},  {u"yellow", 0xFFFFFF00},
                {u"navy", 0xFF000080},   {u"blue", 0xFF0000FF},   {u"teal", 0xFF008080},   {u"aqua", 0xFF00FFFF}};
  for (const auto& N : kNames)
    if (S == N.Name) {
      Out = N.Color;
      return true;
    }
  return false;
}

struct TTag {
  String Name;  // lower case
  bool Closing = false;
  std::vector<std::pair<String, String>> Attrs;  // names lower case
};

// A tag at S[I] == '<': its end (one past '>') and what it says; false when it is no tag
// (no '>' follows, or no name starts it), in which case '<' is text.
bool ParseTag(const String& S, size_t I, size_t& End, TTag& Tag) {
  size_t J = I + 1;
  if (J < S.size() && S[J] == u'/') {
    Tag.Closing = true;
    ++J;
  }
  size_t N0 = J;
  while (J < S.size() &&
         ((S[J] >= u'a' && S[J] <= u'z') || (S[J] >= u'A' && S[J] <= u'Z') || (S[J] >= u'0' && S[J] <= u'9')))
    ++J;
  // In "a < b" a space follows the sign, so no name is read and the sign stays text.
  if (J == N0) return false;
  Tag.Name = LowerStr(S.substr(N0, J - N0));
  for (;;) {
    while (J < S.size() && IsSpace(S[J])) ++J;
    if (J >= S.size()) return false;
    if (S[J] == u'>') {
      End = J + 1;
      return true;
    }
    // A slash between attributes or before the end is skipped, so a self-closed br reads like a
    // plain one.
    if (S[J] == u'/') {
      ++J;
      continue;
    }
    size_t A0 = J;
    while (J < S.size() && !IsSpace(S[J]) && S[J] != u'=' && S[J] != u'>' && S[J] != u'/') ++J;
    String Name = LowerStr(S.substr(A0, J - A0));
    String Value;
    while (J < S.size() && IsSpace(S[J])) ++J;
    if (J < S.size() && S[J] == u'=') {
      ++J;
      while (J < S.size() && IsSpace(S[J])) ++J;
      if (J < S.size() && (S[J] == u'"' || S[J] == u'\'')) {
        char16_t Q = S[J++];
        size_t V0 = J;
        while (J < S.size() && S[J] != Q) ++J;
        // A quote that never closes makes the whole thing text; Tag may be half filled by then,
        // and the caller drops it.
        if (J >= S.size()) return false;
        Value = S.substr(V0, J - V0);
        ++J;
      } else {
        size_t V0 = J;
        while (J < S.size() && !IsSpace(S[J]) && S[J] != u'>') ++J;
        Value = S.substr(V0, J - V0);
      }
    }
    if (A0 == J && Name.empty()) return false;
    Tag.Attrs.emplace_back(std::move(Name), std::move(Value));
  }
}

// The entity at S[I] == '&' decoded into Out with its length; false for anything but the
// three the memos know.
bool ParseEntity(const String& S, size_t I, char16_t& Out, size_t& Len) {
  static const struct {
    const char16_t* Name;
    char16_t Ch;
  } kEntities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}};
  for (const auto& E : kEntities) {
    std::u16string_view N(E.Name);
    if (S.compare(I, N.size(), N) == 0) {
      Out = E.Ch;
      Len = N.size();
      return true;
    }
  }
  return false;
}

// The bottom of FStack is the base font under an empty name and is never removed, so Font has an
// entry to return at any time. Text turns newlines of the source into spaces, so a run equal to a
// newline can only be a break.
class TBuilder {
 public:
  explicit TBuilder(const TPrintFont& Base) { FStack.push_back({u"", Base}); }

  void Text(char16_t C) {
    // A run of white space is one space, in the font of the text before it.
    if (IsSpace(C)) {
      if (AtLineStart() || FLastSpace) return;
      Append(u' ');
      FLastSpace = true;
      return;
    }
    Append(C);
    FLastSpace = false;
  }
  void Break() {
    FLastSpace = false;
    FRuns.push_back({u"\n", Font()});
  }
  // A paragraph starts or ends: a break unless one already stands there.
  void ParagraphEdge() {
    // The end of one paragraph followed by the start of the next gives one break, because the
    // second call finds itself at a line start. At the very start of the memo there is none.
    if (!FRuns.empty() && !AtLineStart()) Break();
  }
  void Open(const TTag& T) {
    TPrintFont F = Font();
    if (T.Name == u"b" || T.Name == u"strong")
      F.Style.Include(fsBold);
    else if (T.Name == u"i" || T.Name == u"em")
      F.Style.Include(fsItalic);
    else if (T.Name == u"u")
      F.Style.Include(fsUnderline);
    else if (T.Name == u"font") {
      for (const auto& [N, V] : T.Attrs) {
        TAlphaColor C;
        if (N == u"color" && ParseColor(V, C)) F.Color = C;
        if (N == u"size") {
          std::string A = UTF16ToUTF8(V);
          char* E = nullptr;
          double D = std::strtod(A.c_str(), &E);
          // The whole value must be a number: 12 is taken, while 12pt stops at the p and leaves
          // the inherited size.
          if (E && *E == 0 && !A.empty() && D > 0 && D <= 400) F.Size = float(D);
        }
      }
    } else
      return;
    // Tags not handled above never get here, so their closing tags find no entry to end.
    FStack.push_back({T.Name, F});
  }
  void Close(const String& Name) {
    // The innermost open tag of that name, and the tags opened inside it, end here.
    for (size_t I = FStack.size(); I-- > 1;)
      if (FStack[I].first == Name || (Name == u"strong" && FStack[I].first == u"strong") ||
          (Name == u"em" && FStack[I].first == u"em")) {
        // With b opened and then i, closing b also ends i; a later closing i finds nothing and is
        // dropped. The search stops above index 0, so the base font stays.
        FStack.resize(I);
        return;
      }
  }
  std::vector<TReportRun> Take() {
    // Trailing breaks of paragraph ends are no lines of their own.
    while (!FRuns.empty() && FRuns.back().Text == u"\n" && FTrailingFromPara) {
      FRuns.pop_back();
      // Clearing the flag ends the loop, so at most one break is removed and those before it
      // remain.
      FTrailingFromPara = false;
    }
    return std::move(FRuns);
  }
  // Set after a closing p and cleared by the next character appended, so in Take it tells that no
  // text followed the last paragraph.
  bool FTrailingFromPara = false;

 private:
  const TPrintFont& Font() const { return FStack.back().second; }
  bool AtLineStart() const { return FRuns.empty() || FRuns.back().Text == u"\n"; }
  void Append(char16_t C) {
    FTrailingFromPara = false;
    if (FRuns.empty() || FRuns.back().Text == u"\n" || !(FRuns.back().Font == Font()))
      FRuns.push_back({String(), Font()});
    FRuns.back().Text.push_back(C);
  }

  std::vector<std::pair<String, TPrintFont>> FStack;
  std::vector<TReportRun> FRuns;
  bool FLastSpace = false;
};

}  // namespace

std::vector<TReportRun> HtmlToRuns(const String& Html, const TPrintFont& Base) {
  TBuilder B(Base);
  for (size_t I = 0; I < Html.size();) {
    char16_t C = Html[I];
    if (C == u'<') {
      TTag T;
      size_t End = 0;
      if (ParseTag(Html, I, End, T)) {
        if (T.Name == u"br") {
          B.Break();
        } else if (T.Name == u"p") {
          B.ParagraphEdge();
          if (T.Closing) B.FTrailingFromPara = true;
        } else if (T.Closing) {
          B.Close(T.Name);
        } else {
          B.Open(T);
        }
        I = End;
        continue;
      }
    } else if (C == u'&') {
      char16_t D;
      size_t Len;
      if (ParseEntity(Html, I, D, Len)) {
        B.Text(D);
        // Stepping over the whole entity keeps its result from being read again, so a decoded "&"
        // cannot start a new entity.
        I += Len;
        continue;
      }
    }
    B.Text(C);
    ++I;
  }
  return B.Take();
}

String HtmlToPlainText(const String& Html) {
  String R;
  for (const TReportRun& Run : HtmlToRuns(Html, TPrintFont{})) R += Run.Text == u"\n" ? String(u"\r\n") : Run.Text;
  return R;
}
