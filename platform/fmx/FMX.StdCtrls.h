// Standard styled controls: TTextControl (a styled control with a text shown by its
// style's "text" object), TLabel, TPanel and TCalloutPanel.
//
// Text settings: TextSettings are the control's own; DefaultTextSettings are the style's
// (copied from the "text" object when the style is applied, the defaults before);
// ResultingTextSettings, what the text object shows, take each of the StyledSettings
// (Family, Size, Style, FontColor; Other: alignments, WordWrap, Trimming) from the style
// and the rest from TextSettings. StyledSettings start as Family, Size, Style and
// FontColor. A style without a "text" object shows no text; Text and the settings are kept
// and reach the next style that has one.
//
// TLabel with AutoSize takes the size its text needs in the resulting font, measured by a
// text layout, plus the text object's margins and the padding of the style around it;
// with WordWrap on the width stays and only the height follows the text.
//
// TCalloutPanel passes CalloutWidth, CalloutLength, CalloutPosition and CalloutOffset to
// its style's TCalloutRectangle (the one named "background", else the style's root when it
// is one).
//
// Everything here runs on the main thread.
#pragma once

#include <memory>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Objects.h"

inline constexpr TStyledSettings DefaultStyledSettings{TStyledSetting::Family, TStyledSetting::Size,
                                                       TStyledSetting::Style, TStyledSetting::FontColor};

class TTextControl : public TStyledControl, public ITextSettings, public ICaption {
 public:
  explicit TTextControl(TComponent* AOwner);
  ~TTextControl() override;

  const String& Text() const { return FText; }
  void SetText(const String& Value) override;
  String GetText() const override { return FText; }
  TTextSettings* TextSettings() const { return FTextSettings.get(); }
  TTextSettings* DefaultTextSettings() const { return FDefaultTextSettings.get(); }
  TTextSettings* ResultingTextSettings() const { return FResultingTextSettings.get(); }
  const TStyledSettings& StyledSettings() const { return FStyledSettings; }
  TFont* Font() const { return FTextSettings->Font(); }
  TAlphaColor FontColor() const { return FTextSettings->FontColor(); }
  void SetFontColor(TAlphaColor Value) { FTextSettings->SetFontColor(Value); }
  // The style's text object (nullptr without one).
  TControl* TextObject() const { return FTextObject; }

  // ITextSettings.
  TTextSettings* GetDefaultTextSettings() const override { return FDefaultTextSettings.get(); }
  TTextSettings* GetTextSettings() const override { return FTextSettings.get(); }
  void SetTextSettings(TTextSettings* Value) override { FTextSettings->Assign(Value); }
  TTextSettings* GetResultingTextSettings() const override { return FResultingTextSettings.get(); }
  TStyledSettings GetStyledSettings() const override { return FStyledSettings; }
  void SetStyledSettings(const TStyledSettings& Value) override;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  // Recomputes ResultingTextSettings and passes them and the text to the text object.
  virtual void UpdateTextObject();
  virtual void DoTextChanged() {}
  // The text settings or the text changed the look (after UpdateTextObject).
  virtual void DoTextSettingsChanged() {}

 private:
  void TextSettingsChanged(TObject* Sender);

  String FText;
  std::unique_ptr<TTextSettings> FTextSettings;
  std::unique_ptr<TTextSettings> FDefaultTextSettings;
  std::unique_ptr<TTextSettings> FResultingTextSettings;
  TStyledSettings FStyledSettings = DefaultStyledSettings;
  TControl* FTextObject = nullptr;  // in the clone
};

class TLabel : public TTextControl {
 public:
  explicit TLabel(TComponent* AOwner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return TextSettings()->WordWrap(); }
  void SetWordWrap(bool Value) { TextSettings()->SetWordWrap(Value); }
  TSizeF GetDefaultSize() const override { return TSizeF(120, 17); }

 protected:
  void ApplyStyle() override;
  void DoTextChanged() override { AdjustSize(); }
  void DoTextSettingsChanged() override { AdjustSize(); }
  void Resize() override;
  void Loaded() override;
  // With AutoSize: the size the text needs (see the top of this file).
  virtual void AdjustSize();

 private:
  bool FAutoSize = false;
  bool FAdjusting = false;
};

class TPanel : public TStyledControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(120, 100); }
};

class TCalloutPanel : public TPanel {
 public:
  explicit TCalloutPanel(TComponent* AOwner) : TPanel(AOwner) {}

  float CalloutWidth() const { return FCalloutWidth; }
  void SetCalloutWidth(float Value);
  float CalloutLength() const { return FCalloutLength; }
  void SetCalloutLength(float Value);
  TCalloutPosition CalloutPosition() const { return FCalloutPosition; }
  void SetCalloutPosition(TCalloutPosition Value);
  float CalloutOffset() const { return FCalloutOffset; }
  void SetCalloutOffset(float Value);
  // The style's callout rectangle (nullptr without one).
  TCalloutRectangle* CalloutRectangle() const { return FCalloutRectangle; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  void UpdateCallout();

  float FCalloutWidth = 23;
  float FCalloutLength = 11;
  TCalloutPosition FCalloutPosition = TCalloutPosition::Top;
  float FCalloutOffset = 0;
  TCalloutRectangle* FCalloutRectangle = nullptr;  // in the clone
};

// Registers and publishes the controls of this module ("Text", "TextSettings",
// "StyledSettings"; "AutoSize", "WordWrap"; "CalloutWidth", "CalloutLength",
// "CalloutPosition", "CalloutOffset"), once.
void RegisterFmxStdCtrlsClasses();
