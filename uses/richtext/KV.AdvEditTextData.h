// The rich-text document: TaeTextData holds an ordered list of TaeRawParagraph, and each
// paragraph holds its text, its attribute runs and its paragraph attributes. Slide text,
// scripture, alerts, the editors, layout and the renderers all work on it.
//
// Text is UTF-16. Every paragraph ends with exactly one paragraph separator U+2029, which
// counts as a character; only the last paragraph may lack it after the operations that
// say so (section copies, inserted documents, rich text without a final paragraph mark).
// U+2028 breaks a line inside a paragraph; U+FFFC marks both ends of a token span. Tabs
// never enter a paragraph (appended and inserted text has them made spaces), and inserted
// text ends at an embedded NUL. Document positions are 1-based over all paragraph texts,
// separators included; positions in a paragraph are 1-based; paragraph indexes 0-based.
//
// Bad input: positions are clamped (a paragraph query answers an existing paragraph, a
// deletion clamps its range, empty text inserts nothing, a character query outside the
// text answers 0). The only errors raised are EListError "List index out of bounds (%d)"
// for a paragraph index outside the list and the run list's "Argument out of range".
//
// Tokens are tag spans: maximal sequences of consecutive runs, over the whole document,
// of type itTagText with one ImmutableGUID (new for every span; it only keeps the span
// together); their TagGUID names the token, and their text is the token's caption with
// U+FFFC at its first and last position. The engine's rich text stores the runs and ids
// but not the markers, which ValidateImmutableTagSpans restores after a read.
//
// Position questions (which paragraph holds a position, where a paragraph starts, the
// length) are answered from a table of paragraph starts kept with the document. Every
// change of the paragraph list or of a paragraph's text, through the document or through a
// paragraph it holds, bumps the document's TextStamp; the next position question rebuilds
// the table once. Run and attribute changes move no position and leave the stamp alone.
//
// A document and its paragraphs are changed by one thread at a time, with no reader on
// another thread meanwhile. Several threads may read one unchanging document at once: the
// table is rebuilt under the document's own lock and published with its stamp, so readers
// that find it current read it without locking.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.AdvEditAttributes.h"
#include "KV.Int32List.h"
#include "System.Classes.h"
#include "System.h"

inline constexpr char16_t kaeParaSeparator = u'\u2029';
inline constexpr char16_t kaeLineSeparator = u'\u2028';
inline constexpr char16_t kaeObjectMarker = u'\uFFFC';

class TaeTextData;

class TaeRawParagraph {
 public:
  // Paragraph attributes copied from SourceParagraphAttributes (defaults when none), one
  // run at 1 with a copy of SourceTextAttributes (defaults when none), the text the
  // separator alone.
  TaeRawParagraph(const TaeTextAttributes* SourceTextAttributes,
                  const TaeParagraphAttributes* SourceParagraphAttributes);
  // Takes OwnRunList (a default run when it has none); RawText with tabs made spaces; a
  // copy of the paragraph attributes; the separator repaired.
  TaeRawParagraph(const String& RawText, std::unique_ptr<TaeTextRunAttributeList> OwnRunList,
                  const TaeParagraphAttributes* SourceParagraphAttributes);
  // A copy of CopySource (its paragraph attributes, text, runs, AsNewline and
  // WYSIWYGHidden), misspelling marks cleared unless KeepSpellingAttributes; one default
  // run when CopySource is none; the separator repaired.
  TaeRawParagraph(const TaeRawParagraph* CopySource, bool KeepSpellingAttributes);
  TaeRawParagraph(const TaeRawParagraph&) = delete;
  TaeRawParagraph& operator=(const TaeRawParagraph&) = delete;

  std::unique_ptr<TaeRawParagraph> Clone() const { return std::make_unique<TaeRawParagraph>(this, false); }

  const String& Text() const { return FRawText; }
  TaeTextRunAttributeList& RunAttributeList() const { return *FRunAttributeList; }
  TaeParagraphAttributes& ParagraphAttributes() const { return *FParagraphAttributes; }
  bool AsNewline() const { return FAsNewline; }
  void SetAsNewline(bool Value) { FAsNewline = Value; }
  bool OutlineHidden() const { return FOutlineHidden; }
  void SetOutlineHidden(bool Value) { FOutlineHidden = Value; }
  bool WYSIWYGHidden() const { return FWYSIWYGHidden; }
  void SetWYSIWYGHidden(bool Value) { FWYSIWYGHidden = Value; }
  const String& UID() const { return FParagraphAttributes->UID(); }
  void SetUID(const String& Value) { FParagraphAttributes->SetUID(Value); }
  const String& UID2() const { return FParagraphAttributes->UID2(); }
  void SetUID2(const String& Value) { FParagraphAttributes->SetUID2(Value); }
  bool TitleFlag() const { return FParagraphAttributes->TitleFlag(); }
  void SetTitleFlag(bool Value) { FParagraphAttributes->SetTitleFlag(Value); }
  int64_t Rev() const { return FParagraphAttributes->Rev(); }
  void SetRev(int64_t Value) { FParagraphAttributes->SetRev(Value); }

  // The text without U+FFFC.
  String TextNoObjs() const;
  int32_t TextLength() const { return static_cast<int32_t>(FRawText.size()); }
  // Empty, or nothing but U+2028 and U+2029.
  bool EmptyParagraph() const;
  bool EmptyParagraphOrOnlySpaces() const;
  int32_t RunCount() const { return FRunAttributeList->RunCount(); }
  bool StartsWithParaSeparator() const { return !FRawText.empty() && FRawText.front() == kaeParaSeparator; }
  bool EndsWithParaSeparator() const { return !FRawText.empty() && FRawText.back() == kaeParaSeparator; }
  bool ContainsParaSeparator() const { return FRawText.find(kaeParaSeparator) != String::npos; }

  // A new run at the end when SourceAttributes differ from the last run's, or when
  // ForceNonImmutable and the last run is immutable (then an ordinary run); the text
  // lands before the separator.
  void AppendText(const String& Text, const TaeTextAttributes* SourceAttributes, bool ForceNonImmutable);
  // The reader's form. A piece of the span the last run belongs to (same type and GUID)
  // continues that span: it joins the last run, or starts a run of the same span (type,
  // GUID and tag GUID) when its attributes differ. Any other piece starts a run of its
  // own with the given identity.
  void AppendText(const String& Text, const TaeTextAttributes* SourceAttributes, TaeTextRunImmutableType ImmutableType,
                  const String& ImmutableGUID, const String& TagGUID);
  // Appends the source's text and runs (nothing when its text is empty).
  void AppendTextFromParagraph(const TaeRawParagraph& SourceParagraph);
  // Index past the text appends. The new characters join the run left of Index when
  // UseLeftAttribute (and Index is not 1), else the run at Index; they get a run of their
  // own when SourceAttributes differ from it, or when ForceNonImmutable and it is
  // immutable (then an ordinary run).
  void InsertText(const String& Text, int32_t Index, bool UseLeftAttribute, const TaeTextAttributes* SourceAttributes,
                  bool ForceNonImmutable);
  // A deletion that reaches the end keeps a final separator.
  void DeleteText(int32_t Index, int32_t Count);
  // Deletes every occurrence of Value but one standing at the last position.
  void RemoveText(const String& Value);
  // Exactly one separator, at the end.
  void FixParaSeparator();
  // Deletes a final separator; true when it was the whole text.
  bool RemoveParaSeparator();
  // Removes every U+2029 and U+2028, then ends the text with one separator.
  void RemoveParaLineSeparators();
  // Moves the text from Index on, with its runs, into a new paragraph with a copy of the
  // paragraph attributes (list index override reset); this one keeps Index - 1
  // characters and a new separator. Index is clamped to 2 .. TextLength.
  std::unique_ptr<TaeRawParagraph> SplitParagraph(int32_t Index);

  void SplitRun(int32_t Index) { FRunAttributeList->Split(Index); }
  void CombineIdenticalAttribRuns() { FRunAttributeList->CombineIdenticalAttribRuns(); }
  PaeTextRunAttributes GetRunAtPos(int32_t Pos) const { return FRunAttributeList->GetRunAtOffset(Pos); }
  int32_t GetRunIndexAtPos(int32_t Pos) const { return FRunAttributeList->GetRunIndexAtOffset(Pos); }
  TaeTextAttributes* GetAttributesAtPos(int32_t Pos) const { return FRunAttributeList->GetAttributesAtOffset(Pos); }
  TaeTextAttributes* GetFirstRunAttribute() const { return FRunAttributeList->GetFirstRunAttributes(); }
  TaeTextAttributes* GetLastRunAttribute() const { return FRunAttributeList->GetLastRunAttributes(); }
  TaeTextAttributes* GetRunAttributes(int32_t Index) const { return FRunAttributeList->GetRunAttributes(Index); }
  int32_t GetRunOffset(int32_t Index) const { return FRunAttributeList->GetRunOffset(Index); }
  PaeTextRunAttributes GetRunPtr(int32_t Index) const { return FRunAttributeList->GetRunPtr(Index); }
  int32_t GetRunLength(int32_t Index) const;
  String GetRunText(int32_t Index) const;
  void CopyDefaultTextAttributesFromDefaults(const TaeTextAttributes& SourceAttributes) {
    FRunAttributeList->CopyDefaultTextAttributesFromDefaults(SourceAttributes);
  }
  void AssignTextAttributesForPaste(const TaeTextAttributes& SourceAttributes) {
    FRunAttributeList->AssignTextAttributesForPaste(SourceAttributes);
  }
  void ClearFontAttributes() { FRunAttributeList->ClearFontAttributes(); }
  bool ClearMisspellings() { return FRunAttributeList->ClearMisspellings(); }
  void SetFontSize(float Value) { FRunAttributeList->SetFontSize(Value); }

  void SetScaleFactor(float Value);
  void ReScale(float ScaleAdjustment);
  void UnScale();
  void SetTemplateStyleNo(int32_t TemplateStyleNo);
  bool AutoSizeFactorExists(float& AutoSizeFactor, float& BaseLine, int32_t& TextStyle) const {
    return FParagraphAttributes->AutoSizeFactorExists(AutoSizeFactor, BaseLine, TextStyle);
  }
  void SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle);
  void ClearAutoSizeFactor();
  void SetDefaultParagraphAttributes(const TaeParagraphAttributes& SourceAttributes) {
    FParagraphAttributes->AssignAsDefaults(SourceAttributes);
  }

  // The text (UTF-16 units, or the empty-text marker), the list state, the runs.
  void UpdateFNVHash(uint32_t& Hash) const;
  // Puts the U+FFFC markers at both ends of every tag span of this paragraph; between two
  // adjacent spans the first one's closing marker comes first.
  void ValidateImmutableTagSpans();

 private:
  friend class TaeTextData;
  // Tells the document holding this paragraph (if any) that the text changed.
  void TextChanged();
  // One U+FFFC at Pos, in the run left of Pos (JoinLeft, Pos not 1) or the run at Pos.
  void InsertMarker(int32_t Pos, bool JoinLeft);
  // Text and run characters out, without repairing the separator.
  void DeleteChars(int32_t Index, int32_t Count);
  void EnsureRun();

  String FRawText;
  std::unique_ptr<TaeTextRunAttributeList> FRunAttributeList;
  std::unique_ptr<TaeParagraphAttributes> FParagraphAttributes;
  bool FAsNewline = false;
  bool FOutlineHidden = false;
  bool FWYSIWYGHidden = false;
  TaeTextData* FOwner = nullptr;  // the document whose list holds this paragraph
};

// Maps (ListLevel, ParaStyle, TemplateStyle, Data) to the template style number to use.
using TaeOnResolveTemplateStyle = std::function<int32_t(TaeTextData* Sender, int32_t ListLevel, int32_t ParaStyle,
                                                        int32_t TemplateStyle, void* Data)>;
// Given a new paragraph that had no attributes to copy; the handler may style it.
using TaeOnNewDefaultParagraph = std::function<void(TaeTextData* Sender, TaeRawParagraph& Paragraph)>;
// Told the two paragraph uids when a paragraph is joined onto the one before it.
using TaeOnCombineUIDs = std::function<void(TaeTextData* Sender, const String& UID1, const String& UID2)>;

// What a token shows (stored ordinals): its name, its value, or its value falling back
// to its name.
enum TkvTokenEditMode : uint8_t { temEdit, temDisplay, temHybrid };
// Told each token span once: its TagGUID and its text; answers whether it took it.
using TaeOnTokenAdd =
    std::function<bool(TaeTextData* Sender, const String& ResourceID, const String& UID, const String& CurrentText)>;
// Asked for a token's name and value; answers whether it supplied them.
using TaeOnTokenMerge = std::function<bool(TaeTextData* Sender, const String& ResourceUID, const String& UID,
                                           TkvTokenEditMode EditMode, String& TokenName, String& TokenValue)>;

// Where a new paragraph takes its attributes from (stored ordinals).
enum TaeNewParagraphUseAttribute : uint8_t { paPrior, paNext, paNew };

struct TaeTextDataRunDetail {
  PaeTextRunAttributes RunAttribPtr = nullptr;
  TaeRawParagraph* RawParagraph = nullptr;
  int32_t ParagraphIndex = 0;
  int32_t RunTextLength = 0;
  int32_t ParagraphRunIndex = 0;
  int32_t OffsetInTextData = 0;   // document position of the run's first character
  int32_t OffsetInParagraph = 0;  // its StartOffset
  String RunText() const { return RawParagraph->GetRunText(ParagraphRunIndex); }
};
using TaeTextDataRunDetailArray = std::vector<TaeTextDataRunDetail>;

class TaeTextData {
 public:
  // No paragraph yet, Version 2.
  TaeTextData();
  TaeTextData(const TaeTextData&) = delete;
  TaeTextData& operator=(const TaeTextData&) = delete;

  // Removes every paragraph, Version 2, the ignore-all words cleared; events stay.
  void Clear();
  // The source's flags, version, words and copies of its paragraphs; events stay.
  void Assign(const TaeTextData& Source, bool KeepSpellingAttributes);
  std::unique_ptr<TaeTextData> Clone() const;

  int32_t ParagraphCount() const { return static_cast<int32_t>(FParagraphs.size()); }
  // EListError "List index out of bounds (%d)" outside the list.
  TaeRawParagraph* Paragraphs(int32_t Index) const;
  TStringList& SpellIgnoreAllWords() const { return *FSpellIgnoreAllWords; }
  bool ExternalFormattedTextSource() const { return FExternalFormattedTextSource; }
  // True sets Version 0, false Version 2.
  void SetExternalFormattedTextSource(bool Value);
  int32_t Version() const { return FVersion; }
  void SetVersion(int32_t Value) { FVersion = Value; }
  // Changes with every change of the paragraph list or of a paragraph's text.
  uint64_t TextStamp() const { return FTextStamp; }

  const TaeOnNewDefaultParagraph& OnNewDefaultParagraph() const { return FOnNewDefaultParagraph; }
  void SetOnNewDefaultParagraph(TaeOnNewDefaultParagraph Value) { FOnNewDefaultParagraph = std::move(Value); }
  const TaeOnResolveTemplateStyle& OnResolveTemplateStyle() const { return FOnResolveTemplateStyle; }
  void SetOnResolveTemplateStyle(TaeOnResolveTemplateStyle Value) { FOnResolveTemplateStyle = std::move(Value); }
  const TaeOnCombineUIDs& OnCombineUIDs() const { return FOnCombineUIDS; }
  void SetOnCombineUIDs(TaeOnCombineUIDs Value) { FOnCombineUIDS = std::move(Value); }

  // Paragraphs.
  TaeRawParagraph* NewParagraph(int32_t InsertIndex, TaeNewParagraphUseAttribute UseAttributes,
                                const TaeParagraphAttributes* SourceAttributesParagraph = nullptr,
                                const TaeTextAttributes* SourceAttributesText = nullptr);
  // The document takes Paragraph; InsertIndex = ParagraphCount appends.
  void InsertParagraph(int32_t InsertIndex, std::unique_ptr<TaeRawParagraph> Paragraph);
  void AppendCopyOfParagraph(const TaeRawParagraph& SourceParagraph);
  void AppendParagraphCopies(const TaeTextData& SourceTextData);
  bool AddWYSIWYGParagraphIfNeeded();
  void DeleteParagraph(int32_t Index);

  // Text. Breaks at CR, LF, CR LF and U+2029 start new paragraphs; U+2028 stays.
  void InsertText(const String& Text, int32_t Index, bool UseLeftAttribute, const TaeTextAttributes* SourceAttributes);
  void AppendText(const String& Text, const TaeTextAttributes* SourceAttributes);
  void AppendTextNoLineParse(const String& Text, const TaeTextAttributes* SourceAttributes);
  // Paste or drop of a document at Index.
  void InsertTextData(const TaeTextData& SourceTextData, int32_t Index, bool ModifyInsertedAttributes,
                      const TaeTextAttributes* AttributesAtInsertPoint);
  void DeleteText(int32_t Index, int32_t Count, bool KeepEndOfParagraph);
  // Returns the start position of the paragraph that follows the new break.
  int32_t SplitParagraphAtCharIndex(int32_t CharIndex, bool NewParagraphAsNewLine);
  void ConcatenateFollowingParagraph(int32_t ParagraphIndex, bool EndOfParagraph);
  void MergeAllParagraphsToSingleLine();
  bool ForceSpaced(int32_t Pos);

  // Sections.
  void CopySection(int32_t TextPosFirst, int32_t TextPosLast, TaeTextData& TargetTextData, bool ForDragDrop) const;
  std::unique_ptr<TaeTextData> NewTextDataFromSection(int32_t TextPosFirst, int32_t TextPosLast,
                                                      bool ForDragDrop) const;
  String TextSpan(int32_t CharPosFirst, int32_t CharPosLast, bool ForDragDrop) const;
  String TextSpanPlain(int32_t CharPosFirst, int32_t CharPosLast, bool ForDragDrop) const;

  // Position mapping. LocatePos answers the paragraph at Pos and Pos's place in it
  // (1-based) at once; a position before the text answers the first paragraph, one past
  // it the last (0 and Pos without paragraphs).
  int32_t LocatePos(int32_t Pos, int32_t& PosInParagraph) const;
  int32_t GetParagraphAtCharIndex(int32_t Index) const;
  int32_t GetCharIndexForParagraph(int32_t Index) const;
  int32_t GetIndexInParagraph(int32_t Pos) const;
  int32_t GetCharIndex(int32_t ParagraphIndex, int32_t CharPosInParagraph) const;
  char16_t GetCharAtIndex(int32_t Pos) const;
  TaeTextAttributes* GetAttributesAtPos(int32_t Pos) const;
  PaeTextRunAttributes GetRunAtPos(int32_t Pos) const;
  PaeTextRunAttributes GetRunAtPos2(int32_t Pos, int32_t& ParagraphIndex, int32_t& ParagraphInternalRunIndex) const;
  bool IsCharIndexPastParagraphDelimiterStart(int32_t Index) const;
  bool IsPartialParagraph(int32_t CharPosFirst, int32_t CharPosLast) const;
  bool IsParaSeparatorInSelection(int32_t SelTextStart, int32_t SelTextEnd) const;

  // Runs over a range.
  void GetAllRunDetails(TaeTextDataRunDetailArray& RunDetailList) const;
  TaeTextDataRunDetailArray DetailedModificationRunArray(int32_t StartCharPos, int32_t Count);
  TaeTextAttributesArray AttributeModificationRunArray(int32_t StartCharPos, int32_t Count);
  void CombineIdenticalAttribRuns();
  bool ClearMisspellings();
  void UpdateFNVHash(uint32_t& Hash) const;

  // Tokens.
  // Makes the runs of the range one span of ImmutableType (a new GUID; the all-zero one
  // for itNone) naming TagGUID.
  void SetSpanImmutable(int32_t CharPosFirst, int32_t Count, TaeTextRunImmutableType ImmutableType,
                        const String& TagGUID);
  // Inserts the caption with its markers (added where missing) at Index as one piece and
  // makes it a span; InsertLength receives its length. Past TextLength it lands before
  // the last paragraph's separator, and exactly the caption becomes the span.
  void InsertImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption, const String& TagGUID,
                       int32_t Index, int32_t& InsertLength, bool UseLeftAttribute,
                       const TaeTextAttributes* TextAttributes);
  // InsertImmutable before the document's final separator.
  void AppendImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption, const String& TagGUID,
                       const TaeTextAttributes* TextAttributes);
  // Reports every span with a TagGUID once, with the text of all its runs; the OR of the
  // answers.
  bool PopulateTokenGUIDs(const String& ResourceID, const TaeOnTokenAdd& AddTokenDataCallBack);
  // Replaces every span's text by the token's name or value, from the last span to the
  // first; a span without TagGUID becomes plain text. True when anything changed.
  bool MergeTokens(const String& ResourceID, TkvTokenEditMode EditMode, const TaeOnTokenMerge& TokenMergeCallBack);
  void ValidateImmutableTagSpans();

  // Template styles; a TemplateStyle of -1 means every style.
  // The distinct style numbers in order of first appearance (a paragraph before its runs).
  std::unique_ptr<TkvInt32List> GetAttributesDefaultTemplateList();
  void SetDefaultTextAttributes(const TaeTextAttributes& SourceAttributes, int32_t TemplateStyle, void* Data);
  void SetDefaultParaAttributes(const TaeParagraphAttributes& SourceAttributes, int32_t TemplateStyle, void* Data);
  void SetDefaultAttributesForParagraph(TaeRawParagraph& Paragraph, const TaeParagraphAttributes& ParaAttributes,
                                        const TaeTextAttributes& TextAttributes, int32_t TemplateStyle, void* Data);

  // Sizes and scale. GetScaleMinMax, GetMaxRealFontSize and GetConsistentScaleFactor
  // raise the list index error on a document without paragraphs.
  bool AutoSizeFactorExists(float& AutoSizeFactor, float& BaseLine, int32_t& TextStyle);
  void SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle);
  void ClearAutoSizeFactor();
  bool CanReAutoSize(int32_t TemplateStyle) const;
  bool FontSizeBaseLineExists(float BaseLine, int32_t TemplateStyle) const;
  bool GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor) const;
  // Over the paragraphs not hidden in WYSIWYG mode; 0 and 0 when there is none.
  void GetFontSizeIntMinMax(int32_t& Min, int32_t& Max) const;
  void GetFontSizeDoubleMinMax(double& MinSize, double& MaxSize) const;
  void GetScaleMinMax(double& MinScale, double& MaxScale) const;
  float GetMaxRealFontSize() const;
  // The common scale of every run, or 0 when they differ.
  float GetConsistentScaleFactor() const;
  // Every paragraph takes the first paragraph's scale.
  void FixScaleFactor();
  void ReScale(float ScaleAdjustment);
  void UnScale();

  // Text views.
  void SaveToStringList(TStrings& StringList) const;
  void AddParsedWordListToStringList(TStrings& DestStringList, int32_t OrData) const;
  // Each paragraph's TextNoObjs followed by CR LF.
  String Text() const;
  // Clear, marked external, then the value inserted; an empty value gives one paragraph.
  void SetText(const String& Value);
  // TextToPlainText of Text, trailing white space trimmed.
  String TextPlain() const;
  void SetTextPlain(const String& Value) { SetText(Value); }
  int32_t TextPlainLength() const { return static_cast<int32_t>(TextPlain().size()); }
  int32_t TextLength() const;
  int32_t TextDataLength() const { return TextLength(); }
  bool IsEmptyText() const;
  // The document as the engine's rich text, and read from it (Clear when it cannot be
  // read); defined with the reader and writer in KV.AdvEditRTF.
  String RTF() const;
  void SetRTF(const String& Value);
  bool StartsWithParaSeparator() const;
  bool EndsWithParaSeparator() const;
  bool ContainsParaSeparator() const;

 private:
  friend class TaeRawParagraph;

  // The paragraphs. Every change of the list goes through here, so that it bumps the text
  // stamp and each paragraph knows the document that holds it.
  class TParagraphList {
   public:
    using TItems = std::vector<std::unique_ptr<TaeRawParagraph>>;
    explicit TParagraphList(TaeTextData& Owner) : FOwner(Owner) {}
    TParagraphList(const TParagraphList&) = delete;
    TParagraphList& operator=(const TParagraphList&) = delete;
    size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    const std::unique_ptr<TaeRawParagraph>& operator[](size_t I) const { return FItems[I]; }
    const std::unique_ptr<TaeRawParagraph>& front() const { return FItems.front(); }
    const std::unique_ptr<TaeRawParagraph>& back() const { return FItems.back(); }
    TItems::const_iterator begin() const { return FItems.begin(); }
    TItems::const_iterator end() const { return FItems.end(); }
    TaeRawParagraph* Insert(size_t At, std::unique_ptr<TaeRawParagraph> Paragraph);
    TaeRawParagraph* PushBack(std::unique_ptr<TaeRawParagraph> Paragraph) {
      return Insert(FItems.size(), std::move(Paragraph));
    }
    // Frees the paragraphs [First, Last).
    void Erase(size_t First, size_t Last);
    void Erase(size_t At) { Erase(At, At + 1); }
    void Clear() { Erase(0, FItems.size()); }

   private:
    TaeTextData& FOwner;
    TItems FItems;
  };

  void TextChanged() { ++FTextStamp; }
  // The start position of every paragraph and, last, TextLength + 1; rebuilt when the
  // text stamp moved on since it was built.
  const std::vector<int32_t>& ParagraphStarts() const {
    return FStartsStamp.load(std::memory_order_acquire) == FTextStamp ? FStarts : RebuildParagraphStarts();
  }
  const std::vector<int32_t>& RebuildParagraphStarts() const;

  void SplitRunsForRange(int32_t StartCharPos, int32_t Count);
  int32_t ResolveStyle(int32_t ListLevel, int32_t ParaStyle, int32_t TemplateStyle, void* Data);

  bool FExternalFormattedTextSource = false;
  TaeOnResolveTemplateStyle FOnResolveTemplateStyle;
  TaeOnNewDefaultParagraph FOnNewDefaultParagraph;
  TaeOnCombineUIDs FOnCombineUIDS;
  int32_t FVersion = 2;
  TParagraphList FParagraphs{*this};
  std::unique_ptr<TStringList> FSpellIgnoreAllWords;
  uint64_t FTextStamp = 1;
  // FStartsLock guards the rebuilding of FStarts; FStartsStamp is the text stamp FStarts
  // was built for, stored after it was built.
  mutable std::mutex FStartsLock;
  mutable std::vector<int32_t> FStarts;
  mutable std::atomic<uint64_t> FStartsStamp{0};
  // The paragraph LocatePos found last (only a guess: any value is safe).
  mutable std::atomic<uint32_t> FLocateHint{0};
};
