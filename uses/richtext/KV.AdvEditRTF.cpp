#include "KV.AdvEditRTF.h"

#include <algorithm>

#include "KV.DPIHelper.h"
#include "KV.Utils.h"
#include "System.SysUtils.h"

namespace {

const char16_t kCRLF[] = u"\r\n";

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

int32_t TaeRTFColorTable::GetColorIndex(uint32_t Color) {
  const auto it = std::find(Colors.begin(), Colors.end(), Color);
  if (it != Colors.end()) return static_cast<int32_t>(it - Colors.begin());
  Colors.push_back(Color);
  return ColorCount() - 1;
}

uint32_t TaeRTFColorTable::GetColor(int32_t Index) const {
  if (Index < 0 || Index >= ColorCount()) return Colors.empty() ? 0 : Colors[0];
  return Colors[static_cast<size_t>(Index)];
}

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

void TaeRTFWriter::Word(const String& W) {
  RTFContent += W;
  FLastDelim = true;
}

void TaeRTFWriter::Word(const String& W, int64_t N) {
  RTFContent += W;
  RTFContent += IntToStr(N);
  FLastDelim = true;
}

void TaeRTFWriter::ValueGroup(const String& W, const String& Value) {
  RTFContent += u"{\\*\\" + W + u" " + Value + u"}";
  FLastDelim = false;
}

String TaeRTFWriter::Real(double V) const { return FormatFloatG(V); }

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
  WriteRange(RawParagraph, StartPos, Count, true, true, false);
}

void TaeRTFWriter::AddParagraphAuto(const TaeRawParagraph& RawParagraph, int32_t StartPos, int32_t Count,
                                    bool EndWithSpace) {
  const bool reachesEnd = StartPos + Count - 1 >= RawParagraph.TextLength();
  WriteRange(RawParagraph, StartPos, Count, StartPos <= 1, reachesEnd && !EndWithSpace, reachesEnd && EndWithSpace);
}

void TaeRTFWriter::AddTextData(const TaeTextData& TextData) {
  const int32_t n = TextData.ParagraphCount();
  for (int32_t i = 0; i < n; ++i) {
    const TaeRawParagraph& p = *TextData.Paragraphs(i);
    WriteRange(p, 1, p.TextLength(), true, i + 1 < n || p.EndsWithParaSeparator(), false);
  }
}

void TaeRTFWriter::AddTextData(const TaeTextData& TextData, int32_t TextPosFirst, int32_t TextPosLast,
                               bool EndWithSpace) {
  if (TextData.ParagraphCount() == 0 || TextPosLast < TextPosFirst) return;
  EndWithSpace = EndWithSpace || TextData.IsPartialParagraph(TextPosFirst, TextPosLast);
  const int32_t first = TextData.GetParagraphAtCharIndex(TextPosFirst);
  const int32_t last = TextData.GetParagraphAtCharIndex(TextPosLast);
  for (int32_t i = first; i <= last; ++i) {
    const TaeRawParagraph& p = *TextData.Paragraphs(i);
    const int32_t start = i == first ? TextData.GetIndexInParagraph(TextPosFirst) : 1;
    const int32_t end = i == last ? TextData.GetIndexInParagraph(TextPosLast) : p.TextLength();
    AddParagraphAuto(p, start, end - start + 1, EndWithSpace && i == last);
  }
}

void TaeRTFWriter::WriteRange(const TaeRawParagraph& P, int32_t StartPos, int32_t Count, bool OpenGroup,
                              bool CloseGroup, bool TrailingSpace) {
  RTFContent += kCRLF;
  if (OpenGroup) {
    RTFContent += u"{";
    Word(u"\\pard");
    WriteParagraphWords(P);
  }
  FLastAttributes = nullptr;
  FSpans.assign(1, ImmutableTagNone);
  const String& text = P.Text();
  if (StartPos >= 1 && StartPos <= P.TextLength() && Count > 0) {
    const int32_t end = std::min(StartPos + Count - 1, P.TextLength());
    for (int32_t pos = StartPos; pos <= end; ++pos)
      WriteChar(P, *P.GetRunAtPos(pos), text[static_cast<size_t>(pos - 1)]);
    if (TrailingSpace) WriteChar(P, *P.GetRunAtPos(StartPos + Count), u' ');
  }
  while (FSpans.size() > 1) {
    FSpans.pop_back();
    RTFContent += u"}";
    FLastDelim = false;
  }
  if (CloseGroup) {
    RTFContent += u"\\par}";
    FLastDelim = false;
  } else if (FLastDelim) {
    RTFContent += u" ";
    FLastDelim = false;
  }
}

void TaeRTFWriter::WriteParagraphWords(const TaeRawParagraph& P) {
  std::unique_ptr<TaeParagraphAttributes> copy;
  const TaeParagraphAttributes* pa = &P.ParagraphAttributes();
  if (FOnGetParagraphAttribtues) {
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
  Word(kAlign[std::min<int>(pa->Alignment(), 2)]);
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
    ValueGroup(u"kvasfactor", Real(factor));
    ValueGroup(u"kvasbaseline", Real(base));
    Word(u"\\kvastextstyle", style);
    FLastAutoSizeInited = true;
    FLastAutoSizeFactor = factor;
    FLastAutoSizeBaseLine = base;
    FLastAutoSizeTextStyle = style;
  } else if (FLastAutoSizeInited) {
    ValueGroup(u"kvasfactor", u"0");
    FLastAutoSizeInited = false;
    FLastAutoSizeFactor = FLastAutoSizeBaseLine = 0;
    FLastAutoSizeTextStyle = 0;
  }
}

void TaeRTFWriter::WriteChar(const TaeRawParagraph& P, const TaeTextRunAttributes& Run, char16_t C) {
  // Span marks.
  if (Run.ImmutableGUID != FSpans.back()) {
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
  if (FOnGetRunAttribtues) {
    auto copy = a->Clone();
    FOnGetRunAttribtues(this, P, *copy);
    auto& kept = FAttributes[copy->AttributesHash()];
    if (!kept) kept = std::move(copy);
    a = kept.get();
  }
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

  // The character.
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
    if (FLastDelim) RTFContent.push_back(u' ');
    RTFContent.push_back(C);
    FLastDelim = false;
  } else {
    AppendUnicodeEscape(RTFContent, C);
    FLastDelim = false;
  }
}

void TaeRTFWriter::WriteAttributes(const TaeTextAttributes& A, TaeTextAttributeVars V) {
  auto toggle = [&](TaeAttributeVar Var, TaeTextStyle On, const char16_t* Default, const char16_t* OnForm,
                    const String& OffForm) {
    if (!V.Contains(Var)) return;
    const TaeTextStyles s = A.Style();
    if (s.Contains(On))
      Word(OnForm);
    else if (s.Contains(TaeTextStyle(On + 1)))
      Word(OffForm);
    else
      Word(Default);
  };
  auto optional = [&](TaeAttributeVar Var, const char16_t* W, bool UsingDefault, int64_t Value) {
    if (!V.Contains(Var)) return;
    if (UsingDefault)
      Word(W);
    else
      Word(W, Value);
  };
  auto factor = [&](TaeAttributeVar Var, const char16_t* W, bool UsingDefault, float Value) {
    if (!V.Contains(Var)) return;
    if (UsingDefault)
      Word(String(u"\\") + W);
    else
      ValueGroup(W, Real(Value));
  };

  if (V.Contains(avTemplateStyle)) Word(u"\\kvlmtemplatestyle", std::max(0, A.TemplateStyle()));
  if (V.Contains(avFont)) Word(u"\\f", FontIndex(A));
  if (V.Contains(avSize)) {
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

String TaeRTFWriter::RTF() const {
  String r = u"{\\rtf1\\ansi\\deff0\\kvlumorascene2\r\n{\\fonttbl{\\f0 Tahoma;}";
  for (size_t i = 0; i < FontList.size(); ++i)
    r += u"{\\f" + IntToStr(static_cast<int32_t>(i + 1)) + u" " + EscapeRTFText(FontList[i]) + u";}";
  r += u"}\r\n{\\colortbl ;";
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
// TaeRTFParser
// ---------------------------------------------------------------------------

String TaeRTFParser::TextDataToRTF(const TaeTextData& TextData) {
  TaeRTFWriter w;
  w.SetOnGetRunAttribtues(OnGetRunAttribtues);
  w.SetOnGetParagraphAttribtues(OnGetParagraphAttribtues);
  w.AddTextData(TextData);
  w.SpellIgnoreAllWords().Assign(TextData.SpellIgnoreAllWords());
  return w.RTF();
}

String TextDataRTF(const TaeTextData& TextData) { return TaeRTFParser().TextDataToRTF(TextData); }
