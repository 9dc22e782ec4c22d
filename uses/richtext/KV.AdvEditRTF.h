// The engine's rich text: standard RTF words plus the engine's own "kv" and "kvlm" words,
// in which songs, scripture, alerts, slide elements and the editors' clipboard keep styled
// text. This module writes it (TaeRTFWriter), escapes text for it and keeps the colour
// table shared with the reader.
//
// A written document: "{\rtf1\ansi\deff0\kvlumorascene2", the font table (f0 is always
// "Tahoma" and stands for the default font), the colour table (entry 0, the default
// colour, is empty), the optional ignore-all word group, one "{\pard ... \par}" group per
// paragraph and "}". Each run writes only the words that differ from the run before it in
// the same range; tokens are marked with \kvlmtexttag and \kvlmtagguid, their U+FFFC
// markers are not written. Auto-size is written as a change from the paragraph before.
//
// Output of a range through AddTextData is not brace-balanced: a range starting inside a
// paragraph writes no "{\pard" but still ends that paragraph with "\par}", and a span
// open at the end of a range writes "}". The reader absorbs both. A whole document is one
// balanced group: its last paragraph, when it has no separator, ends with "}" without
// "\par" (older files left that group open; the reader reads both). What goes to other
// programs (the clipboard, drags) is written with AddSelection instead, which keeps the
// document one group.
//
// Writing cannot fail. A writer serves one document on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "System.Classes.h"
#include "System.h"

// "\" "{" "}" escaped with a backslash, then every character below U+0020 or above
// U+007E as "\u%d?" with its signed 16-bit value.
String EscapeRTFText(const String& Text);
// The second step of EscapeRTFText alone.
String EscapeRTFUnicode(const String& Text);
// "{\rtf" CR LF, the escaped text, "\par" CR LF, "}": read back as external text.
String PlainTextToRTF(const String& Text);

// Colours 0x00BBGGRR in order of first use; entry 0 is the default colour's placeholder.
class TaeRTFColorTable {
 public:
  explicit TaeRTFColorTable(uint32_t InitDefaultColor);
  // The first equal entry, added at the end when there is none.
  int32_t GetColorIndex(uint32_t Color);
  void AddColor() { Colors.push_back(0); }
  void SetLastColorR(uint8_t Value) { SetLastByte(0, Value); }
  void SetLastColorG(uint8_t Value) { SetLastByte(1, Value); }
  void SetLastColorB(uint8_t Value) { SetLastByte(2, Value); }
  // Entry 0 for an index outside the table.
  uint32_t GetColor(int32_t Index) const;
  int32_t ColorCount() const { return static_cast<int32_t>(Colors.size()); }

  std::vector<uint32_t> Colors;

 private:
  void SetLastByte(int Byte, uint8_t Value);
};

// May change a copy of the attributes before it is written (or after it is read).
using TaeGetRunAttributesEvent =
    std::function<void(TObject* Sender, const TaeRawParagraph& Paragraph, TaeTextAttributes& RunAttributes)>;
using TaeGetParagraphAttributesEvent =
    std::function<void(TObject* Sender, const TaeRawParagraph& Paragraph, TaeParagraphAttributes& ParagraphAttributes)>;

class TaeRTFWriter : public TObject {
 public:
  TaeRTFWriter();
  ~TaeRTFWriter() override;

  void AddParagraph(const TaeRawParagraph& RawParagraph);
  // Characters StartPos .. StartPos + Count - 1, opening and closing the group.
  void AddParagraph(const TaeRawParagraph& RawParagraph, int32_t StartPos, int32_t Count);
  // Opens the group only when StartPos <= 1; a range reaching the last character closes
  // it, or with EndWithSpace writes one more space instead.
  void AddParagraphAuto(const TaeRawParagraph& RawParagraph, int32_t StartPos, int32_t Count, bool EndWithSpace);
  // Every paragraph whole, each in a group of its own.
  void AddTextData(const TaeTextData& TextData);
  // A document range; a partial paragraph ends with a space. EndWithSpace applies to the
  // range's last paragraph.
  void AddTextData(const TaeTextData& TextData, int32_t TextPosFirst, int32_t TextPosLast, bool EndWithSpace);
  // The same range with every covered paragraph in a group of its own, so that the document
  // stays one balanced group: "{" (with "\pard" and the paragraph words only when the range
  // starts at the paragraph's start), its characters, and "\par}" when its paragraph mark is
  // written, else "}" (a part without its mark, a last paragraph that has none). A span still
  // open there is ended with \kvlmtexttag0. Our reader reads it as it reads AddTextData's.
  void AddSelection(const TaeTextData& TextData, int32_t TextPosFirst, int32_t TextPosLast, bool EndWithSpace);
  // The finished document.
  String RTF() const;

  TStringList& SpellIgnoreAllWords() { return FSpellIgnoreAllWords; }
  void SetOnGetRunAttribtues(TaeGetRunAttributesEvent Value) { FOnGetRunAttribtues = std::move(Value); }
  void SetOnGetParagraphAttribtues(TaeGetParagraphAttributesEvent Value) {
    FOnGetParagraphAttribtues = std::move(Value);
  }

 private:
  // Balanced: every range is a group of its own (AddSelection); CloseGroup then tells
  // whether the paragraph mark is written.
  void WriteRange(const TaeRawParagraph& P, int32_t StartPos, int32_t Count, bool OpenGroup, bool CloseGroup,
                  bool TrailingSpace, bool Balanced);
  void WriteParagraphWords(const TaeRawParagraph& P);
  void WriteChar(const TaeRawParagraph& P, const TaeTextRunAttributes& Run, char16_t C);
  void WriteCharacter(char16_t C);
  void WriteAttributes(const TaeTextAttributes& A, TaeTextAttributeVars Vars);
  // A control word (with its backslash); a delimiter is pending after it.
  void Word(std::u16string_view W);
  void Word(std::u16string_view W, int64_t N);
  // "{\*\word value}"; no delimiter pending after it.
  void ValueGroup(std::u16string_view W, const String& Value);
  String Real(double V) const;
  int32_t FontIndex(const TaeTextAttributes& A);
  int32_t ColorIndex(bool UsingDefault, uint32_t Color);

  TaeRTFColorTable ColorTable;
  std::vector<String> FontList;
  String RTFContent;
  const String ImmutableTagNone;
  TStringList FSpellIgnoreAllWords;
  TaeGetRunAttributesEvent FOnGetRunAttribtues;
  TaeGetParagraphAttributesEvent FOnGetParagraphAttribtues;
  std::map<uint32_t, std::unique_ptr<TaeTextAttributes>> FAttributes;
  bool FLastDelim = false;
  bool FLastAutoSizeInited = false;
  double FLastAutoSizeFactor = 0;
  double FLastAutoSizeBaseLine = 0;
  int32_t FLastAutoSizeTextStyle = 0;
  // Per range: the attributes written last and the stack of open span ids.
  const TaeTextAttributes* FLastAttributes = nullptr;
  const TaeTextRunAttributes* FLastRun = nullptr;
  std::vector<String> FSpans;
};

// The font table of a document being read: number -> name and charset.
class TaeRTFFontTable {
 public:
  explicit TaeRTFFontTable(const String& InitDefFontName);
  String GetCurrentFontName() const;
  String GetFontName(int32_t Index) const;
  int32_t GetFontCharset(int32_t Index) const;
  void ResetFontIndex(int32_t Index);
  void SetCurrentFontIndex(int32_t Index) { CurrentIndex = Index; }
  void SetCurrentFontName(const String& FontName) { FontNames[CurrentIndex] = FontName; }
  void SetCurrentFontCharset(int32_t Charset) { FontCharsets[CurrentIndex] = Charset; }

  String DefaultFontName;
  int32_t DefaultCharset = 0;
  int32_t CurrentIndex = 0;
  std::map<int32_t, String> FontNames;
  std::map<int32_t, int32_t> FontCharsets;
};

// Where text of a group level goes while reading (stored ordinals).
enum TRTFParseDest : uint8_t {
  pdDocument,
  pdCustom,
  pdFontTable,
  pdColorTable,
  pdInfo,
  pdStyleSheet,
  pdIgnoreAllWords,
  pdRealFontSize,
  pdDefFontSize,
  pdStrokeWidth,
  pdShadowRadius,
  pdShadowOffset,
  pdStrokeWidthFactor,
  pdShadowRadiusFactor,
  pdShadowOffsetFactor,
  pdAutoSizeFactor,
  pdAutoSizeBaseLine,
  pdBulletText,
  pdTagGUID
};

// The state of one group level.
struct TRTFParseState {
  std::unique_ptr<TaeTextAttributes> TextAttributes;
  TaeTextRunImmutableType ImmutableType = itNone;
  String ImmutableGUID;
  String TagGUID;
  int32_t DefaultFontIndex = 0;
  TRTFParseDest Destination = pdDocument;
  int32_t UnicodeSkipChars = 1;
  uint32_t ANSICodePage = 1252;
  bool Ignore = false;
  bool Hidden = false;  // \v: the text is not shown
};

class TRegExScanner;

// Reads the engine's rich text into a document, and writes one (TextDataToRTF). One pass:
// a single regular expression cuts the input into tokens and the text between them, a
// stack of states (no recursion: any depth of groups) follows the groups. Reading never
// rejects input: unknown words and destinations are skipped, open groups are closed at the
// end, a stray "}" or a value group outside any group is ignored, undecodable bytes read
// as U+FFFD, and after a match error the rest is read as text. Of a word processor's file
// it reads the body: notes, headers, footers, hidden text and \bin data stay out; table
// cells are separated by a tab and every row ends a paragraph, as \sect does. The
// auto-size memory belongs to the parser and carries from one document to the next.
class TaeRTFParser : public TObject {
 public:
  TaeRTFParser();
  ~TaeRTFParser() override;

  // Replaces TextData's content; false only for a none TextData.
  // The token expression is compiled at the first read.
  bool RTFToTextData(const String& RTF, TaeTextData* TextData, const TaeTextAttributes* DefaultTextAttributes,
                     const TaeParagraphAttributes* DefaultParagraphAttributes);
  String TextDataToRTF(const TaeTextData& TextData);

  TaeGetRunAttributesEvent OnGetRunAttribtues;
  TaeGetParagraphAttributesEvent OnGetParagraphAttribtues;

 private:
  friend class TRTFRead;
  std::unique_ptr<TRegExScanner> RegexRTFTag;
  bool FLastAutoSizeInited = false;
  double FLastAutoSizeFactor = 0;
  double FLastAutoSizeBaseLine = 0;
  int32_t FLastAutoSizeTextStyle = 0;
};

// One line per paragraph (its text without U+FFFC, separator included); cleared when the
// text cannot be read.
void RTFToStringList(const String& RTF, TStrings& List);
// The lines; with JoinWithSpaces the first line and every later non-empty line joined by
// one space, else every line followed by CR LF.
String RTFToPlainText(const String& RTF, bool JoinWithSpaces);
// Clears List, makes it sorted without duplicates and adds the lower-cased words of the
// text with OrData OR-ed into their object values.
bool RTFToWordList(const String& RTF, TStringList& List, int32_t OrData);

// TaeRTFParser().TextDataToRTF(TextData).
String TextDataRTF(const TaeTextData& TextData);
