/*
 * Converts between the document model and RTF in both directions. The writer appends paragraphs to
 * RTFContent while its font and colour tables grow, and RTF() puts the header with those tables in
 * front, so it is called after the last paragraph. The reader splits the input into tokens with
 * one regular expression; a TRTFRead object keeps a stack of group states, one push per opening
 * brace, and sends text to the destination of the current state. Private words starting with kv
 * carry what standard RTF cannot express, and both halves have to agree on them.
 */
#include "KV.AdvEditRTF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "KV.AdvEditUtils.h"
#include "KV.DPIHelper.h"
#include "KV.Utils.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

const char16_t kCRLF[] = u"\r\n";

// RTF takes the number as a signed 16-bit value: U+2014 is written as 8212, U+FF01 as -255. The
// question mark is the single fallback character that a reader skips after the escape. A surrogate
// pair goes out as two escapes, one per code unit.
void AppendUnicodeEscape(String& Out, char16_t C) {
  Out += u"\\u";
  Out += IntToStr(static_cast<int32_t>(static_cast<int16_t>(C)));
  Out += u'?';
}

}  // namespace

String EscapeRTFUnicode(const String& Text) {
  String r;
  r.reserve(Text.size());
  for (char16_t c : Text) {
    if (c < 0x20 || c > 0x7E)
      AppendUnicodeEscape(r, c);
    else
      r.push_back(c);
  }
  return r;
}

String EscapeRTFText(const String& Text) {
  String r;
  r.reserve(Text.size());
  for (char16_t c : Text) {
    if (c == u'\\' || c == u'{' || c == u'}') r.push_back(u'\\');
    r.push_back(c);
  }
  return EscapeRTFUnicode(r);
}

String PlainTextToRTF(const String& Text) { return u"{\\rtf\r\n" + EscapeRTFText(Text) + u"\\par\r\n}"; }

// ---------------------------------------------------------------------------
// TaeRTFColorTable
// ---------------------------------------------------------------------------

TaeRTFColorTable::TaeRTFColorTable(uint32_t InitDefaultColor) { Colors.push_back(InitDefaultColor); }

// The index returned is the number written after \cf and similar words. Entry 0 is the one the
// constructor put in, so the first new colour gets 1 and asking for it again returns 1 again.
int32_t TaeRTFColorTable::GetColorIndex(uint32_t Color) {
  const auto it = std::find(Colors.begin(), Colors.end(), Color);
  if (it != Colors.end()) return static_cast<int32_t>(it - Colors.begin());
  Colors.push_back(Color);
  return ColorCount() - 1;
}

// An index outside the table gives entry 0, the default colour, so a document that names a missing
// entry still gets a usable value. An empty table gives 0.
uint32_t TaeRTFColorTable::GetColor(int32_t Index) const {
  if (Index < 0 || Index >= ColorCount()) return Colors.empty() ? 0 : Colors[0];
  return Colors[static_cast<size_t>(Index)];
}

// Changes one byte of the newest entry and keeps the others, because a colour table names red,
// green and blue in separate words. Byte 1 with value 0x80 turns 0x000010 into 0x008010; byte 0 is
// red, as RTF() writes it.
void TaeRTFColorTable::SetLastByte(int Byte, uint8_t Value) {
  if (Colors.empty()) return;
  uint32_t& c = Colors.back();
  c = (c & ~(0xFFu << (8 * Byte))) | (uint32_t(Value) << (8 * Byte));
}

// ---------------------------------------------------------------------------
// TaeRTFWriter
// ---------------------------------------------------------------------------

TaeRTFWriter::TaeRTFWriter()
    : ColorTable(0xFFFFFFFF), ImmutableTagNone(MakeGUIDString(false)), FSpellIgnoreAllWords(dupIgnore, true, true) {}

TaeRTFWriter::~TaeRTFWriter() = default;

// A control word needs a delimiter only if plain text follows. FLastDelim remembers that it is
// still owed, and WriteCharacter pays it: \b and then "x" give "\b x", while \b and then \i give
// "\b\i" without a space.
void TaeRTFWriter::Word(std::u16string_view W) {
  RTFContent += W;
  FLastDelim = true;
}

// The longest 64-bit number has 20 characters including its sign, so the conversion into 24
// characters cannot fail and its error code is ignored.
void TaeRTFWriter::Word(std::u16string_view W, int64_t N) {
  RTFContent += W;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, N);
  (void)ec;
  for (const char* p = digits; p < end; ++p) RTFContent.push_back(char16_t(*p));
  FLastDelim = true;
}

// W comes without its backslash, and Value must already be escaped by the caller. The \* in front
// tells other RTF readers to skip the group if they do not know the word. The closing brace
// delimits, so no space is owed afterwards.
void TaeRTFWriter::ValueGroup(std::u16string_view W, const String& Value) {
  RTFContent += u"{\\*\\";
  RTFContent += W;
  RTFContent += u' ';
  RTFContent += Value;
  RTFContent += u'}';
  FLastDelim = false;
}

// The magnitude test also keeps the integer conversion in range. Infinity fails it and NaN fails
// the comparison with its truncated value, so both go to the general form.
String TaeRTFWriter::Real(double V) const {
  // Whole numbers below 10^15 read the same in the general form: digits only.
  if (V == std::trunc(V) && std::fabs(V) < 1e15) return IntToStr(static_cast<int64_t>(V));
  return FormatFloatG(V);
}

// Index 0 is reserved for the default font, so names in FontList are numbered from 1: the first
// name stored returns 1, and RTF() writes it as \f1.
int32_t TaeRTFWriter::FontIndex(const TaeTextAttributes& A) {
  if (A.UsingDefFont()) return 0;
  const String name = A.Font();
  const auto it = std::find(FontList.begin(), FontList.end(), name);
  if (it != FontList.end()) return static_cast<int32_t>(it - FontList.begin()) + 1;
  FontList.push_back(name);
  return static_cast<int32_t>(FontList.size());
}

int32_t TaeRTFWriter::ColorIndex(bool UsingDefault, uint32_t Color) {
  return UsingDefault ? 0 : ColorTable.GetColorIndex(Color);
}

void TaeRTFWriter::AddParagraph(const TaeRawParagraph& RawParagraph) {
  AddParagraph(RawParagraph, 1, RawParagraph.TextLength());
}

void TaeRTFWriter::AddParagraph(const TaeRawParagraph& RawParagraph, int32_t StartPos, int32_t Count) {
  WriteRange(RawParagraph, StartPos, Count, true, true, false, false);
}

// Lets a paragraph be written in pieces. For 7 characters, the range 1 to 3 opens the group and
// leaves it open; StartPos 4 with Count 4 reaches 4 + 4 - 1 = 7 and closes it with \par. With
// EndWithSpace the piece that reaches the end gets a space in place of the paragraph mark.
void TaeRTFWriter::AddParagraphAuto(const TaeRawParagraph& RawParagraph, int32_t StartPos, int32_t Count,
                                    bool EndWithSpace) {
  const bool reachesEnd = StartPos + Count - 1 >= RawParagraph.TextLength();
  WriteRange(RawParagraph, StartPos, Count, StartPos <= 1, reachesEnd && !EndWithSpace, reachesEnd && EndWithSpace,
             false);
}

void TaeRTFWriter::AddTextData(const TaeTextData& TextData) {
  const int32_t n = TextData.ParagraphCount();
  for (int32_t i = 0; i < n; ++i) {
    const TaeRawParagraph& p = *TextData.Paragraphs(i);
    // A last paragraph without its mark still ends its group: the whole document is one
    // balanced group, as other programs that read it (a package, a pasted document) need.
    const bool mark = i + 1 < n || p.EndsWithParaSeparator();
    WriteRange(p, 1, p.TextLength(), true, mark, false, !mark);
  }
}

namespace {

// Calls Fn(Paragraph, Start, End, IsLast) for each paragraph the text positions First..Last
// cover, with the 1-based positions of the covered part inside that paragraph.
template <typename F>
void ForRangeParagraphs(const TaeTextData& TextData, int32_t First, int32_t Last, F&& Fn) {
  // Paragraphs between the first and the last are passed whole. If both positions fall into the
  // same paragraph, both cuts apply to it and Fn runs once.
  const int32_t first = TextData.GetParagraphAtCharIndex(First);
  const int32_t last = TextData.GetParagraphAtCharIndex(Last);
  for (int32_t i = first; i <= last; ++i) {
    const TaeRawParagraph& p = *TextData.Paragraphs(i);
    const int32_t start = i == first ? TextData.GetIndexInParagraph(First) : 1;
    const int32_t end = i == last ? TextData.GetIndexInParagraph(Last) : p.TextLength();
    Fn(p, start, end, i == last);
  }
}

}  // namespace

// A range that covers just part of a paragraph is treated as if EndWithSpace had been asked for.
// The space concerns the last paragraph alone; those before it that are written to their end close
// with their own mark. A reversed range writes nothing.
void TaeRTFWriter::AddTextData(const TaeTextData& TextData, int32_t TextPosFirst, int32_t TextPosLast,
                               bool EndWithSpace) {
  if (TextData.ParagraphCount() == 0 || TextPosLast < TextPosFirst) return;
  EndWithSpace = EndWithSpace || TextData.IsPartialParagraph(TextPosFirst, TextPosLast);
  ForRangeParagraphs(TextData, TextPosFirst, TextPosLast,
                     [&](const TaeRawParagraph& p, int32_t start, int32_t end, bool isLast) {
                       AddParagraphAuto(p, start, end - start + 1, EndWithSpace && isLast);
                     });
}

// Unlike the AddTextData range, every piece here is a balanced group, even one that starts or
// stops in the middle of a paragraph. \par is written only where the paragraph really has its
// separator inside the range, so a selection without the mark does not gain one.
void TaeRTFWriter::AddSelection(const TaeTextData& TextData, int32_t TextPosFirst, int32_t TextPosLast,
                                bool EndWithSpace) {
  if (TextData.ParagraphCount() == 0 || TextPosLast < TextPosFirst) return;
  EndWithSpace = EndWithSpace || TextData.IsPartialParagraph(TextPosFirst, TextPosLast);
  ForRangeParagraphs(TextData, TextPosFirst, TextPosLast,
                     [&](const TaeRawParagraph& p, int32_t start, int32_t end, bool isLast) {
                       const bool reachesEnd = end >= p.TextLength();
                       const bool space = reachesEnd && EndWithSpace && isLast;
                       WriteRange(p, start, end - start + 1, start <= 1,
                                  reachesEnd && !space && p.EndsWithParaSeparator(), space, true);
                     });
}

// All the Add methods end here. It opens the paragraph group, writes the characters with the
// attribute changes between runs, ends a span still open, and then closes the group with \par,
// closes it without one, or leaves it open for a later range.
void TaeRTFWriter::WriteRange(const TaeRawParagraph& P, int32_t StartPos, int32_t Count, bool OpenGroup,
                              bool CloseGroup, bool TrailingSpace, bool Balanced) {
  RTFContent += kCRLF;
  if (OpenGroup) {
    RTFContent += u"{";
    Word(u"\\pard");
    WriteParagraphWords(P);
  } else if (Balanced) {
    RTFContent += u"{";
    FLastDelim = false;
  }
  // Forgetting the last run and attributes makes the first character write \plain and a full set
  // of attributes, so a range does not depend on what was written before it.
  FLastAttributes = nullptr;
  FLastRun = nullptr;
  // Element 0 stays the marker for "no span". FSpans.back() is therefore valid in WriteChar, and a
  // size above 1 means that a span is open.
  FSpans.resize(1);
  if (FSpans[0] != ImmutableTagNone) FSpans[0] = ImmutableTagNone;
  const String& text = P.Text();
  // A start outside the text writes no characters, yet the group around it is still opened and
  // closed as asked. A Count that is too large is cut at the end of the text.
  if (StartPos >= 1 && StartPos <= P.TextLength() && Count > 0) {
    const int32_t end = std::min(StartPos + Count - 1, P.TextLength());
    // The runs are walked along with the characters instead of looked up for each one.
    int32_t r = P.GetRunIndexAtPos(StartPos);
    const int32_t runs = P.RunCount();
    for (int32_t pos = StartPos; pos <= end; ++pos) {
      while (r + 1 < runs && P.GetRunOffset(r + 1) <= pos) ++r;
      // Positions count from 1 and the string from 0, hence the subtraction.
      WriteChar(P, *P.GetRunPtr(r), text[static_cast<size_t>(pos - 1)]);
    }
    if (TrailingSpace) WriteChar(P, *P.GetRunAtPos(StartPos + Count), u' ');
  }
  if (Balanced && FSpans.size() > 1) {
    // Ended inside the group, so that a paragraph mark after it is not part of the span.
    FSpans.resize(1);
    Word(u"\\kvlmtexttag0");
  }
  while (FSpans.size() > 1) {
    FSpans.pop_back();
    RTFContent += u"}";
    FLastDelim = false;
  }
  if (CloseGroup) {
    RTFContent += u"\\par}";
    FLastDelim = false;
  } else if (Balanced) {
    RTFContent += u"}";
    FLastDelim = false;
  } else if (FLastDelim) {
    // The group stays open here, so the owed delimiter is written now and no pending state is
    // carried into the next range. A reader takes this space as part of the control word and not
    // as text.
    RTFContent += u" ";
    FLastDelim = false;
  }
}

// Writes the properties that differ from their defaults, with the alignment always present.
// Auto-size values are handled differently: they are compared with those written last, because the
// reader carries them from one paragraph to the next until they change.
void TaeRTFWriter::WriteParagraphWords(const TaeRawParagraph& P) {
  std::unique_ptr<TaeParagraphAttributes> copy;
  const TaeParagraphAttributes* pa = &P.ParagraphAttributes();
  if (FOnGetParagraphAttribtues) {
    // The handler gets a clone, so it can alter what is exported without touching the document.
    // The clone must outlive the words below, which read through pa.
    copy = pa->Clone();
    FOnGetParagraphAttribtues(this, P, *copy);
    pa = copy.get();
  }
  if (P.WYSIWYGHidden()) Word(u"\\kvparawysiwghidden");
  if (!pa->UsingDefaultMarginLeft()) Word(u"\\li", PointsToTwips(pa->MarginLeftRaw()));
  if (!pa->UsingDefaultMarginTop()) Word(u"\\sb", PointsToTwips(pa->MarginTopRaw()));
  if (!pa->UsingDefaultMarginRight()) Word(u"\\ri", PointsToTwips(pa->MarginRightRaw()));
  if (!pa->UsingDefaultMarginBottom()) Word(u"\\sa", PointsToTwips(pa->MarginBottomRaw()));
  if (pa->SlideMarker()) Word(u"\\kvslidemarker");
  if (!pa->UsingDefaultListLevel()) Word(u"\\kvlistlevel", pa->ListLevel());
  if (!pa->UsingDefaultListBulletType()) Word(u"\\kvbullettype", pa->ListBulletType());
  if (!pa->UsingDefaultBulletText()) ValueGroup(u"kvbullettext", EscapeRTFText(pa->BulletText()));
  static const char16_t* const kAlign[] = {u"\\ql", u"\\qc", u"\\qr"};
  // The minimum keeps the index inside the table: an alignment value above 2 is written as \qr.
  Word(kAlign[std::min<int>(pa->Alignment(), 2)]);
  // This has to follow the alignment word. The reader applies words in order, so \qdef turns the
  // alignment just read back into the default, while other programs still see the effective one.
  if (pa->UsingDefaultAlignment()) Word(u"\\qdef");
  if (pa->ListIndexOverride() != 0) Word(u"\\kvlmparalistindexstart", pa->ListIndexOverride());
  if (pa->TemplateStyle() != 0) Word(u"\\kvlmparatemplatestyle", pa->TemplateStyle());

  const bool inited = pa->AutoSizeInited();
  const double factor = pa->AutoSizeFactor(), base = pa->AutoSizeBaseLine();
  const int32_t style = pa->AutoSizeTextStyle();
  if (inited == FLastAutoSizeInited && factor == FLastAutoSizeFactor && base == FLastAutoSizeBaseLine &&
      style == FLastAutoSizeTextStyle)
    return;
  if (inited) {
    // The factor goes first because the reader treats it as the switch: a nonzero factor turns
    // auto-size on, and the base line and style then fill in the rest.
    ValueGroup(u"kvasfactor", Real(factor));
    ValueGroup(u"kvasbaseline", Real(base));
    Word(u"\\kvastextstyle", style);
    FLastAutoSizeInited = true;
    FLastAutoSizeFactor = factor;
    FLastAutoSizeBaseLine = base;
    FLastAutoSizeTextStyle = style;
  } else if (FLastAutoSizeInited) {
    // A factor of 0 is how the reader learns that auto-size has ended; it then clears base line
    // and style itself. Without this group the following paragraphs would inherit the old values.
    ValueGroup(u"kvasfactor", u"0");
    FLastAutoSizeInited = false;
    FLastAutoSizeFactor = FLastAutoSizeBaseLine = 0;
    FLastAutoSizeTextStyle = 0;
  }
}

// Works per run: the first character of a run writes span marks and attribute changes, the others
// go straight to WriteCharacter. Runs are told apart by address, so P must not change while a
// range is written.
void TaeRTFWriter::WriteChar(const TaeRawParagraph& P, const TaeTextRunAttributes& Run, char16_t C) {
  // The run of the character before: its span marks and attributes are written already.
  if (&Run == FLastRun) return WriteCharacter(C);
  FLastRun = &Run;
  // Span marks.
  if (Run.ImmutableGUID != FSpans.back()) {
    // Spans do not nest. An open one is ended before the next begins, so FSpans holds at most the
    // base marker and one span.
    if (FSpans.size() > 1) {
      FSpans.pop_back();
      Word(u"\\kvlmtexttag0");
    }
    if (Run.ImmutableGUID != ImmutableTagNone) {
      FSpans.push_back(Run.ImmutableGUID);
      if (Run.ImmutableType == itTagText) {
        Word(u"\\kvlmtexttag");
        if (!Run.TagGUID.empty()) ValueGroup(u"kvlmtagguid", EscapeRTFText(Run.TagGUID));
      }
    }
  }

  // Attributes: only what changed since the run written last in this range.
  const TaeTextAttributes* a = Run.Attributes.get();
  // The altered copy has to live on, since FLastAttributes points to it when the next run is
  // compared. FAttributes keeps one object per hash, so runs that the handler makes equal share a
  // pointer and write nothing new.
  if (FOnGetRunAttribtues) {
    auto copy = a->Clone();
    FOnGetRunAttribtues(this, P, *copy);
    auto& kept = FAttributes[copy->AttributesHash()];
    if (!kept) kept = std::move(copy);
    a = kept.get();
  }
  // There are three cases. Without a predecessor, or when the template style changes, \plain
  // resets the reader and all non-default attributes follow. Otherwise just the differences go
  // out: from plain to bold text of the same size, that is \b alone. The size is added after
  // \plain even if it is the default, so that other programs get a definite one.
  const TaeTextAttributes* last = FLastAttributes;
  if (!last) {
    Word(u"\\plain");
    WriteAttributes(*a, a->NonDefaultAttributes() + TaeTextAttributeVars{avSize});
  } else if (a != last && a->TemplateStyle() != last->TemplateStyle()) {
    Word(u"\\plain");
    WriteAttributes(*a, a->NonDefaultAttributes() + TaeTextAttributeVars{avSize, avTemplateStyle});
  } else if (a != last && a->AttributesHash() != last->AttributesHash()) {
    WriteAttributes(*a, last->UnequalAttributes(*a));
  }
  FLastAttributes = a;
  WriteCharacter(C);
}

// The paragraph separator is dropped because WriteRange writes \par itself. Backslash and braces
// need no owed space, as their own backslash ends the word before them.
void TaeRTFWriter::WriteCharacter(char16_t C) {
  if (C == kaeParaSeparator || C == kaeObjectMarker) return;
  if (C == u'\t') {
    Word(u"\\tab");
  } else if (C == kaeLineSeparator) {
    Word(u"\\line");
  } else if (C == u'\\' || C == u'{' || C == u'}') {
    RTFContent.push_back(u'\\');
    RTFContent.push_back(C);
    FLastDelim = false;
  } else if (C >= 0x20 && C <= 0x7E) {
    // If the character is itself a space, two are written after a control word: the reader takes
    // the first as the delimiter and keeps the second as text.
    if (FLastDelim) RTFContent.push_back(u' ');
    RTFContent.push_back(C);
    FLastDelim = false;
  } else {
    AppendUnicodeEscape(RTFContent, C);
    FLastDelim = false;
  }
}

// V selects which attributes are written and A supplies their values. The order of the words
// matters, because the reader applies them one after another and some undo part of an earlier one.
void TaeRTFWriter::WriteAttributes(const TaeTextAttributes& A, TaeTextAttributeVars V) {
  // A style has three states: on, explicitly off and default. Bold gives \b, \b0\kvnotbold and
  // \b0. Other programs see \b0 for the last two, and the private word tells this reader which was
  // meant. The cast relies on each "off" value standing directly after its "on" value in
  // TaeTextStyle.
  auto toggle = [&](TaeAttributeVar Var, TaeTextStyle On, const char16_t* Default, const char16_t* OnForm,
                    const char16_t* OffForm) {
    if (!V.Contains(Var)) return;
    const TaeTextStyles s = A.Style();
    if (s.Contains(On))
      Word(OnForm);
    else if (s.Contains(TaeTextStyle(On + 1)))
      Word(OffForm);
    else
      Word(Default);
  };
  // A word without a number stands for the default. The reader tests whether a number was present,
  // so a real value of 0 remains distinct from the default.
  auto optional = [&](TaeAttributeVar Var, const char16_t* W, bool UsingDefault, int64_t Value) {
    if (!V.Contains(Var)) return;
    if (UsingDefault)
      Word(W);
    else
      Word(W, Value);
  };
  auto factor = [&](TaeAttributeVar Var, const char16_t* W, bool UsingDefault, float Value) {
    if (!V.Contains(Var)) return;
    if (UsingDefault) {
      // W comes without a backslash because ValueGroup adds its own; the bare form for the default
      // needs it added here.
      RTFContent.push_back(u'\\');
      Word(W);
    } else {
      ValueGroup(W, Real(Value));
    }
  };

  if (V.Contains(avTemplateStyle)) Word(u"\\kvlmtemplatestyle", std::max(0, A.TemplateStyle()));
  if (V.Contains(avFont)) Word(u"\\f", FontIndex(A));
  if (V.Contains(avSize)) {
    // The size goes out in several forms. \fs counts half points, so a whole size of 12 gives
    // \fs24 for any program; the two groups hold the exact size and the default size. \kvfsauto
    // comes last so that the reader ends with the size marked as default after it has stored both
    // numbers.
    Word(u"\\fs", 2 * int64_t(A.SizeIntRaw()));
    ValueGroup(u"kvfsreal", Real(A.SizeRaw()));
    ValueGroup(u"kvfsdef", Real(A.DefaultSizeRaw()));
    if (A.UsingDefSize()) Word(u"\\kvfsauto");
  }
  if (V.Contains(avColor)) Word(u"\\cf", ColorIndex(A.UsingDefColor(), A.Color()));
  if (V.Contains(avBGColor)) Word(u"\\cb", ColorIndex(A.UsingDefBGColor(), A.BGColor()));
  optional(avAlpha, u"\\kvtxtalpha", A.UsingDefAlpha(), A.Alpha());
  toggle(avBold, tsBoldOn, u"\\b0", u"\\b", u"\\b0\\kvnotbold");
  toggle(avItalic, tsItalicOn, u"\\i0", u"\\i", u"\\i0\\kvnotitalic");
  toggle(avStrikeThrough, tsStrikeThroughOn, u"\\strike0", u"\\strike", u"\\strike0\\kvnotstrike");
  toggle(avUnderline, tsUnderlineOn, u"\\ul0", u"\\ul", u"\\ul0\\kvnotul");
  toggle(avSuperscript, tsSuperscriptOn, u"\\nosupersub", u"\\super", u"\\kvnotsuper");
  if (!V.Contains(avSuperscript)) toggle(avSubscript, tsSubscriptOn, u"\\nosupersub", u"\\sub", u"\\kvnotsub");
  toggle(avStroke, tsStrokeOn, u"\\kvstroke0", u"\\kvstroke", u"\\kvnotstroke");
  if (V.Contains(avStrokeColor)) Word(u"\\kvstrokecolor", ColorIndex(A.UsingDefStrokeColor(), A.StrokeColor()));
  optional(avStrokeAlpha, u"\\kvstrokealpha", A.UsingDefStrokeAlpha(), A.StrokeAlpha());
  factor(avStrokeWidth, u"kvstrokewidthf", A.UsingDefStrokeWidth(), A.StrokeWidthFactor());
  optional(avStrokeJoin, u"\\kvstrokejoin", A.UsingDefStrokeJoin(), A.StrokeJoin());
  optional(avStrokePosition, u"\\kvstrokepos", A.UsingDefStrokePosition(), A.StrokePosition());
  toggle(avShadow, tsShadowOn, u"\\shad0", u"\\shad", u"\\shad0\\kvnotshad");
  if (V.Contains(avShadowColor)) Word(u"\\kvshadcolor", ColorIndex(A.UsingDefShadowColor(), A.ShadowColor()));
  optional(avShadowAlpha, u"\\kvshadalpha", A.UsingDefShadowAlpha(), A.ShadowAlpha());
  factor(avShadowRadius, u"kvshadradiusf", A.UsingDefShadowRadius(), A.ShadowRadiusFactor());
  optional(avShadowAngle, u"\\kvshadangle", A.UsingDefShadowAngle(), A.ShadowAngle());
  factor(avShadowOffset, u"kvshadoffsf", A.UsingDefShadowOffset(), A.ShadowOffsetFactor());
  if (V.Contains(avRTFIgnoreSpelling)) {
    if (A.SpellingIgnored())
      Word(u"\\kvignorespelling");
    else
      Word(u"\\kvignorespelling0");
  }
}

// Changes nothing, so it can be called again after more paragraphs. \kvlumorascene2 marks the text
// as this program's own format in version 2, which the reader stores in the document. Font numbers
// are the list positions plus 1, matching FontIndex.
String TaeRTFWriter::RTF() const {
  String r = u"{\\rtf1\\ansi\\deff0\\kvlumorascene2\r\n{\\fonttbl{\\f0 Tahoma;}";
  for (size_t i = 0; i < FontList.size(); ++i)
    r += u"{\\f" + IntToStr(static_cast<int32_t>(i + 1)) + u" " + EscapeRTFText(FontList[i]) + u";}";
  r += u"}\r\n{\\colortbl ;";
  // Entry 0 is the empty one before the first semicolon and means "default", so its stored value
  // is not written. For the others red is the lowest byte: 0xFF8040 gives red 64, green 128, blue
  // 255.
  for (size_t i = 1; i < ColorTable.Colors.size(); ++i) {
    const uint32_t c = ColorTable.Colors[i];
    r += u"\\red" + IntToStr(int32_t(c & 0xFF)) + u"\\green" + IntToStr(int32_t((c >> 8) & 0xFF)) + u"\\blue" +
         IntToStr(int32_t((c >> 16) & 0xFF)) + u";";
  }
  r += u"}";
  if (FSpellIgnoreAllWords.Count() > 0)
    r += u"\r\n{\\kvspellignoreallwords " + EscapeRTFText(FSpellIgnoreAllWords.CommaText()) + u"}";
  r += RTFContent;
  r += u"\r\n}";
  return r;
}

// ---------------------------------------------------------------------------
// TaeRTFFontTable
// ---------------------------------------------------------------------------

TaeRTFFontTable::TaeRTFFontTable(const String& InitDefFontName) : DefaultFontName(InitDefFontName) {
  FontNames[0] = InitDefFontName;
}

// A font without a name yet gives an empty string, not the default name. The font table reader
// appends text pieces to this result, so a fallback name would end up in front of the real one.
String TaeRTFFontTable::GetCurrentFontName() const {
  const auto it = FontNames.find(CurrentIndex);
  return it == FontNames.end() ? String() : it->second;
}

// Here a missing number does fall back to the default font, because the caller wants a font to
// apply to text.
String TaeRTFFontTable::GetFontName(int32_t Index) const {
  const auto it = FontNames.find(Index);
  return it == FontNames.end() ? DefaultFontName : it->second;
}

int32_t TaeRTFFontTable::GetFontCharset(int32_t Index) const {
  const auto it = FontCharsets.find(Index);
  return it == FontCharsets.end() ? DefaultCharset : it->second;
}

// Must run when the font table starts an entry. Names are built by appending, and number 0 already
// has the default name from the constructor; without the reset a name read for \f0 would be joined
// to it.
void TaeRTFFontTable::ResetFontIndex(int32_t Index) {
  FontNames.erase(Index);
  FontCharsets.erase(Index);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// A run of hex escapes is taken at most 64 escapes at a time and the reader joins the
// pieces again: an unbounded repeat exhausts the matcher's stack on the long runs that
// double-byte text is written in, and a large bound makes the expression slow to compile
// (a parser is made for every conversion). "_" is a word character, so "\\_" is named on
// its own.
const char16_t kTokenExpression[] =
    u"\\{|((?:\\\\'[0-9a-fA-F]{2}){1,64})|(?:\\\\([^\\w\\sa-zA-Z]|_))|(?:\\\\([a-zA-Z]+)(-?\\d+)? ?)|\\}|"
    u"(\\\\[\\r\\n]+)|(?:[\\r\\n]+)";

// The code page of a font charset; 0 for a charset the table does not list.
uint32_t CharsetCodePage(int32_t Charset) {
  switch (Charset) {
    case 0:
    case 2:
    case 255: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    // Zero is a signal to FontCodePage, which then uses the document's code page.
    default: return 0;
  }
}

// A byte that starts a two-byte character in a double-byte code page.
bool IsLeadByte(uint32_t CodePage, uint8_t B) {
  // In code page 932, 0x81 starts a two-byte character while 0xB1 is a character of its own.
  // Single-byte code pages have no lead bytes, so they end in the default.
  switch (CodePage) {
    case 932: return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
    case 936:
    case 949:
    case 950: return B >= 0x81 && B <= 0xFE;
    default: return false;
  }
}

// A character written as itself that can end a two-byte character of the code page (only
// bytes below 0x80 are written so).
bool IsPlainTrailByte(uint32_t CodePage, char16_t C) {
  switch (CodePage) {
    case 932:
    case 936:
    case 950: return C >= 0x40 && C <= 0x7E;
    case 949: return (C >= 0x41 && C <= 0x5A) || (C >= 0x61 && C <= 0x7A);
    default: return false;
  }
}

// A control word's number, saturated to 32 bits.
int32_t WordNumber(const char16_t* B, const char16_t* E) {
  // Numbers from a document can have any length. 5000000000 fits 64 bits and is clamped to
  // 2147483647; one too long for 64 bits is decided by its sign alone.
  std::string digits;
  for (const char16_t* p = B; p < E; ++p) digits.push_back(static_cast<char>(*p));
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range || digits.size() > 19)
    return digits[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  (void)end;
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A real number with "." as decimal separator; false for anything else.
bool ParseReal(const String& Text, double& Value) {
  // Spaces around the number are allowed, and everything between them must belong to it: " 12.5 "
  // gives 12.5, "12.5pt" fails. from_chars ignores the locale, so a system with a decimal comma
  // reads the same files.
  std::string a;
  for (char16_t c : Text) {
    if (c > 0x7F) return false;
    a.push_back(static_cast<char>(c));
  }
  const size_t b = a.find_first_not_of(' '), e = a.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const auto [end, ec] = std::from_chars(a.data() + b, a.data() + e + 1, Value);
  return ec == std::errc() && end == a.data() + e + 1;
}

// The order is part of the logic. Word() treats w_par to w_kvastextstyle as paragraph words and
// w_header to w_footerf as headers and footers, testing by range. A new paragraph word belongs
// inside the first range or needs its own test there, as w_kvlmparatemplatestyle has.
enum TWordId : int32_t {
  w_unknown,
  w_par,
  w_pard,
  w_qdef,
  w_qj,
  w_ql,
  w_qc,
  w_qr,
  w_kvslidemarker,
  w_kvlistlevel,
  w_kvbullettype,
  w_kvlmparalistindexstart,
  w_kvastextstyle,
  w_fonttbl,
  w_kvspellignoreallwords,
  w_colortbl,
  w_info,
  w_stylesheet,
  w_kvlmtexttag,
  w_kvlumorascene,
  w_ansicpg,
  w_deff,
  w_uc,
  w_u,
  w_kvignorespelling,
  w_kvlmtemplatestyle,
  w_kvlmparatemplatestyle,
  w_kvparawysiwghidden,
  w_plain,
  w_fs,
  w_kvfsauto,
  w_b,
  w_i,
  w_ul,
  w_ulnone,
  w_strike,
  w_super,
  w_sub,
  w_nosupersub,
  w_outl,
  w_kvstroke,
  w_shad,
  w_cf,
  w_cb,
  w_highlight,
  w_f,
  w_fcharset,
  w_fntnamaut,
  w_kvtxtalpha,
  w_kvnotbold,
  w_kvnotitalic,
  w_kvnotstrike,
  w_kvnotul,
  w_kvnotsuper,
  w_kvnotsub,
  w_kvnotstroke,
  w_kvnotshad,
  w_kvstrokecolor,
  w_kvshadcolor,
  w_kvstrokealpha,
  w_kvshadalpha,
  w_kvstrokewidth,
  w_kvstrokewidthf,
  w_kvstrokejoin,
  w_kvstrokepos,
  w_kvshadradius,
  w_kvshadradiusf,
  w_kvshadangle,
  w_kvshadoffs,
  w_kvshadoffsf,
  w_red,
  w_green,
  w_blue,
  w_tab,
  w_line,
  w_emdash,
  w_endash,
  w_emspace,
  w_enspace,
  w_bullet,
  w_lquote,
  w_rquote,
  w_ldblquote,
  w_rdblquote,
  w_pict,
  w_bin,
  w_mac,
  w_pc,
  w_pca,
  w_v,
  w_cell,
  w_nestcell,
  w_row,
  w_nestrow,
  w_sect,
  w_page,
  w_footnote,
  w_header,
  w_headerl,
  w_headerr,
  w_headerf,
  w_footer,
  w_footerl,
  w_footerr,
  w_footerf,
};

// The words the reader knows, looked up once per control word.
int32_t WordId(const String& W) {
  // Built on first use and shared by all readers afterwards. The keys are views of string
  // literals, so they stay valid. Lookup is case-sensitive, and a word missing here becomes
  // w_unknown, which no branch of Word() handles, so it is skipped.
  static const std::unordered_map<std::u16string_view, int32_t> kIds = {
      {u"par", w_par},
      {u"pard", w_pard},
      {u"qdef", w_qdef},
      {u"qj", w_qj},
      {u"ql", w_ql},
      {u"qc", w_qc},
      {u"qr", w_qr},
      {u"kvslidemarker", w_kvslidemarker},
      {u"kvlistlevel", w_kvlistlevel},
      {u"kvbullettype", w_kvbullettype},
      {u"kvlmparalistindexstart", w_kvlmparalistindexstart},
      {u"kvastextstyle", w_kvastextstyle},
      {u"fonttbl", w_fonttbl},
      {u"kvspellignoreallwords", w_kvspellignoreallwords},
      {u"colortbl", w_colortbl},
      {u"info", w_info},
      {u"stylesheet", w_stylesheet},
      {u"kvlmtexttag", w_kvlmtexttag},
      {u"kvlumorascene", w_kvlumorascene},
      {u"ansicpg", w_ansicpg},
      {u"deff", w_deff},
      {u"uc", w_uc},
      {u"u", w_u},
      {u"kvignorespelling", w_kvignorespelling},
      {u"kvlmtemplatestyle", w_kvlmtemplatestyle},
      {u"kvlmparatemplatestyle", w_kvlmparatemplatestyle},
      {u"kvparawysiwghidden", w_kvparawysiwghidden},
      {u"plain", w_plain},
      {u"fs", w_fs},
      {u"kvfsauto", w_kvfsauto},
      {u"b", w_b},
      {u"i", w_i},
      {u"ul", w_ul},
      {u"ulnone", w_ulnone},
      {u"strike", w_strike},
      {u"super", w_super},
      {u"sub", w_sub},
      {u"nosupersub", w_nosupersub},
      {u"outl", w_outl},
      {u"kvstroke", w_kvstroke},
      {u"shad", w_shad},
      {u"cf", w_cf},
      {u"cb", w_cb},
      {u"highlight", w_highlight},
      {u"f", w_f},
      {u"fcharset", w_fcharset},
      {u"fntnamaut", w_fntnamaut},
      {u"kvtxtalpha", w_kvtxtalpha},
      {u"kvnotbold", w_kvnotbold},
      {u"kvnotitalic", w_kvnotitalic},
      {u"kvnotstrike", w_kvnotstrike},
      {u"kvnotul", w_kvnotul},
      {u"kvnotsuper", w_kvnotsuper},
      {u"kvnotsub", w_kvnotsub},
      {u"kvnotstroke", w_kvnotstroke},
      {u"kvnotshad", w_kvnotshad},
      {u"kvstrokecolor", w_kvstrokecolor},
      {u"kvshadcolor", w_kvshadcolor},
      {u"kvstrokealpha", w_kvstrokealpha},
      {u"kvshadalpha", w_kvshadalpha},
      {u"kvstrokewidth", w_kvstrokewidth},
      {u"kvstrokewidthf", w_kvstrokewidthf},
      {u"kvstrokejoin", w_kvstrokejoin},
      {u"kvstrokepos", w_kvstrokepos},
      {u"kvshadradius", w_kvshadradius},
      {u"kvshadradiusf", w_kvshadradiusf},
      {u"kvshadangle", w_kvshadangle},
      {u"kvshadoffs", w_kvshadoffs},
      {u"kvshadoffsf", w_kvshadoffsf},
      {u"red", w_red},
      {u"green", w_green},
      {u"blue", w_blue},
      {u"tab", w_tab},
      {u"line", w_line},
      {u"emdash", w_emdash},
      {u"endash", w_endash},
      {u"emspace", w_emspace},
      {u"enspace", w_enspace},
      {u"bullet", w_bullet},
      {u"lquote", w_lquote},
      {u"rquote", w_rquote},
      {u"ldblquote", w_ldblquote},
      {u"rdblquote", w_rdblquote},
      {u"pict", w_pict},
      {u"bin", w_bin},
      {u"mac", w_mac},
      {u"pc", w_pc},
      {u"pca", w_pca},
      {u"v", w_v},
      {u"cell", w_cell},
      {u"nestcell", w_nestcell},
      {u"row", w_row},
      {u"nestrow", w_nestrow},
      {u"sect", w_sect},
      {u"page", w_page},
      {u"footnote", w_footnote},
      {u"header", w_header},
      {u"headerl", w_headerl},
      {u"headerr", w_headerr},
      {u"headerf", w_headerf},
      {u"footer", w_footer},
      {u"footerl", w_footerl},
      {u"footerr", w_footerr},
      {u"footerf", w_footerf},
  };
  const auto it = kIds.find(std::u16string_view(W));
  return it == kIds.end() ? w_unknown : it->second;
}

}  // namespace

// One call of RTFToTextData: the state stack, the tables and the document being filled.
class TRTFRead {
 public:
  TRTFRead(TaeRTFParser& Parser, TaeTextData& Doc, const TaeTextAttributes* DefText,
           const TaeParagraphAttributes* DefPara)
      : P(Parser), D(Doc), DefaultPara(DefPara), Colors(0), Fonts(u""), DPI(MakeRef<TkvDPIHelper>()) {
    // The initial state stands for text outside any group. The caller's default attributes go into
    // it first, because the colour and font tables take their entry 0 from it just below.
    S.TextAttributes = std::make_unique<TaeTextAttributes>();
    if (DefText) DefText->AssignTo(*S.TextAttributes);
    S.ImmutableGUID = MakeGUIDString(false);
    Colors.Colors[0] = S.TextAttributes->Color();
    Fonts = TaeRTFFontTable(S.TextAttributes->Font());
  }

  // Matches of the expression are tokens and whatever lies between two matches is text, so nothing
  // in the input is lost. Text and tokens are handed on in document order, which Plain and Token
  // depend on for the fallback count and the collected bytes.
  void Run(const String& Input) {
    D.Clear();
    D.SetExternalFormattedTextSource(true);
    const char16_t* text = Input.data();
    const size_t n = Input.size();
    TRegExScanner& re = *P.RegexRTFTag;
    size_t base = 0;  // where the walk began: the scanner's offsets count from there
    re.Start(text, n);
    size_t prevEnd = 0;
    while (re.Next()) {
      // After a restart the scanner counts from the new beginning, so base turns its offsets back
      // into offsets of the whole input.
      const size_t ms = base + size_t(re.GroupStart(0)), me = base + size_t(re.GroupEnd(0));
      if (ms > prevEnd) Plain(text + prevEnd, ms - prevEnd);
      prevEnd = me;
      Token(re, text + base);
      // The count comes from the document and may exceed what is left; the minimum then places the
      // restart at the end of the input.
      if (BinarySkip > 0) {
        // The data of \bin is no RTF: the walk starts again after it.
        base = prevEnd = me + std::min(BinarySkip, n - me);
        BinarySkip = 0;
        re.Start(text + base, n - base);
      }
    }
    // After the last match (or a match error) the rest is text.
    if (prevEnd < n) Plain(text + prevEnd, n - prevEnd);
    // Bytes at the very end have no token after them that would decode them. This must happen
    // before the states are popped, as the code page belongs to the current one.
    FlushBytes();
    D.SpellIgnoreAllWords().SetCommaText(IgnoreAllText);
    while (Stack.size() > 1) Pop();
    Finish();
  }

 private:
  // ---- groups ----------------------------------------------------------------------
  // A value destination outside any group has no state to set: it ends there, and the
  // text after it is read again.
  bool DropTopLevelValue() {
    // Relies on the value destinations lying next to each other in TRTFParseDest, from
    // pdRealFontSize to pdAutoSizeBaseLine; Text() uses the same range.
    if (!Stack.empty() || S.Destination < pdRealFontSize || S.Destination > pdAutoSizeBaseLine) return false;
    S.Destination = pdDocument;
    return true;
  }

  // The new group starts with everything its parent has. The attributes are cloned, so changes
  // inside the group do not reach the parent, and closing the group brings the parent's own object
  // back.
  void Push() {
    DropTopLevelValue();
    TRTFParseState copy;
    copy.TextAttributes = S.TextAttributes->Clone();
    copy.ImmutableType = S.ImmutableType;
    copy.ImmutableGUID = S.ImmutableGUID;
    copy.TagGUID = S.TagGUID;
    copy.DefaultFontIndex = S.DefaultFontIndex;
    copy.Destination = S.Destination;
    copy.UnicodeSkipChars = S.UnicodeSkipChars;
    copy.ANSICodePage = S.ANSICodePage;
    copy.Ignore = S.Ignore;
    copy.Hidden = S.Hidden;
    // The pushed state keeps the object it had; the current one works on the copy.
    std::swap(copy.TextAttributes, S.TextAttributes);
    Stack.push_back(std::move(copy));
  }

  void Pop() {
    // A closing brace without an opening one is ignored.
    if (Stack.empty()) return;
    S = std::move(Stack.back());
    Stack.pop_back();
    TaeTextAttributes& a = *S.TextAttributes;
    // Auto-size belongs to the parser and not to a group. The state that returns was saved before
    // the group may have switched it on or off, so the present setting is put into its attributes
    // again.
    if (P.FLastAutoSizeInited) {
      a.SetAutoSizeFactor(float(P.FLastAutoSizeFactor));
    } else {
      // Cleared with its factor: attributes that differ only in the inited flag hash
      // alike, and the text would join a run that is still auto-sized.
      a.ClearAutoSizeFactor();
    }
  }

  // The attributes of the enclosing group. A value such as {\*\kvfsreal 12.5} stands in a group of
  // its own, and setting it on the current state would lose it at the closing brace; writing to
  // the saved state makes it last.
  TaeTextAttributes* Saved() { return Stack.empty() ? nullptr : Stack.back().TextAttributes.get(); }

  // ---- paragraphs ------------------------------------------------------------------
  TaeRawParagraph& Para() {
    // A paragraph is created when the first word or text needs it, not when the previous one ends.
    // The \par at the end of a document therefore leaves no empty paragraph behind.
    if (!Current) {
      ParagraphEnded = false;
      Current = D.NewParagraph(-1, paPrior);
      // The caller's default paragraph attributes are given to the first paragraph of the
      // document.
      if (D.ParagraphCount() == 1 && DefaultPara) Current->SetDefaultParagraphAttributes(*DefaultPara);
      // The current auto-size values are repeated here, because the writer leaves them out for
      // paragraphs that do not change them.
      if (P.FLastAutoSizeInited)
        Current->ParagraphAttributes().SetAutoSizeFactor(float(P.FLastAutoSizeFactor), float(P.FLastAutoSizeBaseLine),
                                                         P.FLastAutoSizeTextStyle);
    }
    return *Current;
  }

  // Goes through Para(), so two \par in a row produce an empty paragraph between them. Cell ends
  // and a page break still waiting are dropped, since no text followed them.
  void ParagraphEnd() {
    Para().AppendText(String(1, kaeParaSeparator), S.TextAttributes.get(), S.ImmutableType, S.ImmutableGUID, S.TagGUID);
    Current = nullptr;
    ParagraphEnded = true;
    PendingCells = 0;
    PendingLineBreak = false;
  }

  // Paragraph words and breaks act only in the document's own text: not inside notes,
  // headers, footers, pictures, the font and colour tables or skipped destinations.
  bool InBody() {
    // Comes first because it can bring the destination back to pdDocument, which the test below
    // then sees.
    DropTopLevelValue();
    return S.Destination == pdDocument && !S.Ignore;
  }

  // Table cells and page breaks become separators when text follows them in the same
  // paragraph (so a row's last cell and a break at a paragraph's end add nothing).
  void PendingSeparators() {
    // A row "a\cell b\cell\row" thus becomes "a", a tab and "b": the first cell end turns into a
    // tab when "b" arrives, the second is discarded by ParagraphEnd.
    if (PendingLineBreak) {
      PendingLineBreak = false;
      Para().AppendText(u"\u2028", S.TextAttributes.get(), S.ImmutableType, S.ImmutableGUID, S.TagGUID);
    }
    for (; PendingCells > 0; --PendingCells)
      Para().AppendText(u"\t", S.TextAttributes.get(), S.ImmutableType, S.ImmutableGUID, S.TagGUID);
  }

  // Input without any text still yields one paragraph. If the last paragraph was not ended by
  // \par, its separator is removed, and it is deleted when that leaves it empty and another
  // remains, as with a trailing group that holds nothing but \pard.
  void Finish() {
    if (D.ParagraphCount() == 0) {
      D.NewParagraph(-1, paPrior);
      return;
    }
    D.ValidateImmutableTagSpans();
    if (!ParagraphEnded) {
      TaeRawParagraph& last = *D.Paragraphs(D.ParagraphCount() - 1);
      last.RemoveParaSeparator();
      if (last.Text().empty() && D.ParagraphCount() >= 2) D.DeleteParagraph(D.ParagraphCount() - 1);
    }
  }

  // ---- text ------------------------------------------------------------------------
  void Text(const String& Piece) {
    // Sends a piece to wherever the current destination points: a number for the saved attributes,
    // a table, a list, or the document. One run of text may arrive in several pieces, since every
    // escape is a token of its own, so the string destinations append and do not assign.
    if (S.Ignore || Piece.empty()) return;
    TaeTextAttributes& a = *S.TextAttributes;
    if (DropTopLevelValue()) return;
    if (S.Destination >= pdRealFontSize && S.Destination <= pdAutoSizeBaseLine) {
      double v = 0;
      TaeTextAttributes* saved = Saved();
      if (!ParseReal(Piece, v) || !saved) return;  // outside any group there is no state to set
      const float f = float(v);
      switch (S.Destination) {
        case pdRealFontSize: saved->SetSizeRaw(f); break;
        case pdDefFontSize: saved->SetDefaultSizeRaw(f); break;
        case pdStrokeWidth: saved->SetStrokeWidthRaw(*DPI, v); break;
        case pdShadowRadius: saved->SetShadowRadiusRaw(*DPI, v); break;
        case pdShadowOffset: saved->SetShadowOffsetRaw(*DPI, v); break;
        case pdStrokeWidthFactor: saved->SetStrokeWidthFactor(f); break;
        case pdShadowRadiusFactor: saved->SetShadowRadiusFactor(f); break;
        case pdShadowOffsetFactor: saved->SetShadowOffsetFactor(f); break;
        // The factor is kept in three places: the parser for later paragraphs, the current
        // paragraph, and the attributes that return when this group closes. Zero switches
        // auto-size off in all three and clears base line and style as well.
        case pdAutoSizeFactor: {
          P.FLastAutoSizeInited = false;
          P.FLastAutoSizeFactor = 0;
          TaeParagraphAttributes& pa = Para().ParagraphAttributes();
          if (v != 0) {
            P.FLastAutoSizeInited = true;
            P.FLastAutoSizeFactor = v;
            pa.SetAutoSizeFactor(f);
            saved->SetAutoSizeFactor(f);
          } else {
            P.FLastAutoSizeBaseLine = 0;
            P.FLastAutoSizeTextStyle = 0;
            pa.SetAutoSizeInited(false);
            pa.SetAutoSizeBaseLine(0);
            pa.SetAutoSizeTextStyle(0);
            saved->ClearAutoSizeFactor();
          }
          break;
        }
        default:  // pdAutoSizeBaseLine
          Para().ParagraphAttributes().SetAutoSizeBaseLine(f);
          P.FLastAutoSizeBaseLine = v;
          break;
      }
      return;
    }
    switch (S.Destination) {
      case pdIgnoreAllWords: IgnoreAllText += Piece; break;
      case pdBulletText: {
        TaeParagraphAttributes& pa = Para().ParagraphAttributes();
        // CustomWord has emptied the text when the destination began, so appending builds up just
        // the pieces of this group.
        pa.SetBulletText(pa.BulletText() + Piece);
        break;
      }
      // The identifier stands in its own group inside the span. It is stored in the saved state as
      // well, because that is the state the span's text is read in once the group closes.
      case pdTagGUID:
        if (S.ImmutableType != itNone && !Stack.empty()) {
          S.TagGUID += Piece;
          Stack.back().TagGUID += Piece;
        }
        break;
      case pdDocument:
        if (S.Hidden) break;  // hidden text (\v) is not shown
        // Paragraphs are ended by ParagraphEnd alone, so a separator character that arrives as
        // text, for instance through an escape, adds nothing.
        if (Piece[0] != kaeParaSeparator) {
          PendingSeparators();
          Para().AppendText(Piece, &a, S.ImmutableType, S.ImmutableGUID, S.TagGUID);
        }
        break;
      case pdColorTable:
        // A semicolon finishes an entry and starts the next. In a table that opens with one, entry
        // 0 keeps the default colour and the first red, green and blue words fill entry 1, which
        // is the numbering RTF() writes.
        if (Piece == u";") Colors.AddColor();
        break;
      case pdFontTable: {
        // Names can come in pieces: "Sans" stores the name, and a later ";" makes it "Sans;", from
        // which the semicolon is removed again.
        String name = Fonts.GetCurrentFontName() + Piece;
        if (!name.empty() && name.back() == u';') name.pop_back();
        if (!name.empty()) Fonts.SetCurrentFontName(name);
        break;
      }
      default: break;  // pdCustom, pdInfo, pdStyleSheet: dropped
    }
  }

  // Hex escapes collect their bytes until something other than another escape (or a bare
  // line break) follows, so that a run cut into several tokens, and a double-byte
  // character cut between tokens, decode whole. Each escape counts as one fallback
  // character after \u.
  void HexEscapes(const char16_t* B, const char16_t* E) {
    // An escape is four characters long: backslash, apostrophe and two hex digits. Setting bit
    // 0x20 makes letters lower case, so E9 is 14 * 16 + 9 = 233 in either case.
    for (const char16_t* p = B; p + 4 <= E; p += 4) {
      if (SkipChars > 0) {
        --SkipChars;
        continue;
      }
      auto hex = [](char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
      Bytes.push_back(static_cast<uint8_t>(hex(p[2]) * 16 + hex(p[3])));
    }
  }

  // The collected bytes end in a lead byte whose trail byte has not come yet.
  bool OpenLeadByte() const {
    // Walks from the beginning, because a trail byte can have the value of a lead byte. In code
    // page 932 the bytes 81 81 are one complete character and the walk ends at 2, the size; a
    // single 81 also moves to 2, past the size of 1, so its trail byte is still missing.
    size_t i = 0;
    while (i < Bytes.size()) i += IsLeadByte(S.ANSICodePage, Bytes[i]) ? 2 : 1;
    return i > Bytes.size();
  }

  // The collected bytes read in the state's code page: every token that can change the
  // state comes after this.
  void FlushBytes() {
    if (Bytes.empty()) return;
    const String t = TEncoding::GetEncoding(int32_t(S.ANSICodePage))->GetString(Bytes.data(), Bytes.size());
    Bytes.clear();
    if (!t.empty()) Text(t);
  }

  // Text between tokens: after \u its first characters are the fallback; a character right
  // after an escaped lead byte is that byte's trail byte ("\'81B").
  void Plain(const char16_t* B, size_t Length) {
    const size_t skip = std::min(SkipChars, Length);
    SkipChars -= skip;
    B += skip;
    Length -= skip;
    if (Length == 0) return;
    if (!Bytes.empty() && OpenLeadByte() && IsPlainTrailByte(S.ANSICodePage, *B)) {
      Bytes.push_back(static_cast<uint8_t>(*B));
      ++B;
      --Length;
    }
    // The bytes stand before this text in the document, so they are decoded and added first.
    FlushBytes();
    if (Length > 0) Text(String(B, Length));
  }

  // ---- tokens ----------------------------------------------------------------------
  void Token(TRegExScanner& Re, const char16_t* In) {
    // The groups of the expression decide the kind: 1 is a run of hex escapes, 2 a control symbol,
    // 3 a word with its number in 4, and 5 a backslash before a line break. Braces and bare line
    // breaks match without a group and are known by their first character.
    const char16_t* m = In + Re.GroupStart(0);
    if (Re.GroupMatched(1)) return HexEscapes(In + Re.GroupStart(1), In + Re.GroupEnd(1));
    if (*m == u'\r' || *m == u'\n') return;  // bare line breaks: neither text nor the end of a run
    // Hex escapes and bare line breaks have returned above, so a run of bytes may continue across
    // them. From here on a token can change the code page or the group, and the bytes must be
    // decoded in the old state.
    FlushBytes();
    if (*m == u'{' || *m == u'}') {
      SkipChars = 0;  // the fallback of \u ends with its group
      return *m == u'{' ? Push() : Pop();
    }
    const bool isWord = Re.GroupMatched(3);
    const String word = isWord ? String(In + Re.GroupStart(3), In + Re.GroupEnd(3)) : String();
    const bool hasN = isWord && Re.GroupMatched(4);
    const int32_t n = hasN ? WordNumber(In + Re.GroupStart(4), In + Re.GroupEnd(4)) : 0;
    // Stands before the fallback test, so the binary data is jumped over even where the word
    // itself would be skipped. Read as RTF, its bytes could open and close groups.
    if (word == u"bin") {
      if (n > 0) BinarySkip = size_t(n);
      return;
    }
    if (SkipChars > 0) {  // a control word or symbol as fallback counts as one character
      --SkipChars;
      return;
    }
    // A backslash directly before a line break means the same as \par.
    if (Re.GroupMatched(5)) return InBody() ? ParagraphEnd() : void();
    if (Re.GroupMatched(2)) return Symbol(In[Re.GroupStart(2)]);
    // After \* the next words choose a destination through CustomWord. If none is known, pdCustom
    // stays in force until the group closes, and its words and text have no effect.
    if (S.Destination == pdCustom) return CustomWord(word);
    Word(word, hasN, n, hasN ? String(In + Re.GroupStart(4), In + Re.GroupEnd(4)) : String());
  }

  // \~ is a space that does not break and \_ a hyphen that does not break. Symbols without a case,
  // such as the optional hyphen \-, are ignored.
  void Symbol(char16_t C) {
    switch (C) {
      case u'\\':
      case u'{':
      case u'}': Text(String(1, C)); break;
      case u'*': S.Destination = pdCustom; break;
      case u'~': Text(u"\u00A0"); break;
      case u'_': Text(u"\u2011"); break;
      default: break;
    }
  }

  void CustomWord(const String& W) {
    static const struct {
      const char16_t* Word;
      TRTFParseDest Dest;
    } kValueWords[] = {{u"kvfsreal", pdRealFontSize},
                       {u"kvfsdef", pdDefFontSize},
                       {u"kvstrokewidth", pdStrokeWidth},
                       {u"kvshadradius", pdShadowRadius},
                       {u"kvshadoffs", pdShadowOffset},
                       {u"kvstrokewidthf", pdStrokeWidthFactor},
                       {u"kvshadradiusf", pdShadowRadiusFactor},
                       {u"kvshadoffsf", pdShadowOffsetFactor},
                       {u"kvbullettext", pdBulletText},
                       {u"kvasfactor", pdAutoSizeFactor},
                       {u"kvasbaseline", pdAutoSizeBaseLine},
                       {u"kvlmtagguid", pdTagGUID}};
    if (W == u"fldrslt") {
      // A field's result is its shown text, also when written as an optional destination.
      S.Destination = Stack.empty() ? pdDocument : Stack.back().Destination;
      return;
    }
    for (const auto& v : kValueWords)
      if (W == v.Word) {
        // The words of a value group add to the bullet text, so the old one is emptied when the
        // group begins.
        if (v.Dest == pdBulletText) Para().ParagraphAttributes().SetBulletText(String());
        S.Destination = v.Dest;
        return;
      }
  }

  // Shared by the on/off styles; the member pointers name the four methods of one style. \b and
  // \b1 turn it on. \b0 returns a set style to its default, but on a style that is already default
  // it means explicitly off: "\b x\b0" ends in the default, while \b0 right after \plain switches
  // bold off.
  void Toggle(bool HasN, int32_t N, bool (TaeTextAttributes::*UsingDef)() const, void (TaeTextAttributes::*On)(),
              void (TaeTextAttributes::*Off)(), void (TaeTextAttributes::*Default)()) {
    TaeTextAttributes& a = *S.TextAttributes;
    if (!HasN || N != 0)
      (a.*On)();
    else if ((a.*UsingDef)())
      (a.*Off)();
    else
      (a.*Default)();
  }

  // The colour of table entry N, or nullptr for the attribute's default.
  bool TableColor(bool HasN, int32_t N, uint32_t& Color) const {
    // Entry 0 is the default colour, as in the writer's table, so \cf0 and \cf without a number go
    // back to the default and set no colour.
    if (!HasN || N <= 0 || N > Colors.ColorCount()) return false;
    Color = Colors.GetColor(N);
    return true;
  }

  // A font that names no charset takes the document's code page (\ansicpg, \mac).
  uint32_t FontCodePage(int32_t Index) const {
    // Looks for the charset entry itself, because GetFontCharset would answer with a default and
    // hide that the font names none.
    if (Fonts.FontCharsets.find(Index) == Fonts.FontCharsets.end()) return DocumentCodePage;
    const uint32_t cp = CharsetCodePage(Fonts.GetFontCharset(Index));
    return cp ? cp : DocumentCodePage;
  }

  // Applies one control word to the current state, the current paragraph or the tables. Changes to
  // S last until the group closes, when Pop restores the saved state; changes to a paragraph or a
  // table stay. Para() creates a paragraph if there is none, so a paragraph word may come before
  // any text.
  void Word(const String& W, bool HasN, int32_t N, const String& NText) {
    using A = TaeTextAttributes;
    TaeTextAttributes& a = *S.TextAttributes;
    uint32_t color = 0;
    const int32_t id = WordId(W);
    auto is = [id](int32_t X) { return id == X; };
    const bool paragraphWord =
        (id >= w_par && id <= w_kvastextstyle) || is(w_kvlmparatemplatestyle) || is(w_kvparawysiwghidden);
    // The empty branch is deliberate: it stops these words from reaching the branches below, where
    // \pard inside a footnote would reset the paragraph around it.
    if (paragraphWord && !InBody()) {
      // a paragraph word of a note, a header or a skipped destination
    } else if (is(w_par)) {
      ParagraphEnd();
    } else if (is(w_pard)) {
      TaeParagraphAttributes& pa = Para().ParagraphAttributes();
      pa.SetAllDefaults(false, false);
      pa.SetTemplateStyle(0);
      pa.SetSlideMarker(false);
    } else if (is(w_qdef) || is(w_qj)) {
      // Justified text has no alignment of its own here, so \qj falls back to the default like
      // \qdef.
      Para().ParagraphAttributes().SetAlignmentDefault();
    } else if (is(w_ql) || is(w_qc) || is(w_qr)) {
      Para().ParagraphAttributes().SetAlignment(is(w_ql) ? aepaLeft : is(w_qc) ? aepaCenter : aepaRight);
    } else if (is(w_kvslidemarker)) {
      Para().ParagraphAttributes().SetSlideMarker(true);
    } else if (is(w_kvlistlevel)) {
      TaeParagraphAttributes& pa = Para().ParagraphAttributes();
      HasN ? pa.SetListLevel(N) : pa.SetListLevelDefault();
    } else if (is(w_kvbullettype)) {
      TaeParagraphAttributes& pa = Para().ParagraphAttributes();
      // Out-of-range ordinals from outside fall back to the default kind.
      if (HasN && N >= lbtNone && N <= lbtLatinLowerDblParen)
        pa.SetListBulletType(TaeListBulletType(N));
      else
        pa.SetListBulletTypeDefault();
    } else if (is(w_kvlmparalistindexstart)) {
      TaeParagraphAttributes& pa = Para().ParagraphAttributes();
      HasN ? pa.SetListIndexOverride(N) : pa.SetListIndexOverrideDefault();
    } else if (is(w_kvastextstyle)) {
      TaeParagraphAttributes& pa = Para().ParagraphAttributes();
      if (HasN) {
        pa.SetAutoSizeTextStyle(N);
        // Kept in the parser too, so that the following paragraphs start with the same style.
        P.FLastAutoSizeTextStyle = N;
      }
    } else if (is(w_fonttbl)) {
      // The destination words need no counterpart that ends them: the enclosing state still has
      // its old destination and returns at the closing brace.
      S.Destination = pdFontTable;
    } else if (is(w_kvspellignoreallwords)) {
      S.Destination = pdIgnoreAllWords;
    } else if (is(w_colortbl)) {
      S.Destination = pdColorTable;
    } else if (is(w_info)) {
      S.Destination = pdInfo;
    } else if (is(w_stylesheet)) {
      S.Destination = pdStyleSheet;
    } else if (is(w_kvlmtexttag)) {
      if (!HasN || N != 0) {
        S.ImmutableType = itTagText;
        // A new identifier for every span keeps two adjacent ones apart, and text pieces read
        // until the span ends share it.
        S.ImmutableGUID = MakeGUIDString(true);
        S.TagGUID.clear();  // a new span names its own token
      } else {
        S.ImmutableType = itNone;
        S.ImmutableGUID = MakeGUIDString(false);
        S.TagGUID.clear();
      }
    } else if (is(w_kvlumorascene)) {
      // Run() has marked the document as coming from outside; this word withdraws that. Without a
      // number the version is 1.
      D.SetExternalFormattedTextSource(false);
      D.SetVersion(HasN ? N : 1);
    } else if (is(w_ansicpg)) {
      // Sets the code page for the text that follows and the one that \plain and fonts without a
      // charset go back to.
      if (HasN) DocumentCodePage = S.ANSICodePage = uint32_t(N);
    } else if (is(w_deff)) {
      if (HasN) S.DefaultFontIndex = N;
    } else if (is(w_uc)) {
      if (HasN) S.UnicodeSkipChars = std::max(0, N);
    } else if (is(w_u)) {
      if (HasN) {
        Text(String(1, char16_t(N < 0 ? N + 65536 : N)));  // the low 16 bits
        SkipChars = size_t(S.UnicodeSkipChars);
      }
    } else if (is(w_kvignorespelling)) {
      a.SetMisspelled(!HasN || N != 0 ? -2 : -1);
    } else if (is(w_kvlmtemplatestyle)) {
      a.SetTemplateStyle(N);
    } else if (is(w_kvlmparatemplatestyle)) {
      Para().ParagraphAttributes().SetTemplateStyle(N);
    } else if (is(w_kvparawysiwghidden)) {
      Para().SetWYSIWYGHidden(true);
    } else if (is(w_plain)) {
      // Also resets what is not a text attribute: the fallback count returns to 1, the code page
      // to the document's, and hidden text ends.
      a.SetAllDefault();
      S.UnicodeSkipChars = 1;
      S.ANSICodePage = DocumentCodePage;
      S.Hidden = false;
    } else if (is(w_fs)) {
      // The number counts half points, so \fs25 is 12.5.
      if (HasN) a.SetSizeRaw(float(N) / 2);
    } else if (is(w_kvfsauto)) {
      a.SetSizeDefault();
    } else if (is(w_b)) {
      Toggle(HasN, N, &A::UsingDefBold, &A::SetBoldOn, &A::SetBoldOff, &A::SetBoldDefault);
    } else if (is(w_i)) {
      Toggle(HasN, N, &A::UsingDefItalic, &A::SetItalicOn, &A::SetItalicOff, &A::SetItalicDefault);
    } else if (is(w_ul) || is(w_ulnone)) {
      Toggle(HasN || is(w_ulnone), is(w_ulnone) ? 0 : N, &A::UsingDefUnderline, &A::SetUnderlineOn, &A::SetUnderlineOff,
             &A::SetUnderlineDefault);
    } else if (is(w_strike)) {
      Toggle(HasN, N, &A::UsingDefStrikethrough, &A::SetStrikeThroughOn, &A::SetStrikeThroughOff,
             &A::SetStrikeThroughDefault);
    } else if (is(w_super)) {
      Toggle(HasN, N, &A::UsingDefSuperscript, &A::SetSuperscriptOn, &A::SetSuperscriptOff, &A::SetSuperscriptDefault);
    } else if (is(w_sub)) {
      Toggle(HasN, N, &A::UsingDefSubscript, &A::SetSubscriptOn, &A::SetSubscriptOff, &A::SetSubscriptDefault);
    } else if (is(w_nosupersub)) {
      a.SetSuperscriptDefault();
      a.SetSubscriptDefault();
    } else if (is(w_outl) || is(w_kvstroke)) {
      Toggle(HasN, N, &A::UsingDefStrokeOn, &A::SetStrokeOn, &A::SetStrokeOff, &A::SetStrokeOnDefault);
    } else if (is(w_shad)) {
      Toggle(HasN, N, &A::UsingDefShadowOn, &A::SetShadowOn, &A::SetShadowOff, &A::SetShadowOnDefault);
    } else if (is(w_cf)) {
      TableColor(HasN, N, color) ? a.SetColor(color) : a.SetColorDefault();
    } else if (is(w_cb) || is(w_highlight)) {
      TableColor(HasN, N, color) ? a.SetBGColor(color) : a.SetBGColorDefault();
    } else if (is(w_f)) {
      // The word has two meanings. In the text it selects a font, and the document's default font
      // number selects the default attribute, not a name. In the font table it starts an entry, to
      // which the name and \fcharset that follow belong.
      if (S.Destination == pdDocument) {
        if (HasN && N != S.DefaultFontIndex) {
          a.SetFont(Fonts.GetFontName(N));
          // The font's charset decides how later hex escapes are decoded, so font and code page
          // change together.
          S.ANSICodePage = FontCodePage(N);
        } else {
          a.SetFontDefault();
          S.ANSICodePage = FontCodePage(S.DefaultFontIndex);
        }
      } else if (S.Destination == pdFontTable && HasN) {
        Fonts.ResetFontIndex(N);
        Fonts.SetCurrentFontIndex(N);
      }
    } else if (is(w_fcharset)) {
      if (S.Destination == pdFontTable && HasN) Fonts.SetCurrentFontCharset(N);
    } else if (is(w_fntnamaut)) {
      a.SetFontDefault();
    } else if (is(w_kvtxtalpha)) {
      HasN ? a.SetAlpha(uint8_t(N & 0xFF)) : a.SetAlphaDefault();
    } else if (is(w_kvnotbold)) {
      a.SetBoldOff();
    } else if (is(w_kvnotitalic)) {
      a.SetItalicOff();
    } else if (is(w_kvnotstrike)) {
      a.SetStrikeThroughOff();
    } else if (is(w_kvnotul)) {
      a.SetUnderlineOff();
    } else if (is(w_kvnotsuper)) {
      a.SetSuperscriptOff();
    } else if (is(w_kvnotsub)) {
      a.SetSubscriptOff();
    } else if (is(w_kvnotstroke)) {
      a.SetStrokeOff();
    } else if (is(w_kvnotshad)) {
      a.SetShadowOff();
    } else if (is(w_kvstrokecolor)) {
      TableColor(HasN, N, color) ? a.SetStrokeColor(color) : a.SetStrokeColorDefault();
    } else if (is(w_kvshadcolor)) {
      TableColor(HasN, N, color) ? a.SetShadowColor(color) : a.SetShadowColorDefault();
    } else if (is(w_kvstrokealpha)) {
      HasN ? a.SetStrokeAlpha(uint8_t(N & 0xFF)) : a.SetStrokeAlphaDefault();
    } else if (is(w_kvshadalpha)) {
      HasN ? a.SetShadowAlpha(uint8_t(N & 0xFF)) : a.SetShadowAlphaDefault();
    } else if (is(w_kvstrokewidth) || is(w_kvstrokewidthf)) {
      // Here the plain word matters only without a number or with a negative one, meaning the
      // default. An actual width arrives as the text of a value group and is set in Text().
      if (!HasN || N < 0) a.SetStrokeWidthDefault();
    } else if (is(w_kvstrokejoin)) {
      // The range is tested before the cast, so a number from a document cannot become an enum
      // value outside the known ones.
      HasN&& N >= 0 && N <= 2 ? a.SetStrokeJoin(TaeStrokeJoin(N)) : a.SetStrokeJoinDefault();
    } else if (is(w_kvstrokepos)) {
      HasN&& N >= 0 && N <= 2 ? a.SetStrokePosition(TaeStrokePosition(N)) : a.SetStrokePositionDefault();
    } else if (is(w_kvshadradius) || is(w_kvshadradiusf)) {
      if (!HasN) a.SetShadowRadiusDefault();
    } else if (is(w_kvshadangle)) {
      HasN ? a.SetShadowAngle(N) : a.SetShadowAngleDefault();
    } else if (is(w_kvshadoffs) || is(w_kvshadoffsf)) {
      if (!HasN) a.SetShadowOffsetDefault();
    } else if (is(w_red) || is(w_green) || is(w_blue)) {
      if (S.Destination == pdColorTable) {
        const uint8_t v = uint8_t(N & 0xFF);
        is(w_red) ? Colors.SetLastColorR(v) : is(w_green) ? Colors.SetLastColorG(v) : Colors.SetLastColorB(v);
      }
    } else if (is(w_tab) || is(w_line) || is(w_emdash) || is(w_endash) || is(w_emspace) || is(w_enspace) ||
               is(w_bullet) || is(w_lquote) || is(w_rquote) || is(w_ldblquote) || is(w_rdblquote)) {
      static const struct {
        const char16_t* Word;
        char16_t C;
      } kChars[] = {{u"tab", u'\t'},           {u"line", u'\u2028'},     {u"emdash", u'\u2014'},
                    {u"endash", u'\u2013'},    {u"emspace", u'\u2003'},  {u"enspace", u'\u2002'},
                    {u"bullet", u'\u2022'},    {u"lquote", u'\u2018'},   {u"rquote", u'\u2019'},
                    {u"ldblquote", u'\u201C'}, {u"rdblquote", u'\u201D'}};
      // Goes through Text(), so these characters respect hidden text, skipped groups and waiting
      // cell ends like ordinary ones.
      for (const auto& c : kChars)
        if (W == c.Word) Text(String(1, c.C));
    } else if (is(w_pict)) {
      // Picture data is skipped until the group closes. The text of the number is compared, so
      // \pict without a number, where NText is empty, also skips; \pict0 does not.
      S.Ignore = NText != u"0";
    } else if (is(w_mac) || is(w_pc) || is(w_pca)) {
      DocumentCodePage = S.ANSICodePage = is(w_mac) ? 10000 : is(w_pc) ? 437 : 850;
    } else if (is(w_v)) {
      S.Hidden = !HasN || N != 0;
    } else if (is(w_footnote) || (id >= w_header && id <= w_footerf)) {
      S.Ignore = true;  // notes, headers and footers are not the document's text
    } else if (is(w_cell) || is(w_nestcell)) {
      // Merely counted: PendingSeparators turns the count into tabs once more text arrives in the
      // paragraph.
      if (InBody()) ++PendingCells;
    } else if (is(w_row) || is(w_nestrow)) {
      if (InBody()) ParagraphEnd();
    } else if (is(w_sect)) {
      // A section's last paragraph may end with \sect instead of \par.
      if (InBody() && Current && !Current->Text().empty()) ParagraphEnd();
    } else if (is(w_page)) {
      // A page break before any text of a paragraph adds nothing. After text it waits, and becomes
      // a line separator if more text follows before the paragraph ends.
      if (InBody() && Current && !Current->Text().empty()) PendingLineBreak = true;
    }
  }

  TaeRTFParser& P;
  TaeTextData& D;
  const TaeParagraphAttributes* DefaultPara;
  // The state of the innermost open group. Stack holds the enclosing ones, outermost first, so an
  // empty Stack means that the reader is outside any group.
  TRTFParseState S;
  std::vector<TRTFParseState> Stack;
  TaeRTFColorTable Colors;
  TaeRTFFontTable Fonts;
  Ref<TkvDPIHelper> DPI;
  uint32_t DocumentCodePage = 1252;
  // Owned by the document. Null between the end of one paragraph and the first word or text of the
  // next, so code that must not create a paragraph tests it directly instead of calling Para().
  TaeRawParagraph* Current = nullptr;
  bool ParagraphEnded = false;
  // Collected in pieces and handed to the document at the end of Run(), when the comma-separated
  // list is complete.
  String IgnoreAllText;
  // Fallback characters of \u still to skip; data characters of \bin to skip.
  size_t SkipChars = 0;
  size_t BinarySkip = 0;
  // Bytes of hex escapes not yet decoded.
  std::vector<uint8_t> Bytes;
  // Cell ends and a page break waiting for the next text of the paragraph.
  int32_t PendingCells = 0;
  bool PendingLineBreak = false;
};

// ---------------------------------------------------------------------------
// TaeRTFParser
// ---------------------------------------------------------------------------

TaeRTFParser::TaeRTFParser() = default;

TaeRTFParser::~TaeRTFParser() = default;

// Fails for a null TextData only; damaged RTF is read as far as it makes sense and still returns
// true. The expression is compiled on the first call and kept, so converting several texts with
// one parser saves that work.
bool TaeRTFParser::RTFToTextData(const String& RTF, TaeTextData* TextData,
                                 const TaeTextAttributes* DefaultTextAttributes,
                                 const TaeParagraphAttributes* DefaultParagraphAttributes) {
  if (!TextData) return false;
  if (!RegexRTFTag) RegexRTFTag = std::make_unique<TRegExScanner>(kTokenExpression);
  // Blanks after the last brace lie outside any group and would otherwise be read as document
  // text.
  size_t b = 0, e = RTF.size();
  while (b < e && RTF[b] <= u' ') ++b;
  while (e > b && RTF[e - 1] <= u' ') --e;
  TRTFRead read(*this, *TextData, DefaultTextAttributes, DefaultParagraphAttributes);
  read.Run(RTF.substr(b, e - b));
  return true;
}

// The handlers see clones, so exporting leaves TextData as it is. RTF() comes last because it
// assembles the header from the tables and the word list filled before it.
String TaeRTFParser::TextDataToRTF(const TaeTextData& TextData) {
  TaeRTFWriter w;
  w.SetOnGetRunAttribtues(OnGetRunAttribtues);
  w.SetOnGetParagraphAttribtues(OnGetParagraphAttribtues);
  w.AddTextData(TextData);
  w.SpellIgnoreAllWords().Assign(TextData.SpellIgnoreAllWords());
  return w.RTF();
}

String TextDataRTF(const TaeTextData& TextData) { return TaeRTFParser().TextDataToRTF(TextData); }

String TaeTextData::RTF() const { return TextDataRTF(*this); }

void TaeTextData::SetRTF(const String& Value) {
  TaeRTFParser parser;
  if (!parser.RTFToTextData(Value, this, nullptr, nullptr)) Clear();
}

void RTFToStringList(const String& RTF, TStrings& List) {
  TaeTextData d;
  TaeRTFParser parser;
  if (parser.RTFToTextData(RTF, &d, nullptr, nullptr))
    d.SaveToStringList(List);
  else
    List.Clear();
}

// Without joining, every line ends in CR LF, the last one too. Joining takes effect from two lines
// on, so a single line keeps its line end even then, and no lines give an empty string. The lines
// "a", "" and "b" join to "a b".
String RTFToPlainText(const String& RTF, bool JoinWithSpaces) {
  TStringList lines;
  RTFToStringList(RTF, lines);
  String r;
  if (!JoinWithSpaces || lines.Count() <= 1) {
    for (int32_t i = 0; i < lines.Count(); ++i) r += lines.Get(i) + u"\r\n";
    return r;
  }
  r = lines.Get(0);
  // Empty lines are left out so that they do not produce double spaces.
  for (int32_t i = 1; i < lines.Count(); ++i)
    if (!lines.Get(i).empty()) r.append(u" ").append(lines.Get(i));
  return r;
}

// The list is sorted before the words are added because ignoring duplicates works on sorted lists.
// What List held before is gone, and it stays sorted for the caller. OrData is passed on with the
// words.
bool RTFToWordList(const String& RTF, TStringList& List, int32_t OrData) {
  List.Clear();
  List.SetSorted(true);
  List.SetDuplicates(dupIgnore);
  TaeTextData d;
  TaeRTFParser parser;
  if (!parser.RTFToTextData(RTF, &d, nullptr, nullptr)) return false;
  d.AddParsedWordListToStringList(List, OrData);
  return true;
}
