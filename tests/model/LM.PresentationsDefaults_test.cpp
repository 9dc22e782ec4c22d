/*
 * Checks the tree of default property values against a table written out by hand, in both
 * directions: a row must be found in the tree with its type and value, and the tree may hold no
 * key that the table lacks. ExpectedTree builds the rows, SectionOf walks the tree to the section
 * of a row, and the first test then gathers the keys of the tree into a set to compare. The second
 * test covers the names of text style sections and the lookup of blank themes, whose registration
 * outlives a test and is therefore emptied at its end.
 */
#include "LM.PresentationsDefaults.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "LM.Presentations.h"

namespace {

// One expected value of the tree. Group, Section and Key are its path; FieldType is checked apart
// from Value, so a default stored with the right number but under another type still fails.
struct TRow {
  String Group;  // empty, or "P" for the global style values
  String Section;
  String Key;
  TkvFieldType FieldType;
  Variant Value;
};

// Goes down one level for an ungrouped section and two for a grouped one: ("", "Border") is looked
// up in Root itself, ("P", "Text_Attributes") first finds P and then the section inside it. A step
// that is missing or is no property set gives nullptr, which the caller reports as a failure of
// that row.
const TkvPropertySet* SectionOf(const TkvPropertySet& Root, const String& Group, const String& Section) {
  const TkvPropertySet* Base = &Root;
  if (!Group.empty()) {
    TkvPropertyValue* G = Root.Field(Group);
    // The type is tested before GetPropSet is called, so a plain value that happens to bear the
    // group's name is answered with nullptr and not read as a set.
    if (!G || G->FieldType() != dtPropSet) return nullptr;
    Base = G->GetPropSet();
  }
  TkvPropertyValue* S = Base->Field(Section);
  return S && S->FieldType() == dtPropSet ? S->GetPropSet() : nullptr;
}

// The values are literals and not read from the code under test, so changing, adding or removing a
// default needs the same change here. The order of the rows does not matter to the test.
std::vector<TRow> ExpectedTree() {
  std::vector<TRow> R;
  // Appends one row per key. Group is empty unless given, so just the sections inside P name it,
  // as the last argument after their keys.
  auto Add = [&R](const String& Section, std::initializer_list<std::tuple<const char16_t*, TkvFieldType, Variant>> Keys,
                  const String& Group = u"") {
    for (const auto& [K, T, V] : Keys) R.push_back({Group, Section, K, T, V});
  };
  const Variant F(false), Tr(true);
  // Builds the variant from a uint8_t, to go with dtByte rows; a bare literal such as 100 would
  // make an int variant, which is what the dtInt rows use.
  auto Y = [](int V) { return Variant(static_cast<uint8_t>(V)); };
  Add(u"Element", {{u"Hidden", dtBoolean, F},
                   {u"Opacity", dtByte, Y(100)},
                   {u"ConstrainDims", dtBoolean, F},
                   {u"Static", dtBoolean, F}});
  Add(u"Border", {{u"Style", dtByte, Y(0)},
                  {u"Color", dtInt, 0},
                  {u"Size", dtInt, 4},
                  {u"Join", dtByte, Y(0)},
                  {u"Position", dtByte, Y(0)},
                  {u"Opacity", dtByte, Y(100)}});
  Add(u"Shadow", {{u"Enabled", dtBoolean, F},
                  {u"Color", dtInt, 0},
                  {u"Radius", dtInt, 5},
                  {u"Angle", dtInt, 315},
                  {u"Offset", dtInt, 10},
                  {u"Opacity", dtByte, Y(90)}});
  Add(u"Reflection",
      {{u"Enabled", dtBoolean, F}, {u"Distance", dtInt, 0}, {u"Size", dtInt, 75}, {u"Opacity", dtByte, Y(50)}});
  // Both fills have the same five defaults, so this loop adds ten rows.
  for (const char16_t* Fill : {u"Background", u"Foreground"})
    Add(Fill, {{u"AspectRatio", dtByte, Y(0)},
               {u"Movie", dtBoolean, F},
               {u"Opacity", dtByte, Y(100)},
               {u"Volume", dtInt, 100},
               {u"Mute", dtBoolean, F}});
  // The four transitions differ in name alone: four keys each, sixteen rows.
  for (const char16_t* Tn : {u"TransitionIn", u"TransitionInBlack", u"TransitionInLogo", u"TransitionInClear"})
    Add(Tn, {{u"UID", dtStr, Variant(u"kvDXBlend")},
             {u"Duration", dtInt, 500},
             {u"Ramp", dtByte, Y(2)},
             {u"LockBackground", dtBoolean, F}});
  Add(u"SlideAdvance", {{u"Action", dtByte, Y(0)}, {u"Delay", dtInt, 0}});
  Add(u"Text_Margins", {{u"Left", dtNumeric, 0.01},
                        {u"Top", dtNumeric, 0.01},
                        {u"Right", dtNumeric, 0.01},
                        {u"Bottom", dtNumeric, 0.01}});
  Add(u"Text_Format", {{u"Auto_Size", dtByte, Y(1)},
                       {u"Normalize_Text", dtBoolean, Tr},
                       {u"Word_Wrapping", dtBoolean, Tr},
                       {u"Capitalize_All", dtBoolean, F},
                       {u"Capitalize_First", dtBoolean, F},
                       {u"Capitalize_Proper", dtBoolean, Tr},
                       {u"ScrollSpeed", dtInt, 50}});
  Add(u"Text_Format_Scripture", {{u"Capitalize_Proper", dtBoolean, F}});
  Add(u"Text_Layout", {{u"Vertical_Alignment", dtByte, Y(1)}, {u"Reference_Alignment", dtByte, Y(0)}});
  Add(u"Text_Layout_Presentation", {{u"Vertical_Alignment", dtByte, Y(0)}});
  Add(u"Song_Copyright_Attributes", {{u"Visible", dtBoolean, Tr}});
  // The closing u"P" puts these rows in the group, so their path is
  // P/Text_Attributes/Maximum_Size_Limit and so on. Without it SectionOf would search the root and
  // the row would fail.
  Add(u"Text_Attributes",
      {{u"Maximum_Size_Limit", dtNumeric, 0.08},
       {u"Minimum_Size_Limit", dtNumeric, 0.07},
       {u"Proper_Words", dtStr,
        Variant(u"CHRIST,FATHER,GOD,HE,HIS,HIM,HIMSELF,\"HOLY GHOST\",I,JEHOVAH,JESUS,LORD,SAVIOR,SPIRIT,YOU,YOUR")}},
      u"P");
  Add(u"Scripture_Attributes",
      {{u"One_Verse_Per_Slide", dtBoolean, F},
       {u"Abbr_Book_Names", dtBoolean, F},
       {u"Show_Reference", dtBoolean, Tr},
       {u"Reference_Location", dtByte, Y(1)},
       {u"Show_Complete_Passage", dtBoolean, F},
       {u"Only_Show_Reference", dtBoolean, F},
       {u"Enable_Scripture_Flow", dtBoolean, Tr}},
      u"P");
  Add(u"FoldBack_Attributes", {{u"Clock_Location", dtByte, Y(1)}, {u"SI_Location", dtByte, Y(0)}}, u"P");
  Add(u"Nursery_Attributes", {{u"Location", dtByte, Y(1)}, {u"Auto_Remove", dtBoolean, Tr}, {u"Delay", dtInt, 60000}},
      u"P");
  Add(u"Message_Attributes",
      {{u"Location", dtByte, Y(2)}, {u"EnableMessageUse", dtBoolean, Tr}, {u"ScrollSpeed", dtInt, 50}}, u"P");
  // Offset, blur and outline size are fractions here, not the whole numbers of the Shadow and
  // Border sections: 10.0 / 1024 is 0.009765625 where Shadow has Offset 10, and 4.0 / 1024 is
  // 0.00390625 where Border has Size 4. The divisor is a power of two, so these quotients are
  // exact doubles.
  Add(u"Text_Style_0", {{u"Font_Name", dtStr, Variant(u"Tahoma")},
                        {u"Font_Bold", dtBoolean, Tr},
                        {u"Font_Italic", dtBoolean, F},
                        {u"Font_Color", dtInt, 16777215},
                        {u"Font_Underline", dtBoolean, F},
                        {u"Font_Superscript", dtBoolean, F},
                        {u"Font_Subscript", dtBoolean, F},
                        {u"Font_Size", dtNumeric, 0.09},
                        {u"Font_Opacity", dtInt, 100},
                        {u"Shadow_Enabled", dtBoolean, Tr},
                        {u"Shadow_Angle", dtInt, 315},
                        {u"Shadow_Color", dtInt, 0},
                        {u"Shadow_Offset", dtNumeric, 10.0 / 1024},
                        {u"Shadow_Blur", dtNumeric, 5.0 / 1024},
                        {u"Shadow_Opacity", dtInt, 90},
                        {u"Outline_Enabled", dtBoolean, Tr},
                        {u"Outline_Color", dtInt, 0},
                        {u"Outline_Join", dtByte, Y(0)},
                        {u"Outline_Position", dtByte, Y(0)},
                        {u"Outline_Size", dtNumeric, 4.0 / 1024},
                        {u"Outline_Opacity", dtInt, 100},
                        {u"Hidden", dtBoolean, F},
                        {u"Text_Alignment", dtByte, Y(1)},
                        {u"Indent_Level", dtInt, 0},
                        {u"Bullet_Type", dtByte, Y(0)},
                        {u"Bullet_Text", dtStr, Variant(u"\u25CF")}});
  // A style section lists just the keys it holds itself. Font_Size, for one, is not expected in
  // this section, and finding it there would fail the comparison of the key sets.
  Add(u"Text_Style_100", {{u"Indent_Level", dtInt, -1}});
  Add(u"Text_Style_102", {{u"Font_Relative_Size", dtNumeric, 1.0},
                          {u"Hidden", dtBoolean, Tr},
                          {u"Font_Underline", dtBoolean, Tr},
                          {u"Text_Alignment", dtByte, Y(1)},
                          {u"Indent_Level", dtInt, -1}});
  // Five styles share these keys and differ in font size and alignment alone.
  // Small(u"Text_Style_103", 0.04, 0) adds five rows to that section, with the shadow offset at
  // 3.0 / 1024, or 0.0029296875.
  auto Small = [&](const String& Section, double FontSize, int Alignment) {
    Add(Section, {{u"Font_Size", dtNumeric, FontSize},
                  {u"Shadow_Offset", dtNumeric, 3.0 / 1024},
                  {u"Shadow_Blur", dtNumeric, 2.0 / 1024},
                  {u"Outline_Size", dtNumeric, 2.0 / 1024},
                  {u"Text_Alignment", dtByte, Y(Alignment)}});
  };
  Small(u"Text_Style_103", 0.04, 0);
  Add(u"Text_Format_Copyright", {{u"Word_Wrapping", dtBoolean, F}});
  Add(u"Text_Style_201", {{u"Text_Alignment", dtByte, Y(2)}});
  // The relative size is two thirds written to sixteen digits. The test compares numeric values
  // with EXPECT_DOUBLE_EQ, which allows four units in the last place, so a tree that computes 2.0
  // / 3 passes as well.
  Add(u"Text_Style_202", {{u"Font_Relative_Size", dtNumeric, 0.6666666666666666},
                          {u"Text_Alignment", dtByte, Y(2)},
                          {u"Font_Size", dtNumeric, 0.06},
                          {u"Left_Margin", dtNumeric, 0.06},
                          {u"Right_Margin", dtNumeric, 0.06},
                          {u"Top_Margin", dtNumeric, 0.0},
                          {u"Bottom_Margin", dtNumeric, 0.0},
                          {u"Indent_Level", dtInt, -1}});
  Add(u"Text_Style_203", {{u"Font_Relative_Size", dtNumeric, 1.0}, {u"Font_Superscript", dtBoolean, Tr}});
  Add(u"Text_Style_300", {{u"Indent_Level", dtInt, -1}});
  Small(u"Text_Style_400", 0.09, 0);
  Small(u"Text_Style_401", 0.09, 1);
  Small(u"Text_Style_402", 0.09, 1);
  Small(u"Text_Style_500", 0.09, 2);
  for (const char16_t* NoWrap :
       {u"Text_Format_FoldBack_NextItem", u"Text_Format_FoldBack_Clock", u"Text_Format_FoldBack_SI"})
    Add(NoWrap, {{u"Normalize_Text", dtBoolean, F}, {u"Word_Wrapping", dtBoolean, F}});
  Add(u"Text_Margins_FoldBack_Clock", {{u"Top", dtNumeric, 0.0}, {u"Bottom", dtNumeric, 0.0}});
  Add(u"Text_Margins_FoldBack_SI", {{u"Top", dtNumeric, 0.0}, {u"Bottom", dtNumeric, 0.0}});
  // Capitalize_All and Capitalize_First have the same value as in Text_Format, yet they need rows
  // here: the section stores them itself, and leaving them out would make them surplus keys.
  Add(u"Text_Format_Nursery_Alert", {{u"Normalize_Text", dtBoolean, F},
                                     {u"Word_Wrapping", dtBoolean, F},
                                     {u"Auto_Size", dtByte, Y(0)},
                                     {u"Capitalize_All", dtBoolean, F},
                                     {u"Capitalize_First", dtBoolean, F},
                                     {u"Capitalize_Proper", dtBoolean, F}});
  Add(u"Text_Margins_Nursery_Alert", {{u"Top", dtNumeric, 0.0}});
  Add(u"Text_Format_Message_Alert",
      {{u"Capitalize_All", dtBoolean, F}, {u"Capitalize_First", dtBoolean, F}, {u"Capitalize_Proper", dtBoolean, F}});
  Add(u"Text_Margins_FoldBack_Target",
      {{u"Top", dtNumeric, 0.0}, {u"Bottom", dtNumeric, 0.0}, {u"Left", dtNumeric, 0.0}, {u"Right", dtNumeric, 0.0}});
  // Levels 0 to 7 give the sections Text_Style_302 to Text_Style_309, with the indent equal to the
  // distance from 302: level 3 is Text_Style_305 with Indent_Level 3. The names come from
  // TextStyleKey, which the next test checks against literals.
  for (int Level = 0; Level <= 7; ++Level)
    Add(TextStyleKey(302 + Level),
        {{u"Text_Alignment", dtByte, Y(0)}, {u"Indent_Level", dtInt, Level}, {u"Bullet_Type", dtByte, Y(1)}});
  return R;
}

TEST(PresentationDefaults, TheTreeHoldsExactlyTheTableWithTypesAndValues) {
  const TkvPresentationDefaults& D = PresentationDefaults();
  const std::vector<TRow> Rows = ExpectedTree();
  std::set<std::pair<String, String>> Expected;  // "group/section", key
  for (const TRow& Row : Rows) {
    // A failure in this pass prints the path of its row, such as P/Nursery_Attributes/Delay, or
    // /Border/Size with an empty group.
    SCOPED_TRACE(UTF16ToUTF8(Row.Group + u"/" + Row.Section + u"/" + Row.Key));
    Expected.insert({Row.Group + u"/" + Row.Section, Row.Key});
    const TkvPropertySet* S = SectionOf(D, Row.Group, Row.Section);
    // ASSERT and not EXPECT, here and for V below, since the pointer is used right after; the
    // first missing section or key therefore ends the test.
    ASSERT_NE(S, nullptr);
    TkvPropertyValue* V = S->Field(Row.Key);
    ASSERT_NE(V, nullptr);
    EXPECT_EQ(V->FieldType(), Row.FieldType);
    // Numeric values get the tolerant comparison, as they may be computed; the other types must be
    // equal as variants.
    if (Row.FieldType == dtNumeric)
      EXPECT_DOUBLE_EQ(V->AsVariant().AsDouble(), Row.Value.AsDouble());
    else
      EXPECT_TRUE(V->AsVariant() == Row.Value) << UTF16ToUTF8(V->AsVariant().AsString());
  }
  // Nothing beyond the table; the empty style 101 and the group are sections of their own.
  std::set<std::pair<String, String>> Actual;
  // The second pass goes from the tree to the table. A top-level entry must be a property set,
  // because its dictionary is read next.
  for (const auto& [Name, Value] : D.Dictionary()) {
    ASSERT_EQ(Value->FieldType(), dtPropSet) << UTF16ToUTF8(Name);
    // P holds sections and not keys, so it is walked one level deeper and its entries get the
    // prefix P/, matching the form used for Expected.
    if (Name == u"P") {
      for (const auto& [Section, SV] : Value->GetPropSet()->Dictionary())
        for (const auto& Key : SV->GetPropSet()->Dictionary()) Actual.insert({u"P/" + Section, Key.first});
    } else {
      // A section without keys would add nothing to the set and go unnoticed, so a marker stands
      // for it.
      if (Value->GetPropSet()->Dictionary().empty()) Actual.insert({u"/" + Name, u"(empty)"});
      for (const auto& Key : Value->GetPropSet()->Dictionary()) Actual.insert({u"/" + Name, Key.first});
    }
  }
  // ExpectedTree has no row for this section, as a row needs a key; its marker is added by hand.
  Expected.insert({u"/Text_Style_101", u"(empty)"});
  EXPECT_EQ(Actual, Expected);
  // A key the tree lacks reads as clear, also in an existing section.
  EXPECT_TRUE(VarIsEmpty(D.GetPropertyValue(u"Text_Style_101", u"Font_Size", Unassigned())));
  // Text_Format has ScrollSpeed but no Scrolling, so the lookup must come out empty although the
  // section is there and filled.
  EXPECT_TRUE(VarIsEmpty(D.GetPropertyValue(u"Text_Format", u"Scrolling", Unassigned())));
}

TEST(PresentationDefaults, TextStyleKeysAndBlankThemesByType) {
  EXPECT_EQ(TextStyleKey(0), u"Text_Style_0");
  EXPECT_EQ(TextStyleKey(302), u"Text_Style_302");
  // Holds only while no theme is registered, so a test in the same program that registers blank
  // themes has to clear them again, as this one does below.
  EXPECT_EQ(BlankThemeForPresentationType(ptSong), nullptr);
  // The themes are locals whose bare addresses are registered; the registration must not outlast
  // this function.
  TkvPresentation Song(nullptr, ptSongTheme), Scripture(nullptr, ptScriptureTheme), Pres(nullptr, ptPresentationTheme);
  RegisterBlankThemes(&Song, &Scripture, &Pres);
  // Song and scripture types, each with its theme type, have a blank theme of their own. The rest
  // fall to the presentation's, among them ptNone and the ordinal 200.
  const struct {
    TkvPresentationType Type;
    TkvPresentation* Theme;
  } Cases[] = {{ptSong, &Song},
               {ptSongTheme, &Song},
               {ptScripture, &Scripture},
               {ptScriptureTheme, &Scripture},
               {ptNone, &Pres},
               {ptPresentation, &Pres},
               {ptVideo, &Pres},
               {ptTheme, &Pres},
               {static_cast<TkvPresentationType>(200), &Pres}};
  for (const auto& C : Cases) EXPECT_EQ(BlankThemeForPresentationType(C.Type), C.Theme) << int(C.Type);
  // Clears the three addresses before the locals are destroyed; the lookup then answers nullptr
  // again.
  RegisterBlankThemes(nullptr, nullptr, nullptr);
  EXPECT_EQ(BlankThemeForPresentationType(ptSongTheme), nullptr);
}

}  // namespace
