/*
 * Runs the free helpers for presentation kinds, stored ordinals, element uids, property sections
 * and rectangles against tables of inputs and expected results. Enum values and uids can come from
 * stored data, so many tables mix real members with casts far outside the enum and malformed
 * texts, and expect a neutral answer such as a none member, an empty text or -1. The section tests
 * fill their property sets through Put and then compare them in both directions. The tests build
 * their own data; only the hint test touches wording shared by the whole program, and it restores
 * that before it ends.
 */
#include "LM.PresentationsShared.h"

#include <gtest/gtest.h>

#include <random>

#include "KV.MediaUtils.h"
#include "System.ResStrings.h"

namespace {

TEST(PresentationsShared, FileNamesDecideTheKindVideoFirst) {
  struct Case {
    const char16_t* FileName;
    TkvPresentationType Expected;
  };
  // Letter case does not matter, and only the last extension counts: "archive.lmtx.bak" is judged
  // by "bak" and gives ptNone although "lmtx" alone would be a theme. A name without an extension
  // and an empty name give ptNone too.
  const Case Cases[] = {
      {u"/media/Intro.GIF", ptVideo},  // in the image list too: video is tested first
      {u"clip.MQV", ptVideo},
      {u"loop.3g2", ptVideo},
      {u"photo.JPEG", ptImage},
      {u"logo.ico", ptImage},
      {u"hymn.m2a", ptAudio},
      {u"organ.Midi", ptAudio},
      {u"Sunday.PPSM", ptPowerPoint},
      {u"talk.ppt", ptPowerPoint},
      {u"service.lmpx", ptPresentation},
      {u"Easter.lmtx", ptTheme},
      {u"README", ptNone},
      {u"notes.txt", ptNone},
      {u"archive.lmtx.bak", ptNone},
      {u"", ptNone},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PresentationTypeFromFileName(C.FileName), C.Expected) << UTF16ToUTF8(C.FileName);
  // The sizes pin the lists themselves, so an extension added or dropped without a row in the
  // table above still fails here.
  EXPECT_EQ(VideoFileExts().size(), 20u);
  EXPECT_EQ(ImageFileExts().size(), 7u);
  EXPECT_EQ(AudioFileExts().size(), 10u);
  EXPECT_EQ(PowerPointFileExts().size(), 6u);
}

TEST(PresentationsShared, FitsContexts) {
  struct Case {
    TkvPresentationType Target;
    TkvPresentationTypes Types;
    bool Allowed;
    bool Expected;
  };
  // Each member of Types has to be accepted by Target. An empty set passes because it holds
  // nothing to refuse, even for the unknown kind 40. ptNone as the target takes song, theme and
  // message together, while ptNone as an offered kind is refused.
  const Case Cases[] = {
      {ptSong, {ptSong}, true, true},
      {ptScripture, {ptSong}, true, false},
      {ptSong, {ptVideo}, false, false},
      {ptNone, {ptSong, ptTheme, ptMessage}, false, true},
      {ptWeb, {}, false, true},
      {ptWeb, {ptVideo}, true, false},
      {ptPresentation, {ptVideo, ptScripture, ptPresentation}, true, true},
      {ptPresentation, {ptVideo, ptSong}, true, false},  // one refused member refuses all
      {ptSong, {ptAudio, ptSong, ptScripture}, true, true},
      {ptScripture, {ptScripture, ptDVD}, true, true},
      {ptScripture, {ptPresentation}, true, false},
      {ptImage, {ptNone}, true, false},  // ptNone is in no accepted set
      {ptTheme, {ptTheme}, true, false},
      // A stored kind outside the list accepts nothing.
      {static_cast<TkvPresentationType>(40), {ptVideo}, true, false},
      {static_cast<TkvPresentationType>(40), {}, true, true},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PresentationTypeFitsContexts(C.Target, C.Types, C.Allowed), C.Expected)
        << int(C.Target) << " allowed " << C.Allowed;
}

TEST(PresentationsShared, KindConversionsKeepTheFiveMediaKinds) {
  // The ordinals 1 to 5 mean the same kind in all four enums, so a conversion must keep the
  // number. A member inserted into this range of just one enum would shift it against the others
  // and break the loop.
  for (int i = 1; i <= 5; ++i) {
    auto M = static_cast<TkvMediaType>(i);
    EXPECT_EQ(int(MediaTypeToPresentationType(M)), i);
    EXPECT_EQ(int(MediaTypeToSlideElementType(M)), i);
    EXPECT_EQ(int(MediaTypeToShowResourceType(M)), i);
    EXPECT_EQ(int(PresentationTypeToMediaType(static_cast<TkvPresentationType>(i))), i);
    EXPECT_EQ(int(ShowResourceTypeToMediaType(static_cast<TkvShowResourceType>(i))), i);
    EXPECT_EQ(int(ShowResourceTypeToPresentationType(static_cast<TkvShowResourceType>(i))), i);
  }
  EXPECT_EQ(MediaTypeToShowResourceType(mtDVD), rtDVD);
  // A build-video resource is stored in the same table as a plain video, as the table names
  // further down show, yet it converts to no media kind and no presentation kind. The table name
  // therefore cannot stand in for these conversions.
  EXPECT_EQ(ShowResourceTypeToMediaType(rtBuildVideo), mtNone);
  EXPECT_EQ(ShowResourceTypeToPresentationType(rtBuildVideo), ptNone);
  EXPECT_EQ(ShowResourceTypeToPresentationType(rtText), ptNone);
  EXPECT_EQ(PresentationTypeToMediaType(ptSong), mtNone);
  EXPECT_EQ(PresentationTypeToMediaType(ptWeb), mtNone);
  EXPECT_EQ(MediaTypeToPresentationType(mtNone), ptNone);
  // Ordinals read from a database or package outside their list give the none member.
  for (int Stored : {6, 16, 200, 255}) {
    // 6 lies just past the five media kinds, but as a resource ordinal it is a real one, with the
    // text table, that has no media kind. 16 is the first ordinal past the resource types and 255
    // the largest a byte can hold.
    EXPECT_EQ(MediaTypeToPresentationType(static_cast<TkvMediaType>(Stored)), ptNone) << Stored;
    EXPECT_EQ(MediaTypeToSlideElementType(static_cast<TkvMediaType>(Stored)), etNone) << Stored;
    EXPECT_EQ(MediaTypeToShowResourceType(static_cast<TkvMediaType>(Stored)), rtNone) << Stored;
    EXPECT_EQ(ShowResourceTypeToMediaType(static_cast<TkvShowResourceType>(Stored)), mtNone) << Stored;
    EXPECT_EQ(PresentationTypeToMediaType(static_cast<TkvPresentationType>(Stored)), mtNone) << Stored;
  }
}

TEST(PresentationsShared, PresentationKindQuestions) {
  struct Case {
    TkvPresentationType Type;
    bool Media, Theme;
    const char16_t* ContentUID;
    TkvPresentationType ThemeType;
  };
  // Two answers have a fallback: kinds without content of their own give CONTENT_PRESENTATION, and
  // kinds without a matching theme give ptSongTheme. That is why ptTheme and ptFoldBack, which are
  // themes themselves, still answer ptSongTheme, just as the unknown ordinal 99 does.
  const Case Cases[] = {
      {ptNone, false, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptVideo, true, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptAudio, true, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptSong, false, false, u"CONTENT_SONG", ptSongTheme},
      {ptScripture, false, false, u"CONTENT_SCRIPTURE", ptScriptureTheme},
      {ptPresentation, false, false, u"CONTENT_PRESENTATION", ptPresentationTheme},
      {ptWeb, true, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptPowerPoint, false, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptTheme, false, true, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptPresentationTheme, false, true, u"CONTENT_PRESENTATION", ptPresentationTheme},
      {ptSongTheme, false, true, u"CONTENT_SONG", ptSongTheme},
      {ptScriptureTheme, false, true, u"CONTENT_SCRIPTURE", ptScriptureTheme},
      {ptFoldBack, false, true, u"CONTENT_PRESENTATION", ptSongTheme},
      {ptMessage, false, false, u"CONTENT_PRESENTATION", ptSongTheme},
      {static_cast<TkvPresentationType>(99), false, false, u"CONTENT_PRESENTATION", ptSongTheme},
  };
  for (const Case& C : Cases) {
    // ptWeb counts as media here although PresentationTypeToMediaType gives mtNone for it, so this
    // question covers more than the kinds that convert. Replacing one check by the other would
    // change the answer for web items.
    EXPECT_EQ(IsMediaPresentationType(C.Type), C.Media) << int(C.Type);
    EXPECT_EQ(IsThemePresentationType(C.Type), C.Theme) << int(C.Type);
    EXPECT_EQ(ContentUIDForPresentationType(C.Type), C.ContentUID) << int(C.Type);
    EXPECT_EQ(ThemeTypeForPresentationType(C.Type), C.ThemeType) << int(C.Type);
  }
}

TEST(PresentationsShared, StoredNamesAndOutOfRangeOrdinals) {
  // The position in this array is the stored ordinal, so the order matters as much as the names.
  // The empty texts at 0, 7 and 11 are ordinals without a table and have to stay as placeholders,
  // or each later row would be checked against the wrong ordinal.
  const char16_t* Tables[] = {u"",
                              u"resource_video",
                              u"resource_image",
                              u"resource_feed",
                              u"resource_dvd",
                              u"resource_audio",
                              u"resource_text",
                              u"",
                              u"resource_color",
                              u"resource_gradient",
                              u"resource_powerpoint",
                              u"",
                              u"resource_web",
                              u"resource_shape",
                              u"resource_buildvideocontrol",
                              u"resource_video"};
  for (int i = 0; i <= rtBuildVideo; ++i)
    EXPECT_EQ(ResourceTableName(static_cast<TkvShowResourceType>(i)), Tables[i]) << i;
  // 16 is the first ordinal past rtBuildVideo. It gives the same empty name as the gaps inside the
  // range, so a caller that builds a query has one case to test for.
  EXPECT_EQ(ResourceTableName(static_cast<TkvShowResourceType>(16)), u"");
  EXPECT_EQ(ResourceTableName(static_cast<TkvShowResourceType>(255)), u"");

  // fsText is a valid section with an empty key, while the unknown ordinal 4 gives a real key. An
  // empty result thus means "text", not "out of range".
  EXPECT_EQ(FillSectionKey(fsBackground), u"SlideBackground");
  EXPECT_EQ(FillSectionKey(fsElement), u"Background");
  EXPECT_EQ(FillSectionKey(fsText), u"");
  EXPECT_EQ(FillSectionKey(fsMedia), u"Foreground");
  EXPECT_EQ(FillSectionKey(static_cast<TkvFillSection>(4)), u"SlideBackground");  // reads as ordinal 0

  const char16_t* Modes[] = {u"Edit",     u"Preview",     u"PreviewEdit",       u"Live",
                             u"FoldBack", u"PreviewTran", u"PreviewEditorTran", u"Thumbs"};
  // Eight names for the ordinals 0 to 7; a display mode added after dmThumbs would take ordinal 8,
  // which the next check expects to be unknown.
  for (int i = 0; i <= dmThumbs; ++i) EXPECT_EQ(DisplayModeToStr(static_cast<TkvPresentationDisplayMode>(i)), Modes[i]);
  EXPECT_EQ(DisplayModeToStr(static_cast<TkvPresentationDisplayMode>(8)), u"unknown");
  EXPECT_EQ(DisplayTypeToStr(dtMain), u"Main");
  EXPECT_EQ(DisplayTypeToStr(dtFoldBack), u"FoldBack");
  EXPECT_EQ(DisplayTypeToStr(dtAltOutput), u"AltOutput");
  EXPECT_EQ(DisplayTypeToStr(static_cast<TkvPresentationDisplayType>(3)), u"unknown");

  struct Cursor {
    TkvSlideElementSizer Sizer;
    TCursor Expected;
  };
  // Opposite corners and opposite sides share a cursor, for example -8 for top left and bottom
  // right, and moving and rotating share -2. A cursor therefore cannot be turned back into its
  // sizer. No sizer and an unknown one both give 0.
  const Cursor Cursors[] = {
      {esNone, 0},
      {esMove, -2},
      {esHandle, -21},
      {esRotate, -2},
      {esTopLeft, -8},
      {esTopCenter, -7},
      {esTopRight, -6},
      {esRightCenter, -9},
      {esBottomRight, -8},
      {esBottomCenter, -7},
      {esBottomLeft, -6},
      {esLeftCenter, -9},
      {static_cast<TkvSlideElementSizer>(12), 0},
  };
  for (const Cursor& C : Cursors) EXPECT_EQ(SizerToCursor(C.Sizer), C.Expected) << int(C.Sizer);
}

TEST(PresentationsShared, TemplateStyleTable) {
  // One style number for each table row, in row order. The loop below reads this array by Row up
  // to TemplateStyleCount, so a style added to the table needs its number here at the same place.
  const int32_t Numbers[] = {0,   100, 101, 102, 103, 201, 202, 203, 300, 301, 302, 303,
                             304, 305, 306, 307, 308, 309, 400, 401, 402, 500, 600};
  for (int32_t Row = 0; Row < TemplateStyleCount; ++Row) {
    EXPECT_EQ(IndexOfTemplateStyle(Numbers[Row]), Row);
    const TTemplateStyleInfo* Info = FindTemplateStyleInfo(Numbers[Row]);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->StyleNo, Numbers[Row]);
    // The styles form a flat tree: row 0 is the root and has base -1, and all other rows are based
    // directly on style 0. Style 309, for example, does not inherit from 308.
    EXPECT_EQ(Info->BaseStyleNo, Row == 0 ? -1 : 0);
    bool NoListLevel = Numbers[Row] == 100 || Numbers[Row] == 102 || Numbers[Row] == 202 || Numbers[Row] == 300;
    EXPECT_EQ(Info->NoListLevel, NoListLevel) << Numbers[Row];
  }
  // The numbers fall below the first style, into gaps between the groups and past the last one. A
  // lookup that computed the row from the number instead of searching for it would find something
  // for 1 or 200.
  for (int32_t Missing : {-1, 1, 200, 310, 601}) {
    EXPECT_EQ(IndexOfTemplateStyle(Missing), -1);
    EXPECT_EQ(FindTemplateStyleInfo(Missing), nullptr);
  }
}

TEST(PresentationsShared, SplitElementUID) {
  struct Case {
    const char16_t* UID;
    bool Ok;
    const char16_t* BaseName;
    int32_t Number;
  };
  // The text is cut at "#" first and split at ":" after that: "PHOTO:2#m1" becomes "PHOTO:2", then
  // "PHOTO" and 2. Without a colon the number is 1. When the part after the colon is no 32-bit
  // number, the call returns false, hands back the uncut head as the base name and sets the number
  // to 1.
  const Case Cases[] = {
      {u"PHOTO:2#m1", true, u"PHOTO", 2},
      {u"TITLE", true, u"TITLE", 1},
      {u"TITLE#3", true, u"TITLE", 1},  // the mirror suffix is no number
      {u"PHOTO:x", false, u"PHOTO:x", 1},
      {u"PHOTO:", false, u"PHOTO:", 1},
      {u"PHOTO:-4", true, u"PHOTO", -4},
      {u"A:1:2", false, u"A:1:2", 1},  // the text after the first ":" must be a number
      {u"PHOTO:2147483647", true, u"PHOTO", 2147483647},
      // A stored uid whose number does not fit 32 bits is no number.
      {u"PHOTO:2147483648", false, u"PHOTO:2147483648", 1},
      {u"PHOTO:99999999999999999999", false, u"PHOTO:99999999999999999999", 1},
      {u"#only", true, u"", 1},
      {u"", true, u"", 1},
  };
  for (const Case& C : Cases) {
    // Both outputs start with values no case expects, so a call that returned without writing
    // them, most likely on the failing path, would be noticed.
    String BaseName = u"stale";
    int32_t Number = -99;
    EXPECT_EQ(SplitElementUID(C.UID, BaseName, Number), C.Ok) << UTF16ToUTF8(C.UID);
    EXPECT_EQ(BaseName, C.BaseName) << UTF16ToUTF8(C.UID);
    EXPECT_EQ(Number, C.Number) << UTF16ToUTF8(C.UID);
  }
}

TEST(PresentationsShared, ThemeElementLookups) {
  struct Case {
    const char16_t* UID;
    int32_t Row;
  };
  // The lookup goes by base name, so "PHOTO:3" and "PHOTO:2#x" both give row 8, the plain photo
  // row, and not the numbered rows 9 and 10 checked at the end. Letter case counts, and a
  // malformed number finds nothing even when the base name is known.
  const Case Cases[] = {
      {u"BACKGROUND", 0}, {u"AUDIO", 1},    {u"COPYRIGHT#mirror", 11}, {u"PHOTO:3", 8},        {u"PHOTO:2#x", 8},
      {u"photo", -1},     {u"PHOTO:x", -1}, {u"ALT_TARGET", 20},       {u"CONTENT_SONG:5", 5}, {u"NOT_A_THEME_UID", -1},
      {u"", -1},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IndexOfThemeElement(C.UID), C.Row) << UTF16ToUTF8(C.UID);
    // The bit is 1 shifted by the row: row 11 gives 2048. A missing uid has row -1, which cannot
    // be shifted by, so it must give 0, which adds nothing when bits are combined.
    EXPECT_EQ(ThemeElementBit(C.UID), C.Row < 0 ? 0 : 1 << C.Row) << UTF16ToUTF8(C.UID);
  }
  TThemeElementInfo Copyright = GetThemeElementInfo(u"COPYRIGHT");
  EXPECT_EQ(Copyright.UID, u"COPYRIGHT");
  EXPECT_EQ(Copyright.HintText, u"copyright");
  EXPECT_EQ(Copyright.PushType, tptSource);
  EXPECT_EQ(Copyright.ElementStyleType, estCopyright);
  // An unknown uid yields a blank record instead of a null pointer, so callers can read its fields
  // without a test and recognise it by the empty UID.
  TThemeElementInfo None = GetThemeElementInfo(u"photo");
  EXPECT_EQ(None.UID, u"");
  EXPECT_EQ(None.HintText, u"");
  EXPECT_EQ(None.PushType, tptNone);
  EXPECT_EQ(None.ElementStyleType, estNone);

  // The table's other columns, row for row.
  const TkvTextPushType Push[] = {tptNone,   tptNone,   tptNone,   tptNone,   tptTarget, tptTarget, tptTarget,
                                  tptTarget, tptNone,   tptNone,   tptNone,   tptSource, tptNone,   tptNone,
                                  tptSource, tptTarget, tptSource, tptSource, tptNone,   tptNone,   tptNone};
  const TkvSlideElementStyleType Style[] = {
      estNone,     estNone,          estTitle,        estSubTitle,     estNone,
      estSong,     estScripture,     estPresentation, estNone,         estNone,
      estNone,     estCopyright,     estNone,         estNone,         estFoldBackNextItem,
      estFoldBack, estFoldBackClock, estFoldBackSI,   estNurseryAlert, estMessageAlert,
      estFoldBack};
  for (int32_t Row = 0; Row < ThemeElementCount; ++Row) {
    EXPECT_EQ(ThemeElements()[Row].PushType, Push[Row]) << Row;
    EXPECT_EQ(ThemeElements()[Row].ElementStyleType, Style[Row]) << Row;
  }
  EXPECT_EQ(ThemeElements()[9].UID, u"PHOTO:2");
  EXPECT_EQ(ThemeElements()[10].UID, u"PHOTO:3");
}

TEST(PresentationsShared, ThemeElementHints) {
  struct Case {
    int32_t Index;
    const char16_t* Expected;
  };
  // A hint is the leading text, a blank and the row's own hint text, plus the number in brackets
  // for a numbered photo: row 9 ends in "photo2(2)". Rows 0 and 20 have no hint text and keep the
  // trailing blank, while an index outside the table, -1 or 21, gives the leading text alone.
  const Case Cases[] = {
      {2, u"Double click to edit title"},     {11, u"copyright"},
      {0, u"Double click to edit "},          {21, u"Double click to edit"},
      {-1, u"Double click to edit"},          {7, u"Double click to edit content"},
      {9, u"Double click to edit photo2(2)"}, {10, u"Double click to edit photo3(3)"},
      {20, u"Double click to edit "},
  };
  for (const Case& C : Cases) EXPECT_EQ(ThemeElementHint(C.Index), C.Expected) << C.Index;

  // The leading text is the language's wording.
  SetResStringTranslation(u"SDoubleClickToEdit", u"Zum Bearbeiten doppelklicken");
  EXPECT_EQ(ThemeElementHint(21), u"Zum Bearbeiten doppelklicken");
  // Just the leading text goes through the translation; the row's own hint text, "subtitle", stays
  // as the table has it.
  EXPECT_EQ(ThemeElementHint(3), u"Zum Bearbeiten doppelklicken subtitle");
  // The translations outlive this test, so without this call the tests that run later in the same
  // program would see the German wording.
  ClearResStringTranslations();
  EXPECT_EQ(ThemeElementHint(3), u"Double click to edit subtitle");
}

// Stores Value under Key of Section as a value of Type.
void Put(TkvPropertySet& Set, const String& Section, const String& Key, const Variant& Value, TkvFieldType Type) {
  // The sets in these tests start empty, so Field is asked to create the section and key with the
  // given type before the value goes in.
  Set.Field(Section, Key, true, Type)->SetAsVariant(Value);
}

TEST(PresentationsShared, SectionsCompareWithoutReservedKeys) {
  TkvPropertySet A, B;
  Put(A, u"Text", u"Size", 24, dtInt);
  Put(B, u"Text", u"Size", 24.0, dtNumeric);  // numbers compare by value
  Put(A, u"Text", u"Font", u"Arial", dtStr);
  Put(B, u"Text", u"Font", u"Arial", dtStr);
  // Keys that begin with "$", "@" or "!" and the empty key are reserved. A and B carry different
  // ones on purpose, and the sections must still count as equal.
  Put(A, u"Text", u"$revision$", 3, dtInt);
  Put(B, u"Text", u"@changed", true, dtBoolean);
  Put(B, u"Text", u"!state", u"x", dtStr);
  Put(A, u"Text", u"", u"empty key", dtStr);
  EXPECT_TRUE(PropertySectionsEqual(A, B, u"Text"));
  // The comparison is tried both ways round because one that walked just the keys of its first
  // argument would miss a key that exists only in the second.
  EXPECT_TRUE(PropertySectionsEqual(B, A, u"Text"));

  // An extra ordinary key on either side differs; so does a different value.
  TkvPropertySet C;
  C.Assign(&B);
  // The value is false on purpose: a key that is present with false differs from a key that is
  // absent, so the comparison must not fill in defaults.
  Put(C, u"Text", u"Bold", false, dtBoolean);
  EXPECT_FALSE(PropertySectionsEqual(A, C, u"Text"));
  EXPECT_FALSE(PropertySectionsEqual(C, A, u"Text"));
  Put(B, u"Text", u"Font", u"arial", dtStr);  // texts compare exactly
  EXPECT_FALSE(PropertySectionsEqual(A, B, u"Text"));

  // Missing sections are empty (and are created); a section of reserved keys only is empty.
  TkvPropertySet D, E;
  EXPECT_TRUE(PropertySectionsEqual(D, E, u"Shape"));
  // Asking about a section adds it to the set. A comparison is thus not a pure read, which matters
  // to code that lists a set's sections or shares the set.
  EXPECT_TRUE(D.Contains(u"Shape"));
  EXPECT_TRUE(PropertySectionIsEmpty(D, u"Other"));
  Put(D, u"Shape", u"$Width", 1, dtInt);
  Put(D, u"Shape", u"@x", 1, dtInt);
  EXPECT_TRUE(PropertySectionIsEmpty(D, u"Shape"));
  EXPECT_TRUE(PropertySectionsEqual(D, E, u"Shape"));
  // The same word without the mark is an ordinary key, and this single key is enough to make the
  // section non-empty and unequal.
  Put(D, u"Shape", u"Width", 1, dtInt);
  EXPECT_FALSE(PropertySectionIsEmpty(D, u"Shape"));
  EXPECT_FALSE(PropertySectionsEqual(D, E, u"Shape"));

  // A name holding a plain value where a section is asked for has no keys.
  TkvPropertySet F, G;
  F.SetPropertyValue(u"Shape", dtStr, u"not a section");
  EXPECT_TRUE(PropertySectionIsEmpty(F, u"Shape"));
  EXPECT_TRUE(PropertySectionsEqual(F, G, u"Shape"));
}

TEST(PresentationsShared, VariantsEqualAndSectionValues) {
  // An unset value equals both zero and an empty text, so a property that was not written compares
  // equal to one written with its blank value.
  EXPECT_TRUE(VariantsEqual(u"S", u"K", Variant(), 0));
  EXPECT_TRUE(VariantsEqual(u"S", u"K", Variant(), u""));
  EXPECT_TRUE(VariantsEqual(u"S", u"K", 2, 2.0));
  EXPECT_FALSE(VariantsEqual(u"S", u"K", u"Arial", u"arial"));
  // A stored text that is no number, next to a number, differs instead of raising.
  EXPECT_FALSE(VariantsEqual(u"S", u"K", u"wide", 3));
  // A text next to a number is converted first, which makes "3" equal to 3; "wide" above cannot be
  // converted and so simply differs.
  EXPECT_TRUE(VariantsEqual(u"S", u"K", u"3", 3));

  TkvPropertySet Merged;
  Put(Merged, u"Text", u"Size", 30, dtInt);
  Put(Merged, u"Text", u"Font", u"Arial", dtStr);
  Put(Merged, u"Text", u"$Font", true, dtBoolean);  // the selection's fonts differ
  EXPECT_EQ(GetSectionValueOrDefault(Merged, u"Text", u"Size", 12).AsInteger(), 30);
  // The key "$Font" marks Font as mixed, so the stored "Arial" is passed over and the default
  // returned. Size has no such mark and gives its stored 30; a missing key or section gives the
  // default as well.
  EXPECT_EQ(GetSectionValueOrDefault(Merged, u"Text", u"Font", u"dflt").AsString(), u"dflt");
  EXPECT_EQ(GetSectionValueOrDefault(Merged, u"Text", u"Bold", u"dflt").AsString(), u"dflt");
  EXPECT_EQ(GetSectionValueOrDefault(Merged, u"Missing", u"Size", 7).AsInteger(), 7);
}

TEST(PresentationsShared, Geometry) {
  // Pixels divided by the target size: 10 / 1024 = 0.009765625. The next check goes the other way:
  // 1920 * 0.5 = 960.
  EXPECT_DOUBLE_EQ(TargetPixelsToVal(1024, 10), 0.009765625);
  EXPECT_DOUBLE_EQ(TargetValToPixels(1920, 0.5), 960);

  // The constructor takes edges, not a size: left 10 and right 20 give the width 10 expected
  // below.
  TkvVectorRectF Bounds(10, 10, 20, 20);
  UnionVectorRect(Bounds, TkvVectorRectF(0, 0, 50, 0));  // no height: ignored
  UnionVectorRect(Bounds, TkvVectorRectF(0, 0, 0, 50));  // no width: ignored
  EXPECT_FLOAT_EQ(Bounds.Left, 10);
  EXPECT_FLOAT_EQ(Bounds.Width, 10);
  // Each edge is taken on its own: left min(10, 15) = 10, top min(10, 5) = 5, right max(20, 30) =
  // 30, bottom max(20, 12) = 20.
  UnionVectorRect(Bounds, TkvVectorRectF(15, 5, 30, 12));
  EXPECT_FLOAT_EQ(Bounds.Left, 10);
  EXPECT_FLOAT_EQ(Bounds.Top, 5);
  EXPECT_FLOAT_EQ(Bounds.GetRight(), 30);
  EXPECT_FLOAT_EQ(Bounds.GetBottom(), 20);
  TkvVectorRectF Empty;
  // An empty target takes over the other rectangle instead of stretching from the origin: Left is
  // 1, not 0, and Height is 5 - 2 = 3.
  UnionVectorRect(Empty, TkvVectorRectF(1, 2, 3, 5));
  EXPECT_FLOAT_EQ(Empty.Left, 1);
  EXPECT_FLOAT_EQ(Empty.Height, 3);
}

// Uids from packages are outside input: random texts of the characters that matter to
// the parser never read out of bounds and always split consistently.
TEST(PresentationsShared, RandomUidsSplitSafely) {
  // The fixed seed gives the same 20000 texts on each run, so a failure can be repeated.
  std::mt19937 Rng(20261228);
  const char16_t Alphabet[] = u"PHOTO:#-+$x0123456789 ";
  // The array's length includes the terminating zero. Subtracting 2 makes the last real character
  // the highest index, so no zero gets into the texts.
  std::uniform_int_distribution<int> Len(0, 24), Pick(0, int(sizeof(Alphabet) / sizeof(char16_t)) - 2);
  for (int i = 0; i < 20000; ++i) {
    String UID;
    for (int n = Len(Rng); n > 0; --n) UID += Alphabet[Pick(Rng)];
    String BaseName;
    int32_t Number = 0;
    bool Ok = SplitElementUID(UID, BaseName, Number);
    // Without a "#" find gives npos and substr returns the whole text, so Head is right in both
    // cases.
    String Head = UID.substr(0, UID.find(u'#'));
    if (Ok) {
      // These two conditions hold for any accepted text, whatever was generated: the base name has
      // no colon left in it and is the beginning of the part before "#".
      EXPECT_EQ(BaseName.find(u':'), String::npos) << UTF16ToUTF8(UID);
      EXPECT_EQ(Head.compare(0, BaseName.size(), BaseName), 0) << UTF16ToUTF8(UID);
    } else {
      EXPECT_EQ(BaseName, Head);
    }
    int32_t Row = IndexOfThemeElement(UID);
    EXPECT_GE(Row, -1);
    EXPECT_LT(Row, ThemeElementCount);
    (void)ThemeElementBit(UID);
    (void)GetThemeElementInfo(UID);
  }
}

}  // namespace
