// Class-less helpers and constant tables of the presentation model: conversions between
// the kinds of presentations, media, elements and resources; the file-extension lists
// that decide the kind of an imported file; the names of display modes and outputs; the
// theme elements (the well-known element UIDs of theme slides) and the template text
// styles; element UIDs; comparison of style sections; small geometry. Pure functions of
// their arguments, callable from any thread. Stored ordinals are outside input: a value
// outside its enumeration gets the answer for "any other value", else that of ordinal 0.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "KV.PropertySet.h"
#include "KV.Types.h"
#include "LM.PresentationsTypes.h"
#include "System.UITypes.h"
#include "System.Variants.h"
#include "System.h"

// The role of a theme element in the pushing of text margins: a target's text margins
// are pushed by the source elements on its slide.
enum TkvTextPushType : uint8_t { tptNone, tptTarget, tptSource };

struct TThemeElementInfo {
  String UID;
  String HintText;
  TkvTextPushType PushType = tptNone;
  TkvSlideElementStyleType ElementStyleType = estNone;
};

// The 21 theme elements; the row is the element's theme type index and 1 << row its
// layout bit. The hints are the language's wording at first use.
inline constexpr int32_t ThemeElementCount = 21;
const std::array<TThemeElementInfo, ThemeElementCount>& ThemeElements();

// A template text style (section Text_Style_<StyleNo>): the style it inherits from (-1
// for none), and whether its paragraphs never carry a list level.
struct TTemplateStyleInfo {
  int32_t StyleNo;
  int32_t BaseStyleNo;
  bool NoListLevel;
};
inline constexpr int32_t TemplateStyleCount = 23;
const std::array<TTemplateStyleInfo, TemplateStyleCount>& TemplateStyles();

// Extension lists, each with its dot, compared without regard to case; the image and
// audio lists are KV.MediaUtils' ImageFileExts and AudioFileExts. ".gif" is a video too.
const std::vector<String>& VideoFileExts();
const std::vector<String>& PowerPointFileExts();
const std::vector<String>& PresentationPackageFileExts();  // ".lmpx"
const std::vector<String>& ThemePackageFileExts();         // ".lmtx"

// The five media kinds keep their ordinal (1 to 5); everything else gives the none member.
TkvMediaType PresentationTypeToMediaType(TkvPresentationType Value);
TkvPresentationType MediaTypeToPresentationType(TkvMediaType Value);
TkvSlideElementType MediaTypeToSlideElementType(TkvMediaType Value);
TkvShowResourceType MediaTypeToShowResourceType(TkvMediaType Value);
TkvPresentationType ShowResourceTypeToPresentationType(TkvShowResourceType Value);
TkvMediaType ShowResourceTypeToMediaType(TkvShowResourceType Value);

// Video, image, feed, DVD, audio and web.
bool IsMediaPresentationType(TkvPresentationType Value);
// Theme, presentation theme, song theme, scripture theme and fold-back.
bool IsThemePresentationType(TkvPresentationType Value);
// "CONTENT_SONG", "CONTENT_SCRIPTURE" or "CONTENT_PRESENTATION".
String ContentUIDForPresentationType(TkvPresentationType Value);
// ptScriptureTheme, ptPresentationTheme, else ptSongTheme.
TkvPresentationType ThemeTypeForPresentationType(TkvPresentationType Value);
// The database table of the resource kind; empty for kinds without one.
String ResourceTableName(TkvShowResourceType Value);
// The style section that holds the fill; empty for fsText.
String FillSectionKey(TkvFillSection Value);
// Names for thread names and diagnostics; "unknown" for any other value.
String DisplayModeToStr(TkvPresentationDisplayMode Value);
String DisplayTypeToStr(TkvPresentationDisplayType Value);

// The kind of an imported file by its extension: video, image, audio, PowerPoint,
// presentation package, theme package, tested in that order; else ptNone.
TkvPresentationType PresentationTypeFromFileName(const String& FileName);
// Whether items of the kinds in Types may be dropped onto a schedule item of the kind
// PresentationType (Allowed: the drop target's own condition). Anything fits ptNone, and
// an empty Types fits anything.
bool PresentationTypeFitsContexts(TkvPresentationType PresentationType, const TkvPresentationTypes& Types,
                                  bool Allowed);

// The row of the template style with the number, -1 (null) when none.
int32_t IndexOfTemplateStyle(int32_t StyleNo);
const TTemplateStyleInfo* FindTemplateStyleInfo(int32_t StyleNo);

// An element UID is a base name, optionally ":" and a number (1 when absent), optionally
// "#" and a mirror suffix. False when the text after ":" is not a 32-bit integer; then
// BaseName is the part before "#" and Number 1.
bool SplitElementUID(const String& UID, String& BaseName, int32_t& Number);
// The theme element row of the UID's base name (exact case), -1 when none. "PHOTO:2" and
// "PHOTO:3" resolve to the row of "PHOTO".
int32_t IndexOfThemeElement(const String& UID);
// A copy of the UID's row; an empty record when it has none.
TThemeElementInfo GetThemeElementInfo(const String& UID);
// 1 << the UID's row, 0 when it has none.
int32_t ThemeElementBit(const String& UID);
// The hint shown in an empty text element of a theme slide for the row Index.
String ThemeElementHint(int32_t Index);

// Keys that are empty or begin with "$", "@" or "!" are reserved (revision, change and
// state marks of a style) and play no part in the comparisons below. A set lacking
// Section gains an empty one.
bool PropertySectionsEqual(TkvPropertySet& A, TkvPropertySet& B, const String& Section);
bool PropertySectionIsEmpty(TkvPropertySet& Properties, const String& Section);
// Variant "=" (an empty value equals the zero of the other type; numbers by value);
// values that cannot be compared (a text that is no number next to a number) differ.
// Section and Key are for the caller's information only.
bool VariantsEqual(const String& Section, const String& Key, const Variant& Left, const Variant& Right);
// The value of Key in Section of a merged selection style; Default when Section lacks
// Key or marks it as differing in the selection ("$" + Key).
Variant GetSectionValueOrDefault(const TkvPropertySet& Properties, const String& Section, const String& Key,
                                 const Variant& Default);

// The mouse cursor over a sizer handle.
TCursor SizerToCursor(TkvSlideElementSizer Sizer);
// Grows Bounds to include R unless R has no width or no height.
void UnionVectorRect(TkvVectorRectF& Bounds, const TkvVectorRectF& R);
// Between pixels of an output TargetSize wide (or high) and the relative values of styles.
double TargetPixelsToVal(int32_t TargetSize, double Pixels);
double TargetValToPixels(int32_t TargetSize, double Value);

class TaeTextData;

// The text of a document's paragraphs as plain text: all of them for TemplateStyle -1, else
// those of that template style (or, with Exclude, all others); each paragraph's text without
// embedded objects, flattened and trimmed, followed by CR LF, and the whole trimmed.
String TextDataToPlainText(const TaeTextData* Data, int32_t TemplateStyle, bool Exclude);
