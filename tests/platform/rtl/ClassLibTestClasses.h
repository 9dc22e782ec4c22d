// Small classes shaped like the user-interface kit's (a font, text settings, a position,
// a control with a nested persistent, a list of strings, a collection, a reference and
// an event) for the reflection and form-stream tests. RegisterTestClasses publishes
// and registers them once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.Classes.h"
#include "System.TypInfo.h"

namespace classlibtest {

enum TTestFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TTestFontStyles = TSet<TTestFontStyle>;
enum class TTestTextAlign : uint8_t { Center, Leading, Trailing };
enum class TTestAlign : uint8_t { None, Top, Left, Client };

inline const TTypeInfo* FontStyleInfo() {
  return RegisterEnumTypeInfo(u"TTestFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"});
}
inline const TTypeInfo* FontStylesInfo() { return RegisterSetTypeInfo(FontStyleInfo(), u"TTestFontStyles"); }
inline const TTypeInfo* TextAlignInfo() {
  return RegisterEnumTypeInfo(u"TTestTextAlign", {u"Center", u"Leading", u"Trailing"});
}
inline const TTypeInfo* AlignInfo() {
  return RegisterEnumTypeInfo(u"TTestAlign", {u"None", u"Top", u"Left", u"Client"});
}
inline const TTypeInfo* ColorInfo() { return RegisterIntegerTypeInfo(u"TTestColor", tkInt64); }

// Counts its changes, as the kit's persistents report them to their owners.
class TTestFont : public TPersistent {
 public:
  const String& Family() const { return FFamily; }
  void SetFamily(const String& V) {
    FFamily = V;
    ++Changes;
  }
  float Size() const { return FSize; }
  void SetSize(float V) {
    FSize = V;
    ++Changes;
  }
  TTestFontStyles Style() const { return FStyle; }
  void SetStyle(TTestFontStyles V) {
    FStyle = V;
    ++Changes;
  }
  void Assign(TPersistent* Source) override {
    if (auto* F = dynamic_cast<TTestFont*>(Source)) {
      FFamily = F->FFamily;
      FSize = F->FSize;
      FStyle = F->FStyle;
      ++Changes;
      return;
    }
    TPersistent::Assign(Source);
  }
  int Changes = 0;

 private:
  String FFamily = u"Sans";
  float FSize = 12;
  TTestFontStyles FStyle;
};

class TTestTextSettings : public TPersistent {
 public:
  TTestTextSettings() : FFont(std::make_unique<TTestFont>()) {}
  uint32_t FontColor() const { return FFontColor; }
  void SetFontColor(uint32_t V) {
    if (FFontColor == V) return;
    FFontColor = V;
    ++Changes;
  }
  TTestTextAlign HorzAlign() const { return FHorzAlign; }
  void SetHorzAlign(TTestTextAlign V) {
    FHorzAlign = V;
    ++Changes;
  }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool V) {
    FWordWrap = V;
    ++Changes;
  }
  TTestFont* Font() const { return FFont.get(); }
  int Changes = 0;

 private:
  uint32_t FFontColor = 0xFF000000;
  TTestTextAlign FHorzAlign = TTestTextAlign::Leading;
  bool FWordWrap = false;
  std::unique_ptr<TTestFont> FFont;
};

class TTestPosition : public TPersistent {
 public:
  float X() const { return FX; }
  void SetX(float V) { FX = V; }
  float Y() const { return FY; }
  void SetY(float V) { FY = V; }

 private:
  float FX = 0, FY = 0;
};

class TTestItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& V) {
    FCaption = V;
    Changed(false);
  }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) {
    FWidth = V;
    Changed(false);
  }
  void Assign(TPersistent* Source) override {
    if (auto* I = dynamic_cast<TTestItem*>(Source)) {
      FCaption = I->FCaption;
      FWidth = I->FWidth;
      return;
    }
    TCollectionItem::Assign(Source);
  }

 protected:
  String GetDisplayName() override { return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption; }

 private:
  String FCaption;
  int32_t FWidth = 50;
};

// A control: children are the components it owns, in order.
class TTestControl : public TComponent {
 public:
  explicit TTestControl(TComponent* AOwner)
      : TComponent(AOwner),
        FTextSettings(std::make_unique<TTestTextSettings>()),
        FPosition(std::make_unique<TTestPosition>()),
        FLines(std::make_unique<TStringList>()),
        FColumns(TOwnedCollection::Create<TTestItem>(this)) {}
  ~TTestControl() override {
    if (LoadedLog) LoadedLog->push_back(u"free " + Name());
  }

  TTestTextSettings* TextSettings() const { return FTextSettings.get(); }
  TTestPosition* Position() const { return FPosition.get(); }
  TStringList* Lines() const { return FLines.get(); }
  TCollection* Columns() const { return FColumns.get(); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }
  double Opacity() const { return FOpacity; }
  void SetOpacity(double V) { FOpacity = V; }
  const String& Text() const { return FText; }
  void SetText(const String& V) { FText = V; }
  TTestAlign Align() const { return FAlign; }
  void SetAlign(TTestAlign V) { FAlign = V; }
  int32_t Count() const { return FCount; }
  void SetCount(int32_t V) { FCount = V; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t V) { FBig = V; }
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t V) { FColor = V; }
  // A reference to another component, cleared when that one goes.
  TComponent* Buddy() const { return FBuddy; }
  void SetBuddy(TComponent* V) {
    if (FBuddy == V) return;
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = V;
    if (FBuddy) FBuddy->FreeNotification(this);
  }
  // Bytes kept through DefineBinaryProperty as "Data".
  TBytes Data;
  TNotifyEvent OnClick;
  std::function<void(TObject*, int32_t)> OnValue;

  void HandleClick(TObject*) { ++Clicks; }
  void HandleValue(TObject*, int32_t V) { LastValue = V; }
  int Clicks = 0;
  int32_t LastValue = 0;
  std::vector<String>* LoadedLog = nullptr;
  // Set before loading: a shared log of Loaded calls (with what the control saw then).
  static std::vector<String>*& SharedLog() {
    static std::vector<String>* Log = nullptr;
    return Log;
  }

  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override {
    (void)Root;
    for (int32_t I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  TComponent* GetChildOwner() override { return this; }
  void SetParentComponent(TComponent* Value) override {
    ParentedWhileLoading = Value && ComponentState().Contains(csLoading);
  }
  bool ParentedWhileLoading = false;

 protected:
  void Loaded() override {
    TComponent::Loaded();
    if (std::vector<String>* Log = SharedLog())
      Log->push_back(u"loaded " + Name() + (FBuddy ? u" buddy " + FBuddy->Name() : String()));
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }
  // "Data": bytes written only when they differ from the ancestor's; an old Boolean
  // "UseSmallScrollBars" is read and dropped; "Items.Strings" (no Items property here)
  // fills Lines, as older streams had it.
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    auto* Anc = dynamic_cast<TTestControl*>(Filer.Ancestor());
    bool HasData = Anc ? Anc->Data != Data : !Data.empty();
    Filer.DefineBinaryProperty(
        u"Data",
        [this](TStream& S) {
          Data.resize(static_cast<size_t>(S.Size()));
          if (!Data.empty()) S.ReadBuffer(Data.data(), S.Size());
        },
        [this](TStream& S) {
          if (!Data.empty()) S.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
        },
        HasData);
    Filer.DefineProperty(u"UseSmallScrollBars", nullptr, nullptr, false);
    Filer.DefineProperty(
        u"Items.Strings",
        [this](TReader& R) {
          R.ReadListBegin();
          FLines->Clear();
          while (!R.EndOfList()) FLines->Add(R.ReadString());
          R.ReadListEnd();
        },
        nullptr, false);
  }

 private:
  std::unique_ptr<TTestTextSettings> FTextSettings;
  std::unique_ptr<TTestPosition> FPosition;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TOwnedCollection> FColumns;
  bool FVisible = true;
  double FOpacity = 1;
  String FText;
  TTestAlign FAlign = TTestAlign::None;
  int32_t FCount = 0;
  int64_t FBig = 0;
  uint32_t FColor = 0;
  TComponent* FBuddy = nullptr;
};

// A second class, for a different class among the children.
class TTestPanel : public TTestControl {
 public:
  using TTestControl::TTestControl;
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& V) { FCaption = V; }

 private:
  String FCaption;
};

// Publishes and registers the classes above (once).
inline void RegisterTestClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  Publish<TTestFont, TPersistent>()
      .Str(u"Family", &TTestFont::Family, &TTestFont::SetFamily, u"Sans")
      .Float(u"Size", &TTestFont::Size, &TTestFont::SetSize, 12)
      .Enum(u"Style", FontStylesInfo(), &TTestFont::Style, &TTestFont::SetStyle, TTestFontStyles{});
  Publish<TTestTextSettings, TPersistent>()
      .Enum(u"FontColor", ColorInfo(), &TTestTextSettings::FontColor, &TTestTextSettings::SetFontColor,
            uint32_t(0xFF000000))
      .Enum(u"HorzAlign", TextAlignInfo(), &TTestTextSettings::HorzAlign, &TTestTextSettings::SetHorzAlign,
            TTestTextAlign::Leading)
      .Ordinal(u"WordWrap", &TTestTextSettings::WordWrap, &TTestTextSettings::SetWordWrap, false)
      .Object(u"Font", &TTestTextSettings::Font, nullptr);
  Publish<TTestPosition, TPersistent>()
      .Float(u"X", &TTestPosition::X, &TTestPosition::SetX)
      .Float(u"Y", &TTestPosition::Y, &TTestPosition::SetY);
  Publish<TTestItem, TPersistent>()
      .Str(u"Caption", &TTestItem::Caption, &TTestItem::SetCaption)
      .Ordinal(u"Width", &TTestItem::Width, &TTestItem::SetWidth, 50);
  Publish<TTestControl, TComponent>()
      .Object(u"TextSettings", &TTestControl::TextSettings, nullptr)
      .Object(u"Position", &TTestControl::Position, nullptr)
      .Object(u"Lines", &TTestControl::Lines, nullptr)
      .Stored([](TTestControl& C) { return C.Lines()->Count() > 0; })
      .Object(u"Columns", &TTestControl::Columns, nullptr)
      .Ordinal(u"Visible", &TTestControl::Visible, &TTestControl::SetVisible, true)
      .Float(u"Opacity", &TTestControl::Opacity, &TTestControl::SetOpacity, 1)
      .Str(u"Text", &TTestControl::Text, &TTestControl::SetText)
      .Enum(u"Align", AlignInfo(), &TTestControl::Align, &TTestControl::SetAlign, TTestAlign::None)
      .Ordinal(u"Count", &TTestControl::Count, &TTestControl::SetCount)
      .Ordinal(u"Big", &TTestControl::Big, &TTestControl::SetBig, int64_t(0))
      .Enum(u"Color", ColorInfo(), &TTestControl::Color, &TTestControl::SetColor, uint32_t(0))
      .Object(u"Buddy", &TTestControl::Buddy, &TTestControl::SetBuddy)
      .Event(u"OnClick", &TTestControl::OnClick)
      .Event(u"OnValue", &TTestControl::OnValue)
      .Method(u"HandleClick", &TTestControl::HandleClick)
      .Method(u"HandleValue", &TTestControl::HandleValue);
  Publish<TTestPanel, TTestControl>().Str(u"Caption", &TTestPanel::Caption, &TTestPanel::SetCaption);
  RegisterClass<TComponent>(u"TComponent");
  RegisterClass<TTestControl>(u"TTestControl");
  RegisterClass<TTestPanel>(u"TTestPanel");
  RegisterIntegerConsts(
      ColorInfo(),
      [](const String& Ident, int64_t& Value) {
        if (Ident == u"claRed")
          Value = 0xFFFF0000;
        else if (Ident == u"claBlack")
          Value = 0xFF000000;
        else
          return false;
        return true;
      },
      [](int64_t Value, String& Ident) {
        if (Value == 0xFFFF0000)
          Ident = u"claRed";
        else if (Value == 0xFF000000)
          Ident = u"claBlack";
        else
          return false;
        return true;
      });
}

}  // namespace classlibtest
