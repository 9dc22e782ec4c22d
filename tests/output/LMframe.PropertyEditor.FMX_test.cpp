/*
 * Exercises the property editor frame, which turns a description (a property set of numbered
 * inputs) into one editing row per usable input. Each test builds a description in memory, or
 * reads one from a shipped shader source, adds it to the editor and then looks at the row kinds,
 * values and heights that result. Changes made on a row's own controls come back through the
 * editor's events into string logs, which the tests compare; values set from code must leave the
 * change log empty. The fixture holds the scene, styles and editor that the tests share, and it is
 * built anew for each test.
 */
#include "LMframe.PropertyEditor.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DXDFXFile.h"
#include "KV.PropertySet.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.PropertyEditor.Item.CheckBox.FMX.h"
#include "LMframe.PropertyEditor.Item.Combo.FMX.h"
#include "LMframe.PropertyEditor.Item.TrackSpin.FMX.h"
#include "System.Thread.h"
#include "TestRoot.h"
#include "TestScene.h"

namespace {

// One input of a description: name/value pairs, all stored as text the way the
// description reader stores them (but "fieldtype", an integer).
using TEntries = std::vector<std::pair<String, String>>;

// The two-digit number makes the path, so N = 1 fills "inputs.01"; the set there is created when
// it is missing. A "fieldtype" that does not parse as a number falls through to the text branch,
// which lets a test store a type such as "int" and see it refused.
void AddInput(TkvPropertySet& Set, int32_t N, const TEntries& Entries) {
  TkvPropertySet* In = Set.Field(Format(u"inputs.%0.2d", {N}), true, dtPropSet)->GetPropSet();
  for (const auto& [Name, Value] : Entries) {
    int32_t Type = 0;
    if (Name == u"fieldtype" && TryStrToInt(Value, Type))
      In->SetPropertyValue(Name, dtInt, Variant(Type));
    else
      In->SetPropertyValue(Name, dtStr, Variant(Value));
  }
}

// Numbers the inputs from 00 in the order given, without gaps. A test that needs a gap or an entry
// of another kind adds it afterwards by hand.
std::unique_ptr<TkvPropertySet> Description(const std::vector<TEntries>& Inputs) {
  auto Set = std::make_unique<TkvPropertySet>();
  for (size_t I = 0; I < Inputs.size(); ++I) AddInput(*Set, int32_t(I), Inputs[I]);
  return Set;
}

// The three keys an input needs to get a row, followed by any extra ones. Input(u"0", u"a") gives
// fieldtype 0, fieldname "a" and displayname "Shown a", and the tests look for that "Shown "
// prefix on the labels.
TEntries Input(const String& Type, const String& Name, TEntries More = {}) {
  TEntries E{{u"fieldtype", Type}, {u"fieldname", Name}, {u"displayname", u"Shown " + Name}};
  E.insert(E.end(), More.begin(), More.end());
  return E;
}

// A scene with one editor in it, wired so that every change and slider lock event is written down.
// The platform is declared before the scene, so it is constructed first and outlives it.
class PropertyEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    // The init calls of the three row kinds come before the first row is asked for.
    InitPropertyEditorItemCombo();
    InitPropertyEditorItemTrackSpin();
    InitPropertyEditorItemCheckBox();
    // Without an owner, the editor hangs on its parent alone: the scene's DeleteChildren in
    // TearDown ends it.
    Editor = new TFrame_PropertyEditor(nullptr);
    Editor->SetParent(&Scene);
    Editor->SetBounds(0, 0, 300, 0);
    // Logs a change as "field type value", with the type as its number: picking the first item of
    // the field kvAlign gives "kvAlign 0 0". The sender has to be the editor, not the row or the
    // control inside it.
    Editor->OnChange = [this](TObject* Sender, const String& Field, TkvFieldType Type, const Variant& Value) {
      EXPECT_EQ(Sender, Editor);
      Changes.push_back(UTF16ToUTF8(Field) + " " + std::to_string(int(Type)) + " " + UTF16ToUTF8(VarToStr(Value)));
    };
    // Both events go to one list, so that their order can be checked as well as their number.
    Editor->OnMouseTrackLock = [this](TObject*) { Tracks.push_back("lock"); };
    Editor->OnMouseTrackUnLock = [this](TObject*) { Tracks.push_back("unlock"); };
  }
  void TearDown() override {
    // The controls go before the style books they were loaded with; the Editor pointer must not be
    // used after this.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  // The rows in the order of the layout's children, which the tests compare with the order of the
  // inputs. Children that are no rows are passed over.
  std::vector<TFrame_PropertyEditorItem*> Rows() {
    std::vector<TFrame_PropertyEditorItem*> R;
    for (TFmxObject* C : Editor->Layout_Main->Children())
      if (auto* Row = dynamic_cast<TFrame_PropertyEditorItem*>(C)) R.push_back(Row);
    return R;
  }
  // Replaces the editor's content with the rows of Inputs and returns the single row expected. The
  // result is null when there is no row or when it is of another kind than T, so callers assert on
  // it first. A row from an earlier call is no longer in the editor and must not be used.
  template <class T>
  T* Only(const std::vector<TEntries>& Inputs) {
    // The description dies when this function returns while the row lives on, so a row has to take
    // what it needs from it during creation.
    const auto D = Description(Inputs);
    Editor->ClearProperties();
    Editor->AddPropertySet(D.get(), u"", false);
    const auto R = Rows();
    EXPECT_EQ(R.size(), 1u);
    return R.empty() ? nullptr : dynamic_cast<T*>(R[0]);
  }

  TFakePlatform Platform;
  lmrtest::TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TFrame_PropertyEditor* Editor = nullptr;
  std::vector<std::string> Changes;
  std::vector<std::string> Tracks;
};

// The row kind by field type and pick list; inputs that lack a key, or of a type without
// a row kind, get none.
TEST_F(PropertyEditor, RowKindByFieldTypeAndNoneForIncompleteInputs) {
  enum TKind { None, Combo, TrackSpin, CheckBox };
  // A pick list matters only for type 0: with "values" it becomes a combo box, while type 2 with
  // the same list still gets the slider.
  const struct {
    const char* Name;
    TEntries Entries;
    TKind Kind;
  } Cases[] = {
      {"int with values", Input(u"0", u"a", {{u"values", u"x, y"}}), Combo},
      {"int", Input(u"0", u"a"), TrackSpin},
      {"numeric", Input(u"2", u"a"), TrackSpin},
      {"numeric with values", Input(u"2", u"a", {{u"values", u"x, y"}}), TrackSpin},
      {"boolean", Input(u"5", u"a"), CheckBox},
      {"float2", Input(u"17", u"a"), None},
      {"a type no row kind has", Input(u"3", u"a"), None},
      {"a type that is no number", Input(u"int", u"a"), None},
      {"no display name", {{u"fieldtype", u"0"}, {u"fieldname", u"a"}}, None},
      {"no field name", {{u"fieldtype", u"0"}, {u"displayname", u"A"}}, None},
      {"no field type", {{u"fieldname", u"a"}, {u"displayname", u"A"}}, None},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const auto D = Description({K.Entries});
    TkvPropertySet* In = D->Field(u"inputs.00")->GetPropSet();
    // Asks for the row directly, without an editor. It has no owner, so the unique_ptr deletes it
    // at the end of each round and the scene is left without it for the next case.
    std::unique_ptr<TFrame_PropertyEditorItem> Row(TFrame_PropertyEditorItem::CreateNewItem(nullptr, &Scene, In));
    switch (K.Kind) {
      case None: EXPECT_EQ(Row, nullptr); break;
      case Combo: EXPECT_NE(dynamic_cast<TFrame_PropertyEditorCombo*>(Row.get()), nullptr); break;
      case TrackSpin: EXPECT_NE(dynamic_cast<TFrame_PropertyEditorTrackSpin*>(Row.get()), nullptr); break;
      case CheckBox: EXPECT_NE(dynamic_cast<TFrame_PropertyEditorCheckBox*>(Row.get()), nullptr); break;
    }
    // The checks below need a row; for the cases of kind None, the null result was all there was
    // to see.
    if (!Row) continue;
    // Renamed after its field, a child of the parent asked for, as high as its parts.
    EXPECT_EQ(Row->Name(), Row->FormName() + u"_a");
    EXPECT_EQ(Row->Parent(), &Scene);
    EXPECT_EQ(Row->Align(), TAlignLayout::Top);
    EXPECT_EQ(Row->FieldName(), u"a");
    EXPECT_EQ(Row->DisplayName(), u"Shown a");
    EXPECT_GT(Row->Height(), 0);
    EXPECT_FLOAT_EQ(Row->Height(), OuterHeight(Row->Layout_Main) + OuterHeight(Row->Splitter));
    EXPECT_EQ(Row->Splitter->StyleName(), u"topline");
    // The cast is to a reference, so a splitter of a class without a style lookup would throw here
    // and fail the test instead of being read through a null pointer.
    EXPECT_EQ(dynamic_cast<TStyledControl&>(*Row->Splitter).StyleLookup(), u"kv.bevel.line.horz.style");
  }
}

// The list's items are the values trimmed; the default picks by name, else by index in
// range; the value is the index.
TEST_F(PropertyEditor, ComboDefaultByNameOrIndexAndTheIndexAsValue) {
  // With three items, "Center" matches by name and gives 1, and "2" matches no name and is read as
  // an index. "7" and "-1" lie outside 0 to 2 and "Middle" is neither name nor number, so nothing
  // is selected and the index is -1.
  const struct {
    const char16_t* Default;  // null: no default
    int32_t Index;
  } Cases[] = {{u"Center", 1}, {u"2", 2}, {u"0", 0}, {u"7", -1}, {u"-1", -1}, {u"Middle", -1}, {nullptr, -1}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Default ? UTF16ToUTF8(K.Default) : "none");
    TEntries More{{u"values", u"Left, Center, Right"}};
    // A null default leaves the key out altogether.
    if (K.Default) More.push_back({u"defaultvalue", K.Default});
    auto* Row = Only<TFrame_PropertyEditorCombo>({Input(u"0", u"kvAlign", More)});
    ASSERT_NE(Row, nullptr);
    ASSERT_EQ(Row->ComboBox_Main->Count(), 3);
    EXPECT_EQ(Row->ComboBox_Main->Items()->Strings(1), u"Center");
    EXPECT_EQ(Row->ComboBox_Main->Items()->Strings(2), u"Right");
    EXPECT_EQ(Row->ComboBox_Main->ItemIndex(), K.Index);
    EXPECT_EQ(Row->Value().AsInteger(), K.Index);
    EXPECT_EQ(Row->Label_DisplayName->Text(), u"Shown kvAlign");
  }
  auto* Row = Only<TFrame_PropertyEditorCombo>({Input(u"0", u"kvAlign", {{u"values", u"Left, Center, Right"}})});
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->ComboBox_Main->ListBoxResource(), u"kv.listbox.popup.style");
  // A value set from code moves the selection silently. It also leaves the index at 2, so that the
  // pick of item 0 below is a real change.
  Row->SetValue(Variant(2));
  EXPECT_EQ(Row->ComboBox_Main->ItemIndex(), 2);
  EXPECT_TRUE(Changes.empty());
  Row->ComboBox_Main->SetItemIndex(0);  // as the user's pick arrives
  EXPECT_EQ(Changes, (std::vector<std::string>{"kvAlign 0 0"}));
}

// Integer inputs step by whole numbers, numeric ones by hundredths with a free slider; the
// bounds and the default are taken when they are numbers; spin box and slider follow each
// other, and a value from outside moves both without a change event.
TEST_F(PropertyEditor, SliderWithSpinBoxStepsBoundsAndFollowing) {
  // In the last case none of the three texts is a number, so the row keeps the range 0 to 100 and
  // the value 0.
  const struct {
    const char* Name;
    TEntries Entries;
    double Increment, Frequency, Min, Max, Value;
    TNumValueType ValueType;
  } Cases[] = {
      {"int", Input(u"0", u"n", {{u"minvalue", u"-10"}, {u"maxvalue", u"10"}, {u"defaultvalue", u"-4"}}), 1, 1, -10, 10,
       -4, TNumValueType::Integer},
      {"numeric", Input(u"2", u"n", {{u"minvalue", u"0"}, {u"maxvalue", u"1"}, {u"defaultvalue", u"0.1"}}), 0.01, 0, 0,
       1, 0.1, TNumValueType::Float},
      {"numbers that are none", Input(u"2", u"n", {{u"minvalue", u"low"}, {u"maxvalue", u""}, {u"defaultvalue", u"x"}}),
       0.01, 0, 0, 100, 0, TNumValueType::Float},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto* Row = Only<TFrame_PropertyEditorTrackSpin>({K.Entries});
    ASSERT_NE(Row, nullptr);
    Paint();
    EXPECT_EQ(Row->SpinEdit_Main->ValueType(), K.ValueType);
    EXPECT_DOUBLE_EQ(Row->SpinEdit_Main->Increment(), K.Increment);
    EXPECT_FLOAT_EQ(Row->TrackBar_Main->Frequency(), float(K.Frequency));
    EXPECT_DOUBLE_EQ(Row->SpinEdit_Main->Min(), K.Min);
    EXPECT_DOUBLE_EQ(Row->SpinEdit_Main->Max(), K.Max);
    EXPECT_FLOAT_EQ(Row->TrackBar_Main->Min(), float(K.Min));
    EXPECT_FLOAT_EQ(Row->TrackBar_Main->Max(), float(K.Max));
    EXPECT_NEAR(Row->Value().AsDouble(), K.Value, 1e-9);
    // The tolerance is wider than for the spin box because the slider is compared at float
    // precision: 0.1 as a float is off by about 1.5e-9, already more than 1e-9.
    EXPECT_NEAR(Row->TrackBar_Main->Value(), K.Value, 1e-6);
    EXPECT_EQ(Row->Label_DisplayName->Text(), u"Shown n");
  }
  auto* Row = Only<TFrame_PropertyEditorTrackSpin>({Input(u"2", u"n", {{u"minvalue", u"0"}, {u"maxvalue", u"1"}})});
  ASSERT_NE(Row, nullptr);
  Paint();
  Row->SetValue(Variant(0.5));
  EXPECT_NEAR(Row->SpinEdit_Main->Value(), 0.5, 1e-9);
  EXPECT_NEAR(Row->TrackBar_Main->Value(), 0.5, 1e-6);
  EXPECT_TRUE(Changes.empty());
  Row->SpinEdit_Main->SetValue(0.75);  // as a committed edit
  EXPECT_NEAR(Row->TrackBar_Main->Value(), 0.75, 1e-6);
  ASSERT_EQ(Changes.size(), 1u);
  // "n 2 " is four characters long, so the value starts at position 4. It is parsed and compared
  // as a number, which keeps the test free of how a double is written out.
  EXPECT_EQ(Changes[0].substr(0, 4), "n 2 ");
  EXPECT_NEAR(std::stod(Changes[0].substr(4)), 0.75, 1e-9);
  Row->TrackBar_Main->SetValue(0.25f);  // as a slider move
  EXPECT_NEAR(Row->SpinEdit_Main->Value(), 0.25, 1e-6);
  // One more entry for the slider move, not two: the spin box that follows the slider must not
  // report a change of its own.
  EXPECT_EQ(Changes.size(), 2u);
}

// A press on the slider brackets the drag with the lock events and hands the focus to the
// spin box once the queued focus change has run.
TEST_F(PropertyEditor, SliderPressLocksAndFocusesTheSpinBox) {
  auto* Row = Only<TFrame_PropertyEditorTrackSpin>({Input(u"0", u"n")});
  ASSERT_NE(Row, nullptr);
  Editor->SetWidth(300);
  Paint();
  Row->TrackBar_Main->MouseDown(mbLeft, {}, 5, 5);
  EXPECT_EQ(Tracks, (std::vector<std::string>{"lock"}));
  // The focus change is queued, not made inside MouseDown. CheckSynchronize returns true as long
  // as it ran something, so the loop ends with the queue empty.
  while (CheckSynchronize(0)) {
  }
  EXPECT_TRUE(Row->SpinEdit_Main->IsFocused());
  Row->TrackBar_Main->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(Tracks, (std::vector<std::string>{"lock", "unlock"}));
}

// Text that reads as a boolean counts in any case, as does "1"; text that reads as neither, such
// as "maybe", leaves the box unchecked, as does a missing default.
TEST_F(PropertyEditor, CheckBoxDefaultsByTheVariantRules) {
  const struct {
    const char16_t* Default;
    bool Checked;
  } Cases[] = {{u"true", true}, {u"True", true},   {u"false", false}, {u"1", true},
               {u"0", false},   {u"maybe", false}, {u"", false},      {nullptr, false}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Default ? UTF16ToUTF8(K.Default) : "none");
    TEntries More;
    if (K.Default) More.push_back({u"defaultvalue", K.Default});
    auto* Row = Only<TFrame_PropertyEditorCheckBox>({Input(u"5", u"b", More)});
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->CheckBox_Main->IsChecked(), K.Checked);
    EXPECT_EQ(Row->Value().AsBoolean(), K.Checked);
    EXPECT_EQ(Row->CheckBox_Main->Text(), u"Shown b");
  }
  auto* Row = Only<TFrame_PropertyEditorCheckBox>({Input(u"5", u"b")});
  ASSERT_NE(Row, nullptr);
  Row->SetValue(Variant(true));
  EXPECT_TRUE(Row->CheckBox_Main->IsChecked());
  EXPECT_TRUE(Changes.empty());
  Row->CheckBox_Main->SetIsChecked(false);  // as a click
  // The value is logged as the text of a boolean variant, hence "False" and not 0.
  EXPECT_EQ(Changes, (std::vector<std::string>{"b 5 False"}));
}

// The shipped wipe's description: the limiter "alwaysvisible" splits its rows between the
// basic page (true) and the advanced one (false); the editor grows by each row and is
// empty again after ClearProperties; stored values are shown without change events.
TEST_F(PropertyEditor, ShippedDescriptionWithTheLimiterValuesAndClearing) {
  const std::string Dir = lmrtest::MakeTempDir("property-editor");
  std::unique_ptr<TkvPropertySet> Wipe;
  for (const auto& S : TkvPresentationsTransition::ShippedSources())
    if (String(S.FileName) == u"kvDXWipe.hlsl") {
      // The description reader takes a path, so the built-in source text is first written to a
      // temporary file. If no shipped source has this name, Wipe stays null and the assertion
      // below stops the test.
      lmrtest::WriteFileBytes(Dir + "/kvDXWipe.hlsl", std::string(S.Text));
      Wipe = CreatePropertySetFromFXFile(UTF8ToUTF16(Dir + "/kvDXWipe.hlsl"));
    }
  ASSERT_NE(Wipe, nullptr);
  // The last case has to leave all three rows in the editor, because the checks after the loop
  // look them up there.
  const struct {
    const char16_t* Limiter;
    bool Value;
    std::vector<String> Fields;
  } Cases[] = {{u"alwaysvisible", true, {u"kvDirection"}},
               {u"alwaysvisible", false, {u"kvSoftness", u"kvReverse"}},
               {u"", false, {u"kvDirection", u"kvSoftness", u"kvReverse"}},
               {u"", true, {u"kvDirection", u"kvSoftness", u"kvReverse"}}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(testing::Message() << UTF16ToUTF8(K.Limiter) << " " << K.Value);
    Editor->ClearProperties();
    Editor->AddPropertySet(Wipe.get(), K.Limiter, K.Value);
    std::vector<String> Fields;
    float Sum = 0;
    for (TFrame_PropertyEditorItem* R : Rows()) {
      Fields.push_back(R->FieldName());
      Sum += OuterHeight(R);
    }
    EXPECT_EQ(Fields, K.Fields);
    // The layout is as high as its rows together, margins included, and the editor as high as the
    // layout with its own margins; both must hold for two rows as well as for three.
    EXPECT_FLOAT_EQ(Editor->Layout_Main->Height(), Sum);
    EXPECT_FLOAT_EQ(Editor->Height(), OuterHeight(Editor->Layout_Main));
  }
  // The shipped defaults: the first direction, a soft edge of 0.1, not reversed.
  EXPECT_EQ(Editor->FindItem(u"kvDirection")->Value().AsInteger(), 0);
  EXPECT_NEAR(Editor->FindItem(u"kvSoftness")->Value().AsDouble(), 0.1, 1e-9);
  EXPECT_FALSE(Editor->FindItem(u"kvReverse")->Value().AsBoolean());
  EXPECT_EQ(Editor->FindItem(u"kvdirection"), nullptr);  // names match exactly

  TkvPropertySet Values;
  Values.SetPropertyValue(u"kvDirection", dtInt, Variant(3));
  Values.SetPropertyValue(u"kvSoftness", dtNumeric, Variant(0.25));
  Values.SetPropertyValue(u"kvReverse", dtBoolean, Variant(true));
  // No row has this name: the update must pass over it without failing and without adding a row,
  // so the count below stays at 3.
  Values.SetPropertyValue(u"kvUnknown", dtInt, Variant(2));
  Editor->UpdateValues(&Values);
  EXPECT_EQ(Editor->FindItem(u"kvDirection")->Value().AsInteger(), 3);
  EXPECT_NEAR(Editor->FindItem(u"kvSoftness")->Value().AsDouble(), 0.25, 1e-9);
  EXPECT_TRUE(Editor->FindItem(u"kvReverse")->Value().AsBoolean());
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_TRUE(Changes.empty());

  // Three row kinds, for a person to look at.
  Paint();
  // The cast cuts off the fraction, and the added one makes up for it: a height of 90.5 gives a
  // picture 91 pixels high.
  TBitmap Picture(300, int32_t(Editor->Height()) + 1);
  lmrtest::PaintScene(Scene, Picture, "property-editor");

  Editor->ClearProperties();
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Editor->Layout_Main->Height(), 0);
  EXPECT_EQ(Editor->Height(), 0);
}

// Malformed descriptions make fewer rows or none, never a fault; run under the address
// sanitizer this also shows that nothing leaks.
TEST_F(PropertyEditor, MalformedDescriptionsMakeNoFaults) {
  // Each entry builds its description afresh when called and states how many rows it makes when no
  // limiter is given.
  const struct {
    const char* Name;
    std::function<std::unique_ptr<TkvPropertySet>()> Make;
    size_t Rows;
  } Cases[] = {
      {"empty", [] { return std::make_unique<TkvPropertySet>(); }, 0},
      {"an input that is no set",
       [] {
         auto S = std::make_unique<TkvPropertySet>();
         // Input 00 is a text where a set is expected. It is skipped and does not end the scan, so
         // input 01 still gets its row.
         S->SetPropertyValue(u"inputs.00", dtStr, Variant(u"x"));
         AddInput(*S, 1, Input(u"5", u"b"));
         return S;
       },
       1},
      {"numbering with a gap",
       [] {
         // Inputs 00 and 02 exist but 01 does not. The scan ends at the first missing number, so
         // only "a" gets a row.
         auto S = Description({Input(u"5", u"a")});
         AddInput(*S, 2, Input(u"5", u"c"));
         return S;
       },
       1},
      {"keys missing or empty",
       [] {
         return Description({{},
                             {{u"fieldtype", u""}},
                             {{u"fieldname", u""}, {u"displayname", u""}},
                             Input(u"", u"a"),
                             Input(u"0", u"", {{u"values", u""}})});
       },
       1},
      {"odd values and numbers",
       [] {
         // Numbers too large for their type, a minimum above the maximum and "nan" spoil only the
         // bounds or the default: all four inputs still get their rows.
         return Description({Input(u"0", u"a", {{u"values", u",,, ,"}, {u"defaultvalue", u"99999999999"}}),
                             Input(u"0", u"b", {{u"minvalue", u"1e999"}, {u"maxvalue", u"-1e999"}}),
                             Input(u"2", u"c", {{u"minvalue", u"5"}, {u"maxvalue", u"1"}, {u"defaultvalue", u"nan"}}),
                             Input(u"5", u"d", {{u"defaultvalue", u"\u00FF\u00FE"}})});
       },
       4},
      {"names that make no component name and twice the same",
       [] {
         // A row is renamed after its field, and here the names hold a space, repeat or use
         // accented letters. None of this may cost a row.
         return Description({Input(u"5", u"a b"), Input(u"5", u"x"), Input(u"5", u"x"), Input(u"2", u"\u00E9t\u00E9")});
       },
       4},
      {"a type far out of range",
       [] {
         // Both types parse as integers, the first being the largest 32-bit value, but no row kind
         // answers to them.
         return Description({Input(u"2147483647", u"a"), Input(u"-5", u"b")});
       },
       0},
  };
  // Three rounds on the same editor, so that whatever a bad description leaves behind meets the
  // next ones.
  for (int Round = 0; Round < 3; ++Round)
    for (const auto& K : Cases) {
      SCOPED_TRACE(K.Name);
      const auto D = K.Make();
      // "displayname" is a key that most of the inputs have, but its text is no boolean, so the
      // limiter itself is malformed too.
      for (const char16_t* Limiter : {u"", u"alwaysvisible", u"displayname"}) {
        Editor->ClearProperties();
        EXPECT_NO_THROW(Editor->AddPropertySet(D.get(), Limiter, false));
        // The counts in the table are for an unlimited description; with a limiter, only the
        // absence of exceptions is checked.
        if (Limiter[0] == 0) {
          EXPECT_EQ(Rows().size(), K.Rows);
        }
        // The description itself serves as the set of values. Its top level holds "inputs" and not
        // the field names, so the rows find nothing of theirs in it.
        EXPECT_NO_THROW(Editor->UpdateValues(D.get()));
      }
    }
  Editor->ClearProperties();
  EXPECT_EQ(Editor->Height(), 0);
}

}  // namespace
