/*
 * Turns stored kinds, element UIDs and style numbers into names, rows, bits and related kinds by
 * way of switches and constant tables, and compares style sections. Element lookups form a chain:
 * SplitElementUID strips the mirror suffix and the number, IndexOfThemeElement matches what is
 * left against the table, and the record and bit lookups build on that row. Lists and hint texts
 * that need String objects are built once, on the first call, and then shared by reference.
 * PropertySectionsEqual and PropertySectionIsEmpty can add an empty section to the sets they get,
 * so callers must treat them as writes.
 */
#include "LM.PresentationsShared.h"

#include "KV.AdvEditTextData.h"
#include "KV.AdvEditUtils.h"
#include "KV.MediaUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

constexpr TResStringRec SDoubleClickToEdit{u"SDoubleClickToEdit", u"Double click to edit"};
constexpr TResStringRec SThemeHintTitle{u"SThemeHintTitle", u"title"};
constexpr TResStringRec SThemeHintSubtitle{u"SThemeHintSubtitle", u"subtitle"};
constexpr TResStringRec SThemeHintContent{u"SThemeHintContent", u"content"};
constexpr TResStringRec SThemeHintSong{u"SThemeHintSong", u"song"};
constexpr TResStringRec SThemeHintScripture{u"SThemeHintScripture", u"scripture"};
constexpr TResStringRec SThemeHintPhoto{u"SThemeHintPhoto", u"photo"};
constexpr TResStringRec SThemeHintPhoto2{u"SThemeHintPhoto2", u"photo2"};
constexpr TResStringRec SThemeHintPhoto3{u"SThemeHintPhoto3", u"photo3"};
constexpr TResStringRec SThemeHintCopyright{u"SThemeHintCopyright", u"copyright"};
constexpr TResStringRec SThemeHintFooter{u"SThemeHintFooter", u"footer"};
constexpr TResStringRec SThemeHintSlideNo{u"SThemeHintSlideNo", u"slideno"};

// Holds only pointers and enumeration values so that the table can be constexpr; the hint is
// loaded through its pointer when ThemeElements() builds the String records. CONTENT and
// CONTENT_PRESENTATION point to the same hint.
struct TThemeElementRow {
  const char16_t* UID;
  const TResStringRec* Hint;  // null: no hint text
  TkvTextPushType PushType;
  TkvSlideElementStyleType ElementStyleType;
};

// Row order is the theme type index (and the layout bit): never reorder.
constexpr TThemeElementRow ThemeElementRows[ThemeElementCount] = {
    {u"BACKGROUND", nullptr, tptNone, estNone},
    {u"AUDIO", nullptr, tptNone, estNone},
    {u"TITLE", &SThemeHintTitle, tptNone, estTitle},
    {u"SUBTITLE", &SThemeHintSubtitle, tptNone, estSubTitle},
    {u"CONTENT", &SThemeHintContent, tptTarget, estNone},
    {u"CONTENT_SONG", &SThemeHintSong, tptTarget, estSong},
    {u"CONTENT_SCRIPTURE", &SThemeHintScripture, tptTarget, estScripture},
    {u"CONTENT_PRESENTATION", &SThemeHintContent, tptTarget, estPresentation},
    {u"PHOTO", &SThemeHintPhoto, tptNone, estNone},
    {u"PHOTO:2", &SThemeHintPhoto2, tptNone, estNone},
    {u"PHOTO:3", &SThemeHintPhoto3, tptNone, estNone},
    {u"COPYRIGHT", &SThemeHintCopyright, tptSource, estCopyright},
    {u"FOOTER", &SThemeHintFooter, tptNone, estNone},
    {u"SLIDENO", &SThemeHintSlideNo, tptNone, estNone},
    {u"NEXT_SLIDE", nullptr, tptSource, estFoldBackNextItem},
    {u"FOLDBACK_TARGET", nullptr, tptTarget, estFoldBack},
    {u"FOLDBACK_CLOCK", nullptr, tptSource, estFoldBackClock},
    {u"FOLDBACK_SI", nullptr, tptSource, estFoldBackSI},
    {u"NURSERY_ALERT", nullptr, tptNone, estNurseryAlert},
    {u"MESSAGE_ALERT", nullptr, tptNone, estMessageAlert},
    {u"ALT_TARGET", nullptr, tptNone, estFoldBack},
};

constexpr int32_t CopyrightRow = 11;

// The row is not the style number: style 201 sits in row 5. Style 0 is the root and every other
// row inherits straight from it, so a chain of bases is at most one step long. With fewer rows
// than TemplateStyleCount the rest would be zero-filled without a compile error and look like more
// entries for style 0.
constexpr std::array<TTemplateStyleInfo, TemplateStyleCount> TemplateStyleRows = {{
    {0, -1, false},  {100, 0, true},  {101, 0, false}, {102, 0, true},  {103, 0, false}, {201, 0, false},
    {202, 0, true},  {203, 0, false}, {300, 0, true},  {301, 0, false}, {302, 0, false}, {303, 0, false},
    {304, 0, false}, {305, 0, false}, {306, 0, false}, {307, 0, false}, {308, 0, false}, {309, 0, false},
    {400, 0, false}, {401, 0, false}, {402, 0, false}, {500, 0, false}, {600, 0, false},
}};

// Ordinals 1 to 5 are the five media kinds in every one of the kind enumerations.
template <typename To, typename From>
To MediaKind(From Value, To None) {
  // To is deduced from None, so the none member passed in also picks the target enumeration.
  // Ordinal 3 becomes member 3 of To, while 0 or 6 gives None. The cast is unchecked: renumbering
  // the media kinds in one enumeration alone would silently map them to the wrong kind.
  auto Ordinal = static_cast<uint8_t>(Value);
  return Ordinal >= 1 && Ordinal <= 5 ? static_cast<To>(Ordinal) : None;
}

// Empty keys and those beginning with "$", "@" or "!" are reserved marks of a style.
bool IsReservedKey(const String& Key) { return Key.empty() || Key[0] == u'$' || Key[0] == u'@' || Key[0] == u'!'; }

// The nested set of Section, created empty when missing; null when the name holds a
// plain value instead of a set.
TkvPropertySet* SectionOf(TkvPropertySet& Properties, const String& Section) {
  return Properties.Field(Section, true, dtPropSet)->GetPropSet();
}

}  // namespace

// The local static is initialized once even when several threads make the first call. The hints
// keep the wording loaded then, and a row with a null Hint gets an empty text.
const std::array<TThemeElementInfo, ThemeElementCount>& ThemeElements() {
  static const std::array<TThemeElementInfo, ThemeElementCount> Rows = [] {
    std::array<TThemeElementInfo, ThemeElementCount> R;
    for (int32_t i = 0; i < ThemeElementCount; ++i) {
      const TThemeElementRow& Row = ThemeElementRows[i];
      R[i] = TThemeElementInfo{Row.UID, Row.Hint ? LoadResString(*Row.Hint) : String(), Row.PushType,
                               Row.ElementStyleType};
    }
    return R;
  }();
  return Rows;
}

const std::array<TTemplateStyleInfo, TemplateStyleCount>& TemplateStyles() { return TemplateStyleRows; }

// Like the lists below, built on first use rather than at program start, so that it can be called
// during the initialization of other globals; the reference stays valid afterwards.
const std::vector<String>& VideoFileExts() {
  static const std::vector<String> Exts = {u".mp4", u".m4v",  u".mv4", u".wmv", u".mov", u".qt",   u".mqv",
                                           u".avi", u".mpeg", u".mpg", u".mp2", u".m2v", u".m2ts", u".gif",
                                           u".flv", u".webm", u".mkv", u".ogv", u".3gp", u".3g2"};
  return Exts;
}

const std::vector<String>& PowerPointFileExts() {
  static const std::vector<String> Exts = {u".ppt", u".pps", u".pptx", u".pptm", u".ppsx", u".ppsm"};
  return Exts;
}

const std::vector<String>& PresentationPackageFileExts() {
  static const std::vector<String> Exts = {u".lmpx"};
  return Exts;
}

const std::vector<String>& ThemePackageFileExts() {
  static const std::vector<String> Exts = {u".lmtx"};
  return Exts;
}

TkvMediaType PresentationTypeToMediaType(TkvPresentationType Value) { return MediaKind(Value, mtNone); }
TkvPresentationType MediaTypeToPresentationType(TkvMediaType Value) { return MediaKind(Value, ptNone); }
TkvSlideElementType MediaTypeToSlideElementType(TkvMediaType Value) { return MediaKind(Value, etNone); }
TkvShowResourceType MediaTypeToShowResourceType(TkvMediaType Value) { return MediaKind(Value, rtNone); }
TkvPresentationType ShowResourceTypeToPresentationType(TkvShowResourceType Value) { return MediaKind(Value, ptNone); }
TkvMediaType ShowResourceTypeToMediaType(TkvShowResourceType Value) { return MediaKind(Value, mtNone); }

// Six kinds answer true but the ordinal conversions above carry only five, so a true answer does
// not promise that PresentationTypeToMediaType returns something other than mtNone.
bool IsMediaPresentationType(TkvPresentationType Value) {
  switch (Value) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio:
    case ptWeb: return true;
    default: return false;
  }
}

bool IsThemePresentationType(TkvPresentationType Value) {
  switch (Value) {
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme:
    case ptFoldBack: return true;
    default: return false;
  }
}

// The fallback differs from that of ThemeTypeForPresentationType: ptVideo gives
// CONTENT_PRESENTATION here but ptSongTheme there. Do not derive one answer from the other.
String ContentUIDForPresentationType(TkvPresentationType Value) {
  switch (Value) {
    case ptSong:
    case ptSongTheme: return u"CONTENT_SONG";
    case ptScripture:
    case ptScriptureTheme: return u"CONTENT_SCRIPTURE";
    default: return u"CONTENT_PRESENTATION";
  }
}

TkvPresentationType ThemeTypeForPresentationType(TkvPresentationType Value) {
  switch (Value) {
    case ptScripture:
    case ptScriptureTheme: return ptScriptureTheme;
    case ptPresentation:
    case ptPresentationTheme: return ptPresentationTheme;
    default: return ptSongTheme;
  }
}

// rtBuildVideo shares the table of rtVideo, so the table name alone does not tell the two kinds
// apart. The empty result must be tested before the name goes into a query.
String ResourceTableName(TkvShowResourceType Value) {
  switch (Value) {
    case rtVideo:
    case rtBuildVideo: return u"resource_video";
    case rtImage: return u"resource_image";
    case rtFeed: return u"resource_feed";
    case rtDVD: return u"resource_dvd";
    case rtAudio: return u"resource_audio";
    case rtText: return u"resource_text";
    case rtColor: return u"resource_color";
    case rtGradient: return u"resource_gradient";
    case rtPowerPoint: return u"resource_powerpoint";
    case rtWeb: return u"resource_web";
    case rtShape: return u"resource_shape";
    case rtBuildVideoControl: return u"resource_buildvideocontrol";
    default: return String();
  }
}

// Easy to mix up: the key "Background" belongs to fsElement, while fsBackground gives
// "SlideBackground".
String FillSectionKey(TkvFillSection Value) {
  switch (Value) {
    case fsElement: return u"Background";
    case fsText: return String();
    case fsMedia: return u"Foreground";
    // A stored value outside the list reads as fsBackground, the first member.
    default: return u"SlideBackground";
  }
}

String DisplayModeToStr(TkvPresentationDisplayMode Value) {
  switch (Value) {
    case dmEdit: return u"Edit";
    case dmPreview: return u"Preview";
    case dmPreviewEdit: return u"PreviewEdit";
    case dmLive: return u"Live";
    case dmFoldBack: return u"FoldBack";
    case dmPreviewTransition: return u"PreviewTran";
    case dmPreviewEditorTransition: return u"PreviewEditorTran";
    case dmThumbs: return u"Thumbs";
    default: return u"unknown";
  }
}

String DisplayTypeToStr(TkvPresentationDisplayType Value) {
  switch (Value) {
    case dtMain: return u"Main";
    case dtFoldBack: return u"FoldBack";
    case dtAltOutput: return u"AltOutput";
    default: return u"unknown";
  }
}

// The order decides for an extension found in more than one list: "a.gif" gives ptVideo because
// the video list is asked before the image list.
TkvPresentationType PresentationTypeFromFileName(const String& FileName) {
  if (FileExtInList(VideoFileExts(), FileName)) return ptVideo;
  if (FileExtInList(ImageFileExts(), FileName)) return ptImage;
  if (FileExtInList(AudioFileExts(), FileName)) return ptAudio;
  if (FileExtInList(PowerPointFileExts(), FileName)) return ptPowerPoint;
  if (FileExtInList(PresentationPackageFileExts(), FileName)) return ptPresentation;
  if (FileExtInList(ThemePackageFileExts(), FileName)) return ptTheme;
  return ptNone;
}

// Every member of Types must be accepted, not just one. On a ptSong item with Allowed true,
// {ptVideo, ptSong} fits, but {ptVideo, ptPresentation} does not, because ptPresentation is
// missing from the song's set.
bool PresentationTypeFitsContexts(TkvPresentationType PresentationType, const TkvPresentationTypes& Types,
                                  bool Allowed) {
  if (PresentationType == ptNone) return true;
  // Stays empty for kinds without a case below, so those items refuse every non-empty Types.
  TkvPresentationTypes Accepted;
  switch (PresentationType) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio:
    case ptPresentation: Accepted = {ptVideo, ptImage, ptFeed, ptDVD, ptAudio, ptScripture, ptPresentation}; break;
    case ptSong: Accepted = {ptVideo, ptImage, ptFeed, ptDVD, ptAudio, ptSong, ptScripture}; break;
    case ptScripture: Accepted = {ptVideo, ptImage, ptFeed, ptDVD, ptAudio, ptScripture}; break;
    default: break;
  }
  // The range has to cover the whole enumeration: a kind added after ptMessage would be skipped
  // here and so pass as fitting.
  for (int Ordinal = ptNone; Ordinal <= ptMessage; ++Ordinal) {
    auto Member = static_cast<TkvPresentationType>(Ordinal);
    // With Allowed false any member found refuses the drop, yet an empty Types still fits. ptNone
    // is in none of the accepted sets, so a Types that contains it is refused.
    if (Types.Contains(Member) && !(Accepted.Contains(Member) && Allowed)) return false;
  }
  return true;
}

// Returns the row, not the number: 100 gives 1, and an unlisted number such as 200 gives -1.
int32_t IndexOfTemplateStyle(int32_t StyleNo) {
  for (int32_t i = 0; i < TemplateStyleCount; ++i)
    if (TemplateStyleRows[i].StyleNo == StyleNo) return i;
  return -1;
}

// The pointer leads into the constant table: it stays valid for the whole run and must not be
// freed.
const TTemplateStyleInfo* FindTemplateStyleInfo(int32_t StyleNo) {
  int32_t i = IndexOfTemplateStyle(StyleNo);
  return i < 0 ? nullptr : &TemplateStyleRows[i];
}

bool SplitElementUID(const String& UID, String& BaseName, int32_t& Number) {
  // The suffix goes first, so a ":" after the "#" is never taken for the number's separator.
  // Without a "#", find returns npos and substr keeps the whole UID.
  BaseName = UID.substr(0, UID.find(u'#'));
  Number = 1;
  size_t Colon = BaseName.find(u':');
  if (Colon == String::npos) return true;
  int32_t Value;
  // Everything after the first ":" must be the number, so "PHOTO:2:3" fails on "2:3". BaseName is
  // cut only after this test, which is why it still holds the ":" part on failure.
  if (!TryStrToInt(BaseName.substr(Colon + 1), Value)) return false;
  Number = Value;
  BaseName.resize(Colon);
  return true;
}

// A UID with a malformed number has no row even if its base name is known: "PHOTO:x" gives -1.
// Since the number is cut off before the comparison, rows 9 and 10, whose UIDs contain a ":", are
// reached by index only.
int32_t IndexOfThemeElement(const String& UID) {
  String BaseName;
  int32_t Number;
  if (!SplitElementUID(UID, BaseName, Number)) return -1;
  for (int32_t i = 0; i < ThemeElementCount; ++i)
    if (BaseName == ThemeElementRows[i].UID) return i;
  return -1;
}

TThemeElementInfo GetThemeElementInfo(const String& UID) {
  int32_t i = IndexOfThemeElement(UID);
  return i < 0 ? TThemeElementInfo() : ThemeElements()[i];
}

// "CONTENT" is row 4 and gives 16. The highest row, 20, still fits in the 32-bit result; the table
// could grow to 31 rows before the sign bit is touched.
int32_t ThemeElementBit(const String& UID) {
  int32_t i = IndexOfThemeElement(UID);
  return i < 0 ? 0 : int32_t(1) << i;
}

String ThemeElementHint(int32_t Index) {
  String Result = LoadResString(SDoubleClickToEdit);
  // An index outside the table gets the bare prompt, which also keeps the array access below in
  // range.
  if (Index < 0 || Index >= ThemeElementCount) return Result;
  const TThemeElementInfo& Row = ThemeElements()[Index];
  if (Index == CopyrightRow) return Row.HintText;
  Result += u' ';
  Result += Row.HintText;
  String BaseName;
  int32_t Number;
  // Works on the row's own UID, so row 9 ("PHOTO:2") gets "(2)" appended and row 10 "(3)"; a UID
  // without a number counts as 1 and gets nothing.
  if (SplitElementUID(Row.UID, BaseName, Number) && Number != 1) Result += u"(" + IntToStr(Number) + u")";
  return Result;
}

// A missing section, an empty one, one with only reserved keys and a plain value stored under the
// name all compare as equal, because each comes down to no keys that count.
bool PropertySectionsEqual(TkvPropertySet& A, TkvPropertySet& B, const String& Section) {
  TkvPropertySet* SectionA = SectionOf(A, Section);
  TkvPropertySet* SectionB = SectionOf(B, Section);
  // Stands in for a section that SectionOf could not deliver, so that the loops need no null
  // tests.
  static const TkvPropertySet NoKeys;
  const TkvPropertySet& KeysA = SectionA ? *SectionA : NoKeys;
  const TkvPropertySet& KeysB = SectionB ? *SectionB : NoKeys;
  for (const auto& [Key, Value] : KeysA.Dictionary()) {
    if (IsReservedKey(Key)) continue;
    TkvPropertyValue* Other = KeysB.Field(Key);
    if (!Other || !VariantsEqual(Section, Key, Value->AsVariant(), Other->AsVariant())) return false;
  }
  // The first loop has compared the values of all keys in A; what remains is a key that only B
  // has, so its presence is enough to test.
  for (const auto& [Key, Value] : KeysB.Dictionary()) {
    if (IsReservedKey(Key)) continue;
    if (!KeysA.Contains(Key)) return false;
  }
  return true;
}

bool PropertySectionIsEmpty(TkvPropertySet& Properties, const String& Section) {
  TkvPropertySet* Keys = SectionOf(Properties, Section);
  if (!Keys) return true;
  for (const auto& Entry : Keys->Dictionary())
    if (!IsReservedKey(Entry.first)) return false;
  return true;
}

// The comparison itself raises EVariantError when one side cannot be converted to the other's
// type; catching it turns such a pair into an ordinary difference instead of aborting the section
// comparison.
bool VariantsEqual(const String& /*Section*/, const String& /*Key*/, const Variant& Left, const Variant& Right) {
  try {
    return Left == Right;
  } catch (const EVariantError&) {
    return false;
  }
}

Variant GetSectionValueOrDefault(const TkvPropertySet& Properties, const String& Section, const String& Key,
                                 const Variant& Default) {
  // The mark is tested before the value because a section can hold both: with "$Font_Size" and
  // Font_Size present, the stored size is ignored and Default returned.
  if (Properties.Contains(Section, u"$" + Key)) return Default;
  TkvPropertyValue* Value = Properties.Field(Section, Key);
  return Value ? Value->AsVariant() : Default;
}

// Handles at opposite ends of a diagonal or an axis share a cursor, since they resize along the
// same line.
TCursor SizerToCursor(TkvSlideElementSizer Sizer) {
  switch (Sizer) {
    case esMove:
    case esRotate: return crArrow;
    case esHandle: return crHandPoint;
    case esTopLeft:
    case esBottomRight: return crSizeNWSE;
    case esTopCenter:
    case esBottomCenter: return crSizeNS;
    case esTopRight:
    case esBottomLeft: return crSizeNESW;
    case esRightCenter:
    case esLeftCenter: return crSizeWE;
    default: return crDefault;
  }
}

void UnionVectorRect(TkvVectorRectF& Bounds, const TkvVectorRectF& R) {
  if (R.IsEmpty()) return;
  Bounds = Bounds + R;
}

// The division is done in floating point because Pixels is a double: 960 pixels of 1920 give 0.5,
// and TargetValToPixels turns 0.5 back into 960. TargetSize must not be 0.
double TargetPixelsToVal(int32_t TargetSize, double Pixels) { return Pixels / TargetSize; }
double TargetValToPixels(int32_t TargetSize, double Value) { return TargetSize * Value; }

String TextDataToPlainText(const TaeTextData* Data, int32_t TemplateStyle, bool Exclude) {
  String Result;
  if (Data == nullptr) return Result;
  for (int32_t I = 0; I < Data->ParagraphCount(); ++I) {
    const TaeRawParagraph* Para = Data->Paragraphs(I);
    // Skips when the match equals Exclude: with Exclude false the paragraphs of other styles go,
    // with true those of the style itself. For -1 the test is bypassed, so Exclude has no effect.
    if (TemplateStyle != -1 && (Para->ParagraphAttributes().TemplateStyle() == TemplateStyle) == Exclude) continue;
    // An empty paragraph still adds its line break, so it shows as a blank line between two
    // others; the last Trim removes such breaks only at the start and end.
    Result += Trim(TextToPlainText(Para->TextNoObjs())) + u"\r\n";
  }
  return Trim(Result);
}
