/*
 * Builds the table of default property values, hands out style revision numbers, keeps the
 * registered blank themes and fills text resources with generated text. The table is a property
 * set of named sections, written once by the constructor and then shared as const. The text
 * setters build text data under a template style number, put it into the resource and finish in
 * CloseGeneratedText, which brings the resource's element up to date. Styles 103, 400 and 500,
 * which three of the setters use, get their defaults from the table.
 */
#include "LM.PresentationsDefaults.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "KV.AdvEditTextBuilder.h"
#include "LM.Presentations.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

// One key of a section with the type it is stored under. Key is only a borrowed pointer, so it
// must outlive the AddSection call, as string literals do.
struct TDefaultValue {
  const char16_t* Key;
  TkvFieldType FieldType;
  Variant Value;
};

void AddSection(TkvPropertySet& Target, const String& Section, std::initializer_list<TDefaultValue> Values) {
  // The nested set is made even for a section without keys, so that readers never create it.
  TkvPropertySet* S = Target.Field(Section, true, dtPropSet)->GetPropSet();
  for (const TDefaultValue& V : Values) S->SetPropertyValue(V.Key, V.FieldType, V.Value);
}

// These five helpers fix the stored type by the helper chosen, not by how the number is written:
// N(u"Top", 0) stores a dtNumeric double, while I(u"Delay", 0) stores a dtInt.
TDefaultValue B(const char16_t* Key, bool Value) { return {Key, dtBoolean, Variant(Value)}; }
TDefaultValue N(const char16_t* Key, double Value) { return {Key, dtNumeric, Variant(Value)}; }
TDefaultValue I(const char16_t* Key, int32_t Value) { return {Key, dtInt, Variant(Value)}; }
TDefaultValue Y(const char16_t* Key, uint8_t Value) { return {Key, dtByte, Variant(Value)}; }
TDefaultValue S(const char16_t* Key, const char16_t* Value) { return {Key, dtStr, Variant(Value)}; }

// Turns a count of 1024ths into a fraction: 4 / Px1024 is 0.00390625. It has to be a
// floating-point constant, since 3 / 1024 in integers would be 0.
constexpr double Px1024 = 1024.0;

// Starts at 1 so that the first number handed out is 2. That leaves 1 free to mean "never written"
// in RevisionFromVariant.
std::atomic<int64_t> StyleRevision{1};
std::atomic<TkvPresentation*> BlankSongTheme{nullptr};
std::atomic<TkvPresentation*> BlankScriptureTheme{nullptr};
std::atomic<TkvPresentation*> BlankPresentationTheme{nullptr};

// The fold-back, nursery and alert text styles differ from 400 only in their alignment.
void AddSmallTextStyle(TkvPropertySet& Target, int32_t StyleNo, uint8_t Alignment) {
  AddSection(Target, TextStyleKey(StyleNo),
             {N(u"Font_Size", 0.09), N(u"Shadow_Offset", 3 / Px1024), N(u"Shadow_Blur", 2 / Px1024),
              N(u"Outline_Size", 2 / Px1024), Y(u"Text_Alignment", Alignment)});
}

void AddNoWrap(TkvPropertySet& Target, const String& Section) {
  AddSection(Target, Section, {B(u"Normalize_Text", false), B(u"Word_Wrapping", false)});
}

}  // namespace

TkvPresentationDefaults::TkvPresentationDefaults() {
  TkvPropertySet& T = *this;
  AddSection(T, u"Element", {B(u"Hidden", false), Y(u"Opacity", 100), B(u"ConstrainDims", false), B(u"Static", false)});
  AddSection(T, u"Border",
             {Y(u"Style", 0), I(u"Color", 0), I(u"Size", 4), Y(u"Join", 0), Y(u"Position", 0), Y(u"Opacity", 100)});
  AddSection(
      T, u"Shadow",
      {B(u"Enabled", false), I(u"Color", 0), I(u"Radius", 5), I(u"Angle", 315), I(u"Offset", 10), Y(u"Opacity", 90)});
  AddSection(T, u"Reflection", {B(u"Enabled", false), I(u"Distance", 0), I(u"Size", 75), Y(u"Opacity", 50)});
  for (const char16_t* Fill : {u"Background", u"Foreground"})
    AddSection(T, Fill,
               {Y(u"AspectRatio", 0), B(u"Movie", false), Y(u"Opacity", 100), I(u"Volume", 100), B(u"Mute", false)});
  for (const char16_t* Transition : {u"TransitionIn", u"TransitionInBlack", u"TransitionInLogo", u"TransitionInClear"})
    AddSection(T, Transition,
               {S(u"UID", u"kvDXBlend"), I(u"Duration", 500), Y(u"Ramp", 2), B(u"LockBackground", false)});
  AddSection(T, u"SlideAdvance", {Y(u"Action", 0), I(u"Delay", 0)});
  AddSection(T, u"Text_Margins", {N(u"Left", 0.01), N(u"Top", 0.01), N(u"Right", 0.01), N(u"Bottom", 0.01)});
  AddSection(T, u"Text_Format",
             {Y(u"Auto_Size", 1), B(u"Normalize_Text", true), B(u"Word_Wrapping", true), B(u"Capitalize_All", false),
              B(u"Capitalize_First", false), B(u"Capitalize_Proper", true), I(u"ScrollSpeed", 50)});
  // Holds just the key that differs: Capitalize_Proper is true in Text_Format and false here.
  AddSection(T, u"Text_Format_Scripture", {B(u"Capitalize_Proper", false)});
  AddSection(T, u"Text_Layout", {Y(u"Vertical_Alignment", 1), Y(u"Reference_Alignment", 0)});
  AddSection(T, u"Text_Layout_Presentation", {Y(u"Vertical_Alignment", 0)});
  AddSection(T, u"Song_Copyright_Attributes", {B(u"Visible", true)});

  // The next five sections go into this nested set, one level deeper than the others, so a reader
  // has to fetch "P" first and then the section.
  TkvPropertySet& P = *T.Field(u"P", true, dtPropSet)->GetPropSet();
  // Proper_Words is a single comma-separated string. An entry that contains a space is put in
  // double quotes, and a new one must follow the same form.
  AddSection(P, u"Text_Attributes",
             {N(u"Maximum_Size_Limit", 0.08), N(u"Minimum_Size_Limit", 0.07),
              S(u"Proper_Words",
                u"CHRIST,FATHER,GOD,HE,HIS,HIM,HIMSELF,\"HOLY GHOST\",I,JEHOVAH,JESUS,LORD,SAVIOR,SPIRIT,YOU,YOUR")});
  AddSection(P, u"Scripture_Attributes",
             {B(u"One_Verse_Per_Slide", false), B(u"Abbr_Book_Names", false), B(u"Show_Reference", true),
              Y(u"Reference_Location", 1), B(u"Show_Complete_Passage", false), B(u"Only_Show_Reference", false),
              B(u"Enable_Scripture_Flow", true)});
  AddSection(P, u"FoldBack_Attributes", {Y(u"Clock_Location", 1), Y(u"SI_Location", 0)});
  AddSection(P, u"Nursery_Attributes", {Y(u"Location", 1), B(u"Auto_Remove", true), I(u"Delay", 60000)});
  AddSection(P, u"Message_Attributes", {Y(u"Location", 2), B(u"EnableMessageUse", true), I(u"ScrollSpeed", 50)});

  // Style 0 carries the fullest list of text keys; the other style sections name just a few.
  // Font_Relative_Size and the margin keys of style 202 are not set here.
  AddSection(T, TextStyleKey(0),
             {S(u"Font_Name", u"Tahoma"),
              B(u"Font_Bold", true),
              B(u"Font_Italic", false),
              I(u"Font_Color", 16777215),
              B(u"Font_Underline", false),
              B(u"Font_Superscript", false),
              B(u"Font_Subscript", false),
              N(u"Font_Size", 0.09),
              I(u"Font_Opacity", 100),
              B(u"Shadow_Enabled", true),
              I(u"Shadow_Angle", 315),
              I(u"Shadow_Color", 0),
              N(u"Shadow_Offset", 10 / Px1024),
              N(u"Shadow_Blur", 5 / Px1024),
              I(u"Shadow_Opacity", 90),
              B(u"Outline_Enabled", true),
              I(u"Outline_Color", 0),
              Y(u"Outline_Join", 0),
              Y(u"Outline_Position", 0),
              N(u"Outline_Size", 4 / Px1024),
              I(u"Outline_Opacity", 100),
              B(u"Hidden", false),
              Y(u"Text_Alignment", 1),
              I(u"Indent_Level", 0),
              Y(u"Bullet_Type", 0),
              S(u"Bullet_Text", u"\u25CF")});
  AddSection(T, TextStyleKey(100), {I(u"Indent_Level", -1)});
  AddSection(T, TextStyleKey(101), {});
  AddSection(T, TextStyleKey(102),
             {N(u"Font_Relative_Size", 1), B(u"Hidden", true), B(u"Font_Underline", true), Y(u"Text_Alignment", 1),
              I(u"Indent_Level", -1)});
  // The style SetCopyrightElementText gives its lines. Its font size of 0.04 is less than half the
  // 0.09 of style 0, and shadow and outline are thinner too.
  AddSection(T, TextStyleKey(103),
             {N(u"Font_Size", 0.04), N(u"Shadow_Offset", 3 / Px1024), N(u"Shadow_Blur", 2 / Px1024),
              N(u"Outline_Size", 2 / Px1024), Y(u"Text_Alignment", 0)});
  AddSection(T, u"Text_Format_Copyright", {B(u"Word_Wrapping", false)});
  AddSection(T, TextStyleKey(201), {Y(u"Text_Alignment", 2)});
  // The quotient is written with decimals because 2 / 3 in integers is 0. The two sizes agree with
  // style 0: 0.09 times 2/3 is 0.06.
  AddSection(
      T, TextStyleKey(202),
      {N(u"Font_Relative_Size", 2.0 / 3.0), Y(u"Text_Alignment", 2), N(u"Font_Size", 0.06), N(u"Left_Margin", 0.06),
       N(u"Right_Margin", 0.06), N(u"Top_Margin", 0), N(u"Bottom_Margin", 0), I(u"Indent_Level", -1)});
  AddSection(T, TextStyleKey(203), {N(u"Font_Relative_Size", 1), B(u"Font_Superscript", true)});
  AddSection(T, TextStyleKey(300), {I(u"Indent_Level", -1)});
  // SetNextItemElementText uses style 400 and SetNurseryAlertElementText style 500, so the number
  // here and the one in the setter must change together.
  AddSmallTextStyle(T, 400, 0);
  AddNoWrap(T, u"Text_Format_FoldBack_NextItem");
  AddSmallTextStyle(T, 401, 1);
  AddNoWrap(T, u"Text_Format_FoldBack_Clock");
  AddSection(T, u"Text_Margins_FoldBack_Clock", {N(u"Top", 0), N(u"Bottom", 0)});
  AddSmallTextStyle(T, 402, 1);
  AddNoWrap(T, u"Text_Format_FoldBack_SI");
  AddSection(T, u"Text_Margins_FoldBack_SI", {N(u"Top", 0), N(u"Bottom", 0)});
  AddSmallTextStyle(T, 500, 2);
  AddSection(T, u"Text_Format_Nursery_Alert",
             {B(u"Normalize_Text", false), B(u"Word_Wrapping", false), Y(u"Auto_Size", 0), B(u"Capitalize_All", false),
              B(u"Capitalize_First", false), B(u"Capitalize_Proper", false)});
  AddSection(T, u"Text_Margins_Nursery_Alert", {N(u"Top", 0)});
  AddSection(T, u"Text_Format_Message_Alert",
             {B(u"Capitalize_All", false), B(u"Capitalize_First", false), B(u"Capitalize_Proper", false)});
  AddSection(T, u"Text_Margins_FoldBack_Target", {N(u"Top", 0), N(u"Bottom", 0), N(u"Left", 0), N(u"Right", 0)});
  // Eight list levels become styles 302 to 309: level 0 gives 302 with indent 0, level 7 gives 309
  // with indent 7. Bullet_Type is 1 here against 0 in style 0.
  for (int32_t Level = 0; Level <= 7; ++Level)
    AddSection(T, TextStyleKey(302 + Level),
               {Y(u"Text_Alignment", 0), I(u"Indent_Level", Level), Y(u"Bullet_Type", 1)});
}

// The table is built on the first call, and the language makes that safe when several threads
// arrive at once. The constructor must not call this function, directly or through a helper,
// because re-entering the initialisation of a local static is undefined.
const TkvPresentationDefaults& PresentationDefaults() {
  static const TkvPresentationDefaults Defaults;
  return Defaults;
}

// fetch_add returns the value before the addition, so 1 is added again to give the new one. Two
// threads calling together get different numbers.
int64_t NextStyleRevision() noexcept { return StyleRevision.fetch_add(1) + 1; }

String TextStyleKey(int32_t StyleNo) { return u"Text_Style_" + IntToStr(StyleNo); }

// Returns null until RegisterBlankThemes has run, so callers must allow for that. A type not named
// in the switch gets the presentation theme, and so will any type added later.
TkvPresentation* BlankThemeForPresentationType(TkvPresentationType PresentationType) noexcept {
  switch (PresentationType) {
    case ptSong:
    case ptSongTheme: return BlankSongTheme.load();
    case ptScripture:
    case ptScriptureTheme: return BlankScriptureTheme.load();
    default: return BlankPresentationTheme.load();
  }
}

// Keeps the bare pointers and never frees them. Whoever owns the themes must register others, or
// null, before destroying them.
void RegisterBlankThemes(TkvPresentation* SongTheme, TkvPresentation* ScriptureTheme,
                         TkvPresentation* PresentationTheme) noexcept {
  BlankSongTheme.store(SongTheme);
  BlankScriptureTheme.store(ScriptureTheme);
  BlankPresentationTheme.store(PresentationTheme);
}

// Reads a stored revision and gives 1 for anything unusable: a cleared value, 0 and -5 all become
// 1, while 7 stays 7.
int64_t RevisionFromVariant(const Variant& Value) noexcept {
  if (VarIsClear(Value)) return 1;
  try {
    // Counters start above 1, so nothing below 1 was ever drawn: it reads as never written.
    return std::max<int64_t>(Value.AsInt64(), 1);
  } catch (...) {
    // A value that cannot be converted counts as never written. The exception must stop here,
    // because leaving a noexcept function would end the program.
    return 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Generated texts
// ---------------------------------------------------------------------------------------------

namespace {

// The shared last step, run after the new text is in the resource. Resource is used without a
// test, so each caller checks it for null first. A resource without an element just has its text
// styles invalidated.
void CloseGeneratedText(TkvTextResource* Resource, int32_t TextStyle) {
  Resource->InvalidateTextStyles();
  if (TkvSlideElement* E = Resource->Element()) {
    E->UpdateTextStyleDefaults(TextStyle, false);
    E->UnPrepared();
  }
}

// The same style number goes into the builder, before the text is added, and into the element's
// defaults. An empty Text gets no special treatment and replaces the old text like any other.
void SetOneRunText(TkvTextResource* Resource, const String& Text, int32_t TextStyle) {
  if (Resource == nullptr) return;
  TaeTextBuilder Builder;
  Builder.TemplateStyleNo(TextStyle);
  Builder.AddText(Text);
  Resource->SetTextFromTextData(Builder.TextData());
  CloseGeneratedText(Resource, TextStyle);
}

}  // namespace

bool SetCopyrightElementText(TkvTextResource* Resource, const String& Title, const String& Author,
                             const String& Copyright, const String& Licence) {
  if (Resource == nullptr) return false;
  bool Result = false;
  if (Title.empty() || Copyright.empty()) {
    Resource->SetPlainText(String());
  } else {
    TaeTextBuilder Builder;
    Builder.TemplateStyleNo(103);
    String Line = Title;
    if (!Author.empty()) Line += u" - " + Author;
    if (!Licence.empty()) Line += u"; " + Licence;
    Builder.AddText(Line);
    Builder.NewLine();
    Builder.AddText(Copyright);
    Resource->SetTextFromTextData(Builder.TextData());
    Result = true;
  }
  // Runs on both paths, so the element is also refreshed when its text was just emptied.
  CloseGeneratedText(Resource, 103);
  return Result;
}

void SetNextItemElementText(TkvTextResource* Resource, const String& Text) { SetOneRunText(Resource, Text, 400); }

void SetNurseryAlertElementText(TkvTextResource* Resource, const String& Text) { SetOneRunText(Resource, Text, 500); }

void SetMessageAlertElementText(TkvTextResource* Resource, const String& RTF, TaeTextScrollType ScrollType,
                                TaeParagraphAlignment Alignment) {
  if (Resource == nullptr) return;
  TaeTextBuilder Builder;
  Builder.SetRTF(RTF);
  // A reference, not a copy: the merging, style and alignment changes below act on the data that
  // is later handed to the resource.
  TaeTextData& Data = Builder.TextData();
  // Merged before the loop, so that style and alignment are set on the paragraphs that remain.
  Data.MergeAllParagraphsToSingleLine();
  for (int32_t I = 0; I < Data.ParagraphCount(); ++I) {
    TaeRawParagraph* Paragraph = Data.Paragraphs(I);
    Paragraph->SetTemplateStyleNo(600);
    Paragraph->ParagraphAttributes().SetAlignment(Alignment);
  }
  if (TkvSlideElement* E = Resource->Element()) E->SetTextScrolling(ScrollType);
  Resource->SetTextFromTextData(Data);
  CloseGeneratedText(Resource, 600);
}

// DurationLeft counts ten million units to the second, and part seconds are cut off. 37250000000
// is 3725 seconds, shown as "1:02:05"; 7540000000 is 754 seconds, under an hour, shown as "12:34".
String FormatDurationLeft(int64_t DurationLeft) {
  const int64_t S = DurationLeft / 10000000;
  const int64_t H = S / 3600, M = S / 60 % 60, Sec = S % 60;
  if (H <= 0) return Format(u"%d:%.2d", {int32_t(S / 60), int32_t(Sec)});
  return Format(u"%d:%.2d:%.2d", {int32_t(H), int32_t(M), int32_t(Sec)});
}
