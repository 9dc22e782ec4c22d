// The font option pages edit one numbered text style ("Text_Style_<n>") of one or more slide
// elements of a theme. TFrame_FontOptionsBase owns the target elements and writes every value
// to all of them inside their locks, taken per element in the order renderer, show controller,
// presentation, then an update batch of the show controller and of the presentation, released
// in reverse: a render thread painting the elements never sees half a change. Values are read
// from the first element only; loading a page sets its controls without their change events,
// so it writes nothing. A refresh asked for while the locks are held runs at the last unlock.
//
// TFrame_FontOptionsFont, the "Font" card: font, size (absolute or relative), colour, emphasis,
// opacity and the horizontal and vertical alignment.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "KV.DataSet.h"
#include "System.Variants.h"

class TkvSlideElement;
class TkvPresentation;
class TkvFontCombo;
class TkvColorCombo;
class TkvTrackBar;
class TkvSpinBox;
class TkvSpeedButton;
class TkvCustomButton;
class TkvLabel;
class TFrame_InspectorCard;

enum TkvFontSizeOption : uint8_t { fsoDisabled, fsoNormal, fsoRelative };
enum TkvFontHorzAlignOption : uint8_t { fhaoNone, fhaoNormal };
enum TkvFontVertAlignOption : uint8_t { fvaoNone, fvaoNormal, fvaoLimited };

using TkvSlideElements = std::vector<TkvSlideElement*>;

class TFrame_FontOptionsBase : public TFrame {
 public:
  explicit TFrame_FontOptionsBase(TComponent* AOwner);
  // A change bracket still open (a press without its release) is closed.
  ~TFrame_FontOptionsBase() override;

  // The non-nil entries become the targets; the first one is read from, and its show
  // controller's target size gives the pixel conversions.
  void InitElements(const TkvSlideElements& Elements);
  int32_t ElementCount() const { return int32_t(FElements.size()); }
  // Nil outside 0 … ElementCount − 1.
  TkvSlideElement* GetElements(int32_t Index) const;
  int32_t TextStyle() const noexcept { return FTextStyle; }
  // Also makes the style section ("Text_Style_<n>").
  void SetTextStyle(int32_t Value);
  const String& TextSection() const noexcept { return FTextSection; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  // Refreshes the page from the first element; while the elements are locked only marked.
  void UpdateUI();

  // Every element locked in the documented order (nesting); the last unlock runs a refresh
  // asked for meanwhile.
  void LockElements();
  void UnLockElements();
  int32_t LockCount() const noexcept { return FLockCount; }

  const TRect& TargetRect() const noexcept { return FTargetRect; }
  int32_t TargetArea() const noexcept { return FTargetArea; }

  // The contents of the page's (first) card; the page's rows are placed in it.
  TLayout* Layout_Page = nullptr;

 protected:
  // One style value for WriteStyleValues.
  struct TStyleWrite {
    String Section;
    String Key;
    TkvFieldType FieldType;
    Variant Value;
  };

  // The page's refresh from FElement (FElement is set when it runs).
  virtual void UpdateUILow() {}

  // Inside one lock of every element: each value set on each element, then the element's
  // Changed and InvalidateTextStyles; OnChange fires, a refresh is asked for.
  void WriteStyleValues(std::initializer_list<TStyleWrite> Values);
  void WriteStyleValue(const String& Section, const String& Key, TkvFieldType FieldType, const Variant& Value);
  // The global style value on each element's presentation; OnChange fires, no refresh.
  void WriteGlobalStyleValue(const String& Group, const String& Section, const String& Key, TkvFieldType FieldType,
                             const Variant& Value);
  // The first element's values.
  Variant StyleValue(const String& Section, const String& Key) const;
  Variant GlobalStyleValue(const String& Group, const String& Section, const String& Key) const;

  // A press on Control opens a change bracket on every element's show controller, its
  // release closes it: one drag is one change.
  void WatchDrag(TControl* Control);
  void ChangeBegin();
  void ChangeEnd();

  // A fixed card with Caption over Content at the bottom of the page; the page's height
  // follows its cards'.
  TFrame_InspectorCard* AddCard(const String& Caption, TControl* Content);
  // The page's height: the sum of its visible cards'.
  void FitToCards();

  // Pixel conversions by the target size.
  int32_t ToAreaPixels(double Value) const;
  double FromAreaPixels(double Pixels) const;

  void DoChange();

  TkvSlideElements FElements;
  TkvSlideElement* FElement = nullptr;
  TRect FTargetRect;
  int32_t FTargetHeight = 0;
  int32_t FTargetWidth = 0;
  int32_t FTargetArea = 0;
  int32_t FTextStyle = 0;
  String FTextSection;
  TNotifyEvent FOnChange;
  int32_t FLockCount = 0;
  bool FWantUIUpdate = false;

 private:
  void LockElement(TkvSlideElement* Element);
  void UnLockElement(TkvSlideElement* Element);

  // Change brackets opened by presses and not yet closed.
  int32_t FChangeDepth = 0;
};

class TFrame_FontOptionsFont : public TFrame_FontOptionsBase {
 public:
  explicit TFrame_FontOptionsFont(TComponent* AOwner);

  TkvFontSizeOption FontSizeOption() const noexcept { return FFontSizeOption; }
  void SetFontSizeOption(TkvFontSizeOption Value);
  TkvFontHorzAlignOption HorzAlignOption() const noexcept { return FHorzAlignOption; }
  void SetHorzAlignOption(TkvFontHorzAlignOption Value);
  TkvFontVertAlignOption VertAlignOption() const noexcept { return FVertAlignOption; }
  void SetVertAlignOption(TkvFontVertAlignOption Value);

  // The size a relative size of 100 % stands for (a fraction of the output height).
  double FRelSrcFontSize = 0;

  TkvFontCombo* ComboBox_TextFontName = nullptr;
  TLayout* Layout_FontSize = nullptr;
  TkvTrackBar* TrackBar_FontSize = nullptr;
  TkvSpinBox* SpinBox_FontSize = nullptr;
  TLayout* Layout_RelativeSize = nullptr;
  TkvSpeedButton* Button_RelativeSizeDown = nullptr;
  TkvTrackBar* TrackBar_RelativeSize = nullptr;
  TkvSpeedButton* Button_RelativeSizeUp = nullptr;
  TkvColorCombo* ColorCombo_TextFontColor = nullptr;
  TkvSpeedButton* Button_Bold = nullptr;
  TkvSpeedButton* Button_Italic = nullptr;
  TkvSpeedButton* Button_Underline = nullptr;
  TkvSpeedButton* Button_Superscript = nullptr;
  TkvSpeedButton* Button_Subscript = nullptr;
  TkvTrackBar* TrackBar_Opacity = nullptr;
  TkvSpinBox* SpinBox_Opacity = nullptr;
  TLayout* Layout_Alignment = nullptr;
  TkvSpeedButton* Button_AlignLeft = nullptr;
  TkvSpeedButton* Button_AlignCenter = nullptr;
  TkvSpeedButton* Button_AlignRight = nullptr;
  TkvSpeedButton* Button_AlignTop = nullptr;
  TkvSpeedButton* Button_AlignMiddle = nullptr;
  TkvSpeedButton* Button_AlignBottom = nullptr;

  // What the colour combo's picker applies.
  void ApplyFontColor(TAlphaColor Color);

 protected:
  void UpdateUILow() override;

 private:
  void FontNameChange();
  void FontSizeChange(double Points);
  void RelativeSizeChange();
  void OpacityChange(double Value);
  void ToggleClick(TkvSpeedButton* Button, const String& Key);
  void HorzAlignClick(TObject* Sender);
  void VertAlignClick(TObject* Sender);
  void ColorPopup();
  void UpdateOptions();

  TkvFontSizeOption FFontSizeOption = fsoNormal;
  TkvFontHorzAlignOption FHorzAlignOption = fhaoNormal;
  TkvFontVertAlignOption FVertAlignOption = fvaoNormal;
};

// Shared by the pages: a top-aligned control placed below its siblings.
void FontOptionsPlaceLast(TControl* Control);
// A labelled row of Height at the top of Parent.
TLayout* FontOptionsRow(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Caption,
                        float Height = 26);
// A track bar and a spin box of one range in Row, each the other's sibling.
void FontOptionsTrackSpin(TComponent* Owner, TLayout* Row, const String& Name, double Min, double Max,
                          TkvTrackBar*& Track, TkvSpinBox*& Spin);
