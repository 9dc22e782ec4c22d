// TaeQuickMeasure: the size of a plain string in one font, size and style set, optionally
// wrapped at a maximum width, without a document or an editor. It keeps a text builder and
// a shaping formatter and formats the string with them on every request; slide elements
// use it to size single-line texts.
//
// Defaults: word wrap off, maximum width 1.0 (so a text is one line whatever its length),
// alignment ignored, WYSIWYG mode. An empty text measures (0, 0).
//
// One thread at a time (its owner's).
#pragma once

#include <memory>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextBuilder.h"
#include "System.Types.h"

class TaeQuickMeasure {
 public:
  TaeQuickMeasure();
  ~TaeQuickMeasure();
  TaeQuickMeasure(const TaeQuickMeasure&) = delete;
  TaeQuickMeasure& operator=(const TaeQuickMeasure&) = delete;

  // The union of the padded bounds of the text's visible items, formatted at MaxWidth.
  TSizeF Measurements(const String& Text);
  float MeasureWidth(const String& Text) { return Measurements(Text).cx; }

  String FontName() const;
  void SetFontName(const String& Value) { FTextBuilder->FontName(Value); }
  float FontSize() const;
  void SetFontSize(float Value) { FTextBuilder->Size(Value); }
  bool Bold() const;
  void SetBold(bool Value);
  bool Italic() const;
  void SetItalic(bool Value);
  bool Underline() const;
  void SetUnderline(bool Value);
  bool WordWrap() const { return FTextFormatter->WordWrap(); }
  void SetWordWrap(bool Value) { FTextFormatter->SetWordWrap(Value); }
  float MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(float Value) { FMaxWidth = Value; }

 private:
  std::unique_ptr<TaeTextBuilder> FTextBuilder;
  std::unique_ptr<TaeTextFormatterWin> FTextFormatter;
  float FMaxWidth = 1.0f;
};
