// The transition property editor on a form under the Qt host (offscreen): a press on a
// slider row as the window system delivers it brackets the drag with the lock events,
// hands the focus to the row's spin box through the form's queued focus change, and
// reports each value the drag passes; a click on a check-box row reports its new state.
#include "LMframe.PropertyEditor.FMX.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "KV.PropertySet.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.PropertyEditor.Item.CheckBox.FMX.h"
#include "LMframe.PropertyEditor.Item.Combo.FMX.h"
#include "LMframe.PropertyEditor.Item.TrackSpin.FMX.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

// Builds one editor input inside Set. N is padded to two digits, so 0 lands under "inputs.00" and
// 1 under "inputs.01"; two inputs with the same N would share one entry. The shown name differs
// from the field name ("Shown kvAmount" for kvAmount), so a lookup or report that mixed the two up
// fails the tests.
TkvPropertySet* AddInput(TkvPropertySet& Set, int32_t N, int32_t Type, const String& Name) {
  TkvPropertySet* In = Set.Field(Format(u"inputs.%0.2d", {N}), true, dtPropSet)->GetPropSet();
  In->SetPropertyValue(u"fieldtype", dtInt, Variant(Type));
  In->SetPropertyValue(u"fieldname", dtStr, Variant(Name));
  In->SetPropertyValue(u"displayname", dtStr, Variant(u"Shown " + Name));
  return In;
}

class PropertyEditorQt : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    RegisterKVFormsClasses();
    InitPropertyEditorItemCombo();
    InitPropertyEditorItemTrackSpin();
    InitPropertyEditorItemCheckBox();
    Host = std::make_unique<TPlatformLinux>();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 360, 240);
    Editor = new TFrame_PropertyEditor(Form.get());
    Editor->SetParent(Form.get());
    Editor->SetAlign(TAlignLayout::Top);
    // Keeps each report as "field=value" text, such as "kvReverse=True", so a test can compare the
    // whole sequence; the sender and the field type are dropped.
    Editor->OnChange = [this](TObject*, const String& Field, TkvFieldType, const Variant& Value) {
      Changes.push_back(UTF16ToUTF8(Field) + "=" + UTF16ToUTF8(VarToStr(Value)));
    };
    Editor->OnMouseTrackLock = [this](TObject*) { Events.push_back("lock"); };
    Editor->OnMouseTrackUnLock = [this](TObject*) { Events.push_back("unlock"); };
    // This set lives only until SetUp returns, while the tests use the rows after that.
    TkvPropertySet Description;
    TkvPropertySet* Amount = AddInput(Description, 0, dtInt, u"kvAmount");
    // With limits 0 and 100 a drag to the middle of the bar should give about 50, which the slider
    // test relies on.
    Amount->SetPropertyValue(u"minvalue", dtStr, Variant(u"0"));
    Amount->SetPropertyValue(u"maxvalue", dtStr, Variant(u"100"));
    AddInput(Description, 1, dtBoolean, u"kvReverse");
    Editor->AddPropertySet(&Description, u"", false);
    Form->Show();
    Pump();
  }
  void TearDown() override {
    // The form goes while the host that serves it still exists, and it takes Editor with it, so
    // Editor dangles from here on.
    Form.reset();
    Pump();
    Host.reset();
    // processEvents, as Pump calls it, leaves deferred deletions queued; they are delivered
    // explicitly here, before the styles go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Alternates Qt's events with the calls queued for the main thread, because handling either can
  // queue more of the other. Five rounds bound the outer loop; the inner one runs until nothing is
  // left, without waiting.
  void Pump() {
    for (int I = 0; I < 5; ++I) {
      QCoreApplication::processEvents();
      while (CheckSynchronize(0)) {
      }
    }
  }
  QWidget* Widget() const { return static_cast<QWidget*>(Host->HostWidget(Form.get())); }
  // A point of Control, as the form's widget sees it.
  QPoint At(TControl* Control, float X, float Y) const {
    // The fraction is cut off, so an absolute point of 12.7 becomes pixel 12.
    const TPointF P = Control->LocalToAbsolute(TPointF(X, Y));
    return QPoint(int(P.X), int(P.Y));
  }

  // Members are destroyed in reverse order, so the form still goes before the host, and the host
  // before the styles, if TearDown has not reset them.
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Form;
  TFrame_PropertyEditor* Editor = nullptr;
  std::vector<std::string> Changes;
  std::vector<std::string> Events;
};

TEST_F(PropertyEditorQt, ASliderDragLocksFocusesTheSpinBoxAndReportsItsValues) {
  auto* Row = dynamic_cast<TFrame_PropertyEditorTrackSpin*>(Editor->FindItem(u"kvAmount"));
  ASSERT_NE(Row, nullptr);
  ASSERT_NE(Widget(), nullptr);
  TkvTrackBar* Bar = Row->TrackBar_Main;
  // A bar wider than 50 keeps the press at 2 well apart from the drag's end at half the width,
  // beyond 25.
  ASSERT_GT(Bar->Width(), 50);
  const float Y = Bar->Height() / 2;
  QTest::mousePress(Widget(), Qt::LeftButton, {}, At(Bar, 2, Y));
  Pump();
  EXPECT_EQ(Events, (std::vector<std::string>{"lock"}));
  // The focus change is queued, so this holds only after the Pump above.
  EXPECT_EQ(Form->Focused(), static_cast<IControl*>(Row->SpinEdit_Main));
  QTest::mouseMove(Widget(), At(Bar, Bar->Width() / 2, Y));
  Pump();
  QTest::mouseRelease(Widget(), Qt::LeftButton, {}, At(Bar, Bar->Width() / 2, Y));
  Pump();
  EXPECT_EQ(Events, (std::vector<std::string>{"lock", "unlock"}));
  // The drag ended near the middle; the spin box and the last report say the same.
  ASSERT_FALSE(Changes.empty());
  const double Value = Row->SpinEdit_Main->Value();
  // The tolerance accepts 40 to 60, as the exact value depends on the bar's geometry.
  EXPECT_NEAR(Value, 50, 10);
  EXPECT_EQ(Value, std::round(Value)) << "whole steps";
  // The cast gives "kvAmount=50"; to_string on the double would give "50.000000".
  EXPECT_EQ(Changes.back(), "kvAmount=" + std::to_string(int(Value)));
  EXPECT_NEAR(Bar->Value(), Value, 1e-6);
}

TEST_F(PropertyEditorQt, ACheckBoxClickReportsTheNewState) {
  auto* Row = dynamic_cast<TFrame_PropertyEditorCheckBox*>(Editor->FindItem(u"kvReverse"));
  ASSERT_NE(Row, nullptr);
  TkvCheckBox* Box = Row->CheckBox_Main;
  ASSERT_GT(Box->Width(), 0);
  QTest::mouseClick(Widget(), Qt::LeftButton, {}, At(Box, 6, Box->Height() / 2));
  Pump();
  EXPECT_TRUE(Box->IsChecked());
  // Comparing the whole list also proves that one click makes exactly one report.
  EXPECT_EQ(Changes, (std::vector<std::string>{"kvReverse=True"}));
  EXPECT_TRUE(Events.empty());
}

}  // namespace
