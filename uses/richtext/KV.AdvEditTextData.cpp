/*
 * Keeps a rich-text document as a list of paragraphs, where a paragraph pairs one string with a
 * list of attribute runs whose start offsets count from 1 in that string. Document positions also
 * count from 1 and run over the joined paragraph texts, separators included; LocatePos turns such
 * a position into a paragraph and an offset, using a table of paragraph starts that is rebuilt
 * when its stamp is out of date. Edits find their paragraph this way, change runs and text
 * together, report through TextChanged and then restore the single closing separator. Between
 * those steps runs and text may disagree, so their order matters. Immutable spans, tokens,
 * template styles and scaling are passes over the same runs.
 */
#include "KV.AdvEditTextData.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "KV.AdvEditUtils.h"
#include "System.SysUtils.h"

namespace {

const String kParaSeparator(1, kaeParaSeparator);

// Text as it may enter a paragraph: up to an embedded NUL, tabs made spaces. Most text
// needs neither, and then is not copied.
class TCleanText {
 public:
  // When nothing needs changing, only a pointer to the argument is kept, so the argument must
  // outlive this object. Tabs are swapped one for one, which keeps offsets valid; an embedded NUL
  // cuts off the rest. For example, a, tab, b, NUL, c becomes "a b".
  explicit TCleanText(const String& Text) : FText(&Text) {
    if (std::none_of(Text.begin(), Text.end(), [](char16_t c) { return c == u'\0' || c == u'\t'; })) return;
    // find gives npos when there is no NUL, and min then turns that into the full length.
    FCopy = Text.substr(0, std::min(Text.find(u'\0'), Text.size()));
    std::replace(FCopy.begin(), FCopy.end(), u'\t', u' ');
    FText = &FCopy;
  }
  const String& operator*() const { return *FText; }

 private:
  // Points at the caller's string or at FCopy. Copying the object would copy the pointer as it
  // stands, not aim it at the new FCopy.
  const String* FText;
  String FCopy;
};

// Positions and lengths are int32_t throughout, so a text must stay within that range.
int32_t Len(const String& S) { return static_cast<int32_t>(S.size()); }

}  // namespace

// ---------------------------------------------------------------------------
// TaeRawParagraph
// ---------------------------------------------------------------------------

TaeRawParagraph::TaeRawParagraph(const TaeTextAttributes* SourceTextAttributes,
                                 const TaeParagraphAttributes* SourceParagraphAttributes)
    : FRawText(kParaSeparator),
      FRunAttributeList(std::make_unique<TaeTextRunAttributeList>()),
      FParagraphAttributes(std::make_unique<TaeParagraphAttributes>()) {
  // A new paragraph is never without text: it starts as the lone separator, covered by one run at
  // offset 1.
  if (SourceParagraphAttributes) SourceParagraphAttributes->AssignTo(*FParagraphAttributes);
  FRunAttributeList->AddRunToEnd(1, SourceTextAttributes);
}

// Takes over OwnRunList, or starts an empty list when it is null. The run offsets must count from
// 1 in RawText, as they do for the right half made by SplitParagraph.
TaeRawParagraph::TaeRawParagraph(const String& RawText, std::unique_ptr<TaeTextRunAttributeList> OwnRunList,
                                 const TaeParagraphAttributes* SourceParagraphAttributes)
    : FRawText(*TCleanText(RawText)),
      FRunAttributeList(OwnRunList ? std::move(OwnRunList) : std::make_unique<TaeTextRunAttributeList>()),
      FParagraphAttributes(std::make_unique<TaeParagraphAttributes>()) {
  if (SourceParagraphAttributes) SourceParagraphAttributes->AssignTo(*FParagraphAttributes);
  // Runs come before the separator repair, because the repair changes the run list along with the
  // text.
  EnsureRun();
  FixParaSeparator();
}

// Copies text, runs, paragraph attributes and the two flags, but not the owner, so the copy can be
// put into another document. A null source gives an empty paragraph.
TaeRawParagraph::TaeRawParagraph(const TaeRawParagraph* CopySource, bool KeepSpellingAttributes)
    : FParagraphAttributes(std::make_unique<TaeParagraphAttributes>()) {
  if (CopySource) {
    CopySource->FParagraphAttributes->AssignTo(*FParagraphAttributes);
    FRawText = CopySource->FRawText;
    FRunAttributeList = std::make_unique<TaeTextRunAttributeList>(CopySource->FRunAttributeList.get());
    FAsNewline = CopySource->FAsNewline;
    FWYSIWYGHidden = CopySource->FWYSIWYGHidden;
    if (!KeepSpellingAttributes) FRunAttributeList->ClearMisspellings();
  } else {
    FRunAttributeList = std::make_unique<TaeTextRunAttributeList>();
  }
  EnsureRun();
  // This closes the copy even when the source had no separator. Callers that must keep an open
  // paragraph open, such as Assign and CopySection, take the separator off again afterwards.
  FixParaSeparator();
}

// A paragraph that is not in a document has no owner to tell, so it can be built and edited on its
// own first.
void TaeRawParagraph::TextChanged() {
  if (FOwner) FOwner->TextChanged();
}

// Appending and inserting read an existing run, so the list must hold at least one, starting at
// offset 1.
void TaeRawParagraph::EnsureRun() {
  if (FRunAttributeList->RunCount() == 0) FRunAttributeList->AddRunToEnd(1, nullptr);
}

// Dropping the markers shifts what follows them, so offsets into this result do not match run
// offsets or document positions.
String TaeRawParagraph::TextNoObjs() const {
  String r = FRawText;
  r.erase(std::remove(r.begin(), r.end(), kaeObjectMarker), r.end());
  return r;
}

// Object markers count as content here. A string without characters counts as empty too, since
// all_of holds for an empty range.
bool TaeRawParagraph::EmptyParagraph() const {
  return std::all_of(FRawText.begin(), FRawText.end(),
                     [](char16_t c) { return c == kaeLineSeparator || c == kaeParaSeparator; });
}

bool TaeRawParagraph::EmptyParagraphOrOnlySpaces() const {
  return EmptyParagraph() || std::all_of(FRawText.begin(), FRawText.end(), [](char16_t c) {
           return c == u' ' || c == u'\u00A0' || c == kaeLineSeparator || c == kaeParaSeparator;
         });
}

// The basic deletion the others build on: it cuts text and runs together but does not restore a
// separator it removes. A range outside the text is ignored and one that runs over the end is
// shortened: with 5 characters, Index 4 and Count 10 delete 2.
void TaeRawParagraph::DeleteChars(int32_t Index, int32_t Count) {
  if (Count <= 0 || Index < 1 || Index > TextLength()) return;
  Count = std::min(Count, TextLength() - Index + 1);
  FRawText.erase(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
  // The text is already cut here, so the last argument is the new length.
  FRunAttributeList->Delete(Index, Count, TextLength());
  TextChanged();
}

void TaeRawParagraph::AppendText(const String& Text, const TaeTextAttributes* SourceAttributes,
                                 bool ForceNonImmutable) {
  // The text goes in behind the current separator, and FixParaSeparator then moves the separator
  // to the end. With ¶ as the separator, "ab¶" plus "cd" is first "ab¶cd", then "abcd", then
  // "abcd¶". That last step calls this method again with the separator alone, which finds nothing
  // more to repair and ends there.
  EnsureRun();
  PaeTextRunAttributes last = FRunAttributeList->GetLastRun();
  const bool differs = SourceAttributes && !SourceAttributes->EqualTo(*last->Attributes);
  // Without a run of its own, text added behind an immutable run would become part of that span.
  const bool leaveImmutable = ForceNonImmutable && last->ImmutableType != itNone;
  if (differs || leaveImmutable) {
    // Must precede the change of FRawText: the run starts at the first new character, which is the
    // old length plus 1.
    PaeTextRunAttributes run = FRunAttributeList->AddRunToEnd(TextLength() + 1, SourceAttributes);
    if (ForceNonImmutable) {
      run->ImmutableType = itNone;
      // The same GUID call that SetSpanImmutable makes for itNone, so the run no longer carries
      // the GUID of the span before it.
      run->ImmutableGUID = MakeGUIDString(false);
      run->TagGUID.clear();
    }
  }
  FRawText += *TCleanText(Text);
  TextChanged();
  FixParaSeparator();
}

void TaeRawParagraph::AppendText(const String& Text, const TaeTextAttributes* SourceAttributes,
                                 TaeTextRunImmutableType ImmutableType, const String& ImmutableGUID,
                                 const String& TagGUID) {
  // Type and GUID together identify a span. If the paragraph ends in the same span, the text
  // continues it; otherwise a new run opens the span given by the arguments.
  EnsureRun();
  const int32_t n = RunCount();
  PaeTextRunAttributes last = FRunAttributeList->GetLastRun();
  // After an immutable piece the separator stands in an ordinary run of its own; the
  // span's last run is the one before it.
  if (ImmutableType != itNone && n > 1 && last->ImmutableType == itNone && last->StartOffset == TextLength() &&
      EndsWithParaSeparator()) {
    PaeTextRunAttributes prev = FRunAttributeList->GetRunPtr(n - 2);
    if (prev->ImmutableGUID == ImmutableGUID && prev->ImmutableType == ImmutableType) {
      // Once the separator's run is gone, the span's run reaches to the end and the new text joins
      // it directly. Example: span run at 1, separator run at 3 in "ab¶"; deleting the second run
      // lets "cd" extend the first, and FixParaSeparator then gives the separator an ordinary run
      // again at the new end.
      FRunAttributeList->DeleteRun(n - 1);
      last = prev;
    }
  }
  if (last->ImmutableGUID == ImmutableGUID && last->ImmutableType == ImmutableType) {
    // A continuation piece stays in its span, with a run of its own when its attributes
    // differ.
    if (SourceAttributes && !SourceAttributes->EqualTo(*last->Attributes)) {
      // A continuing piece keeps the tag its span already has; the TagGUID argument is used only
      // when a span is opened. It is copied because the next call changes the list that holds it.
      const String tag = last->TagGUID;
      FRunAttributeList->AddRunToEnd(TextLength() + 1, SourceAttributes, ImmutableType, ImmutableGUID, tag);
    }
  } else {
    FRunAttributeList->AddRunToEnd(TextLength() + 1, SourceAttributes, ImmutableType, ImmutableGUID, TagGUID);
  }
  FRawText += *TCleanText(Text);
  TextChanged();
  // The separator is appended with ForceNonImmutable set, so it does not become part of the
  // immutable span.
  FixParaSeparator();
}

void TaeRawParagraph::AppendTextFromParagraph(const TaeRawParagraph& SourceParagraph) {
  if (SourceParagraph.FRawText.empty()) return;
  // The length before joining is the shift for the appended runs, so it is taken before either
  // side changes.
  const int32_t offset = TextLength();
  const String text = SourceParagraph.FRawText;  // the source may be this paragraph
  FRunAttributeList->AppendRunList(offset, *SourceParagraph.FRunAttributeList);
  FRawText += text;
  TextChanged();
  FRunAttributeList->CombineIdenticalAttribRuns();
  // The separator between the two texts goes here: "ab¶" and "cd¶" make "ab¶cd¶", then "abcd¶".
  FixParaSeparator();
}

void TaeRawParagraph::InsertText(const String& Text, int32_t Index, bool UseLeftAttribute,
                                 const TaeTextAttributes* SourceAttributes, bool ForceNonImmutable) {
  // Cleaning comes before the length is used, because a NUL may shorten the text. The runs must
  // shift by the number of characters really inserted, and a text cleaned down to nothing leaves
  // the paragraph as it was.
  const TCleanText clean(Text);
  const String& text = *clean;
  if (text.empty()) return;
  if (Index > TextLength()) {
    AppendText(text, SourceAttributes, true);
    return;
  }
  Index = std::max(Index, 1);
  EnsureRun();
  const int32_t n = Len(text);
  // Shifting from Index moves a run that begins there to the right, so the text falls to the run
  // on its left. Shifting from Index + 1 leaves that run in place, and the text falls to it. At
  // position 1 there is no left run, and the first run must keep starting at 1, so the second form
  // is used.
  FRunAttributeList->Insert(UseLeftAttribute && Index != 1 ? Index : Index + 1, n);
  FRawText.insert(static_cast<size_t>(Index - 1), text);
  TextChanged();

  PaeTextRunAttributes run = FRunAttributeList->GetRunAtOffset(Index);
  const bool differs = SourceAttributes && !SourceAttributes->EqualTo(*run->Attributes);
  const bool leaveImmutable = ForceNonImmutable && run->ImmutableType != itNone;
  if (differs || leaveImmutable) {
    // Cuts the inserted text out as a run of its own, so the changes below touch nothing else.
    // With Index 3 and two characters, the cuts are at 3 and 5. The second is left out when no
    // character follows the text.
    FRunAttributeList->Split(Index);
    if (Index + n <= TextLength()) FRunAttributeList->Split(Index + n);
    // Looked up again, because the splits have changed which run holds Index.
    PaeTextRunAttributes own = FRunAttributeList->GetRunAtOffset(Index);
    // Text typed inside an immutable span leaves the span here; the parts to its left and right
    // keep their type and GUID.
    if (own->ImmutableType != itNone) {
      own->ImmutableType = itNone;
      own->ImmutableGUID = MakeGUIDString(false);
      own->TagGUID.clear();
    }
    if (SourceAttributes) SourceAttributes->AssignTo(*own->Attributes);
    // Assigning the attributes may have made the run equal to a neighbour, in which case the cut
    // is no longer needed.
    FRunAttributeList->CombineIdenticalAttribRuns();
  }
  FixParaSeparator();
}

void TaeRawParagraph::DeleteText(int32_t Index, int32_t Count) {
  // The part of the range before position 1 is cut off: Index -1 with Count 4 covers -1 to 2 and
  // so deletes characters 1 and 2.
  if (Index < 1) {
    Count += Index - 1;
    Index = 1;
  }
  Count = std::min(Count, TextLength() - Index + 1);
  // A range that reaches the end spares the separator. In "abc¶", Index 3 and Count 2 delete only
  // "c". Joining two paragraphs is therefore not done here but by ConcatenateFollowingParagraph.
  if (Index + Count > TextLength() && EndsWithParaSeparator()) --Count;
  if (Count <= 0) return;
  DeleteChars(Index, Count);
  FixParaSeparator();
}

void TaeRawParagraph::RemoveText(const String& Value) {
  const TCleanText clean(Value);
  const String& v = *clean;
  if (v.empty()) return;
  // The search restarts at the beginning after each deletion, so a match formed by the join goes
  // as well: removing "ab" from "aabb¶" leaves "¶". A match that ends the text is kept and ends
  // the loop, which also protects the closing separator.
  for (;;) {
    const size_t at = FRawText.find(v);
    if (at == String::npos || at + v.size() == FRawText.size()) return;
    DeleteChars(static_cast<int32_t>(at) + 1, Len(v));
  }
}

// Restores the rule that a paragraph has exactly one separator and that it stands last. Methods
// that append or splice text rely on this, and may leave separators in the middle until they call
// it.
void TaeRawParagraph::FixParaSeparator() {
  size_t trailing = 0;
  while (trailing < FRawText.size() && FRawText[FRawText.size() - 1 - trailing] == kaeParaSeparator) ++trailing;
  // Reduces a row of separators at the end to its last one: for "ab¶¶¶" the length is 5 and
  // trailing is 3, so two characters go from position 3.
  if (trailing >= 2) DeleteChars(TextLength() - static_cast<int32_t>(trailing) + 1, static_cast<int32_t>(trailing) - 1);
  // Every separator but one standing last goes.
  for (size_t at = FRawText.find(kaeParaSeparator); at != String::npos && at + 1 < FRawText.size();
       at = FRawText.find(kaeParaSeparator))
    DeleteChars(static_cast<int32_t>(at) + 1, 1);
  // Null attributes let the separator continue the last run, unless that run is immutable; then it
  // gets an ordinary run.
  if (!EndsWithParaSeparator()) AppendText(kParaSeparator, nullptr, true);
}

// Leaves the paragraph open, which marks a section that ended inside a paragraph. The result is
// true only if the separator was the whole text, so that nothing is left.
bool TaeRawParagraph::RemoveParaSeparator() {
  if (!EndsWithParaSeparator()) return false;
  const bool whole = FRawText.size() == 1;
  DeleteChars(TextLength(), 1);
  return whole;
}

void TaeRawParagraph::RemoveParaLineSeparators() {
  // Going backwards keeps the positions still to be visited valid after a deletion.
  for (int32_t i = TextLength(); i >= 1; --i) {
    const char16_t c = FRawText[static_cast<size_t>(i - 1)];
    if (c == kaeParaSeparator || c == kaeLineSeparator) DeleteChars(i, 1);
  }
  AppendText(kParaSeparator, nullptr, true);
}

std::unique_ptr<TaeRawParagraph> TaeRawParagraph::SplitParagraph(int32_t Index) {
  // At least one character stays on the left, so Index is raised to 2. For "abcd¶" and Index 3 the
  // right part is "cd¶", while the left part "ab" gets a new separator from FixParaSeparator.
  Index = std::clamp(Index, 2, std::max(2, TextLength()));
  if (Index > TextLength()) {
    // Nothing to move: the new paragraph is an empty one like the last run.
    auto p = std::make_unique<TaeRawParagraph>(GetLastRunAttribute(), FParagraphAttributes.get());
    // The paragraph attributes were copied from this paragraph; the list index override is set
    // back so that the new one does not repeat it.
    p->FParagraphAttributes->SetListIndexOverrideDefault();
    return p;
  }
  // A run must begin exactly at Index, or ExtractRight could not divide the list there.
  FRunAttributeList->Split(Index);
  auto right = FRunAttributeList->ExtractRight(FRunAttributeList->GetRunIndexAtOffset(Index));
  // The right-hand text is copied out before the resize below cuts it off.
  auto p = std::make_unique<TaeRawParagraph>(FRawText.substr(static_cast<size_t>(Index - 1)), std::move(right),
                                             FParagraphAttributes.get());
  p->FParagraphAttributes->SetListIndexOverrideDefault();
  FRawText.resize(static_cast<size_t>(Index - 1));
  TextChanged();
  FixParaSeparator();
  return p;
}

int32_t TaeRawParagraph::GetRunLength(int32_t Index) const {
  const int32_t start = GetRunOffset(Index);
  if (Index + 1 < RunCount()) return GetRunOffset(Index + 1) - start;
  // The last run reaches to the end of the text, separator included: with length 6 and a start of
  // 4 it holds 3 characters.
  return TextLength() - start + 1;
}

String TaeRawParagraph::GetRunText(int32_t Index) const {
  const int32_t start = GetRunOffset(Index);
  // A run may start behind the text when it holds no characters; it then yields an empty string.
  if (start <= 0 || start > TextLength()) return String();
  return FRawText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::max(0, GetRunLength(Index))));
}

// Scale is kept both in the paragraph attributes and in the runs. This setter and the scaling
// methods after it change both, so that the two do not drift apart.
void TaeRawParagraph::SetScaleFactor(float Value) {
  FParagraphAttributes->SetScaleFactor(Value);
  FRunAttributeList->SetScaleFactor(Value);
}

void TaeRawParagraph::ReScale(float ScaleAdjustment) {
  FParagraphAttributes->ReScale(ScaleAdjustment);
  FRunAttributeList->ReScale(ScaleAdjustment);
}

void TaeRawParagraph::UnScale() {
  FParagraphAttributes->UnScale();
  FRunAttributeList->UnScale();
}

void TaeRawParagraph::SetTemplateStyleNo(int32_t TemplateStyleNo) {
  FParagraphAttributes->SetTemplateStyle(TemplateStyleNo);
  FRunAttributeList->SetTemplateStyleNo(TemplateStyleNo);
}

void TaeRawParagraph::SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle) {
  FParagraphAttributes->SetAutoSizeFactor(AutoSizeFactor, BaseLine, TextStyle);
  FRunAttributeList->SetAutoSizeFactor(AutoSizeFactor);
}

void TaeRawParagraph::ClearAutoSizeFactor() {
  FParagraphAttributes->ClearAutoSizeFactor();
  FRunAttributeList->ClearAutoSizeFactor();
}

void TaeRawParagraph::UpdateFNVHash(uint32_t& Hash) const {
  // An FNV hash depends on the order of its input, so changing the order of these three calls
  // changes the hash of unchanged text.
  aeHashText(FRawText, Hash);
  FParagraphAttributes->UpdateFNVHash(Hash);
  FRunAttributeList->UpdateFNVHash(Hash);
}

// ---------------------------------------------------------------------------
// TaeTextData
// ---------------------------------------------------------------------------

TaeRawParagraph* TaeTextData::TParagraphList::Insert(size_t At, std::unique_ptr<TaeRawParagraph> Paragraph) {
  assert(!Paragraph->FOwner && "a paragraph belongs to one document");
  // Being in the list and having an owner go together: from here on the paragraph's own edits are
  // reported to this document.
  Paragraph->FOwner = &FOwner;
  // Taken before the move, which leaves Paragraph null.
  TaeRawParagraph* r = Paragraph.get();
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(At), std::move(Paragraph));
  FOwner.TextChanged();
  return r;
}

void TaeTextData::TParagraphList::Erase(size_t First, size_t Last) {
  // Last is exclusive. DeleteText relies on an empty range doing nothing, for instance when no
  // paragraph lies between the first and the last one touched.
  if (First >= Last) return;
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(First), FItems.begin() + static_cast<std::ptrdiff_t>(Last));
  FOwner.TextChanged();
}

TaeTextData::TaeTextData() : FSpellIgnoreAllWords(std::make_unique<TStringList>(dupIgnore, true, true)) {}

// Also sets FVersion back to 2, through SetExternalFormattedTextSource(false).
void TaeTextData::Clear() {
  FParagraphs.Clear();
  SetExternalFormattedTextSource(false);
  FSpellIgnoreAllWords->Clear();
}

void TaeTextData::Assign(const TaeTextData& Source, bool KeepSpellingAttributes) {
  // Without this check the Clear below would empty the source before it is copied.
  if (&Source == this) return;
  FExternalFormattedTextSource = Source.FExternalFormattedTextSource;
  FVersion = Source.FVersion;
  FSpellIgnoreAllWords->Assign(*Source.FSpellIgnoreAllWords);
  FParagraphs.Clear();
  for (const auto& p : Source.FParagraphs) {
    auto copy = std::make_unique<TaeRawParagraph>(p.get(), KeepSpellingAttributes);
    // The copy constructor closes a paragraph, so one that was open in the source is opened again.
    if (!p->EndsWithParaSeparator()) copy->RemoveParaSeparator();
    FParagraphs.PushBack(std::move(copy));
  }
}

std::unique_ptr<TaeTextData> TaeTextData::Clone() const {
  auto r = std::make_unique<TaeTextData>();
  r->Assign(*this, true);
  return r;
}

TaeRawParagraph* TaeTextData::Paragraphs(int32_t Index) const {
  // Out-of-range indexes raise EListError, including index 0 in a document without paragraphs.
  // Some callers use the method for this check alone.
  if (Index < 0 || Index >= ParagraphCount()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FParagraphs[static_cast<size_t>(Index)].get();
}

void TaeTextData::SetExternalFormattedTextSource(bool Value) {
  FExternalFormattedTextSource = Value;
  FVersion = Value ? 0 : 2;
}

// Paragraphs ---------------------------------------------------------------

TaeRawParagraph* TaeTextData::NewParagraph(int32_t InsertIndex, TaeNewParagraphUseAttribute UseAttributes,
                                           const TaeParagraphAttributes* SourceAttributesParagraph,
                                           const TaeTextAttributes* SourceAttributesText) {
  // An index out of range means the end. Attributes come from the neighbour that UseAttributes
  // names, and where that neighbour does not exist the other one is used: paPrior at index 0
  // becomes paNext, paNext at the end becomes paPrior. An empty document has no neighbour, so
  // paNew applies.
  const int32_t count = ParagraphCount();
  if (InsertIndex < 0 || InsertIndex > count) InsertIndex = count;
  if (count == 0)
    UseAttributes = paNew;
  else if (InsertIndex == 0 && UseAttributes == paPrior)
    UseAttributes = paNext;
  else if (InsertIndex == count && UseAttributes == paNext)
    UseAttributes = paPrior;

  // Attributes passed in win over those of the neighbour, separately for paragraph and text.
  const TaeParagraphAttributes* paraSource = SourceAttributesParagraph;
  const TaeTextAttributes* textSource = SourceAttributesText;
  if (UseAttributes == paPrior) {
    const TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(InsertIndex - 1)];
    if (!paraSource) paraSource = &p.ParagraphAttributes();
    // The run next to the insertion point is taken: the last run of the paragraph before, or in
    // the other branch the first run of the paragraph after.
    if (!textSource) textSource = p.GetLastRunAttribute();
  } else if (UseAttributes == paNext) {
    const TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(InsertIndex)];
    if (!paraSource) paraSource = &p.ParagraphAttributes();
    if (!textSource) textSource = p.GetFirstRunAttribute();
  }
  auto p = std::make_unique<TaeRawParagraph>(textSource, paraSource);
  p->ClearMisspellings();
  p->SetAsNewline(false);
  p->ParagraphAttributes().SetListIndexOverrideDefault();
  // The handler supplies defaults only when nothing else did. It runs before the insertion, while
  // the paragraph has no owner and is not yet in the list.
  if (UseAttributes == paNew && !SourceAttributesParagraph && !SourceAttributesText && FOnNewDefaultParagraph)
    FOnNewDefaultParagraph(this, *p);
  return FParagraphs.Insert(static_cast<size_t>(InsertIndex), std::move(p));
}

void TaeTextData::InsertParagraph(int32_t InsertIndex, std::unique_ptr<TaeRawParagraph> Paragraph) {
  // Unlike NewParagraph, this rejects an index out of range; the count itself is allowed and
  // appends.
  if (InsertIndex < 0 || InsertIndex > ParagraphCount())
    throw EListError(Format(u"List index out of bounds (%d)", {InsertIndex}));
  Paragraph->ClearMisspellings();
  FParagraphs.Insert(static_cast<size_t>(InsertIndex), std::move(Paragraph));
}

void TaeTextData::AppendCopyOfParagraph(const TaeRawParagraph& SourceParagraph) {
  // The copy drops misspelling marks and ends with a separator even when the source paragraph is
  // open.
  FParagraphs.PushBack(std::make_unique<TaeRawParagraph>(&SourceParagraph, false));
}

void TaeTextData::AppendParagraphCopies(const TaeTextData& SourceTextData) {
  // Appending to the list while looping over it would invalidate the iterators, so a document
  // appended to itself is read from a clone.
  if (&SourceTextData == this) {
    const auto copy = Clone();
    AppendParagraphCopies(*copy);
    return;
  }
  for (const auto& p : SourceTextData.FParagraphs) AppendCopyOfParagraph(*p);
}

bool TaeTextData::AddWYSIWYGParagraphIfNeeded() {
  // Also adds a paragraph when there are none, since any_of is false for an empty list.
  if (std::any_of(FParagraphs.begin(), FParagraphs.end(), [](const auto& p) { return !p->WYSIWYGHidden(); }))
    return false;
  NewParagraph(ParagraphCount(), paNew);
  return true;
}

void TaeTextData::DeleteParagraph(int32_t Index) {
  // Called only for its range check, which throws before anything is erased.
  Paragraphs(Index);
  FParagraphs.Erase(static_cast<size_t>(Index));
}

// Text ---------------------------------------------------------------------

void TaeTextData::InsertText(const String& Text, int32_t Index, bool UseLeftAttribute,
                             const TaeTextAttributes* SourceAttributes) {
  // Splits the text at CR, LF, CR LF or a paragraph separator and inserts the pieces one by one.
  // "ab", CR LF, "c" into an empty document first gives "ab¶"; the break at position 3 splits off
  // "¶" and moves Index to 4, where "c" goes in, leaving "ab¶" and "c¶".
  const String text = Text.substr(0, std::min(Text.find(u'\0'), Text.size()));
  Index = std::max(Index, 1);
  size_t start = 0;
  // start may equal the size once, so that a text ending in a break finishes with an empty piece
  // and stops.
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != kaeParaSeparator) ++end;
    const bool atBreak = end < text.size();
    const String piece = text.substr(start, end - start);
    if (!piece.empty()) {
      int32_t pos = 0;
      // The position is located anew for each piece, as the previous piece or break has changed
      // the layout.
      const int32_t p = LocatePos(Index, pos);
      // Past TextLength only when past the end of the last paragraph.
      if (ParagraphCount() > 0 && pos <= FParagraphs[static_cast<size_t>(p)]->TextLength()) {
        FParagraphs[static_cast<size_t>(p)]->InsertText(piece, pos, UseLeftAttribute, SourceAttributes, true);
      } else {
        AppendTextNoLineParse(piece, SourceAttributes);
      }
      Index += Len(piece);
    }
    if (!atBreak) break;
    // A break in a document without paragraphs ends an empty first paragraph.
    if (FParagraphs.empty()) AppendTextNoLineParse(String(), SourceAttributes);
    // CR LF is one break; without this step the LF would split a second time.
    if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    // Index becomes the first position of the paragraph after the break, where the next piece
    // belongs.
    Index = SplitParagraphAtCharIndex(Index, false);
    start = end + 1;
  }
}

void TaeTextData::AppendText(const String& Text, const TaeTextAttributes* SourceAttributes) {
  // The position behind the final separator. InsertText passes it on to the last paragraph, which
  // puts the text in front of its separator.
  InsertText(Text, TextLength() + 1, true, SourceAttributes);
}

void TaeTextData::AppendTextNoLineParse(const String& Text, const TaeTextAttributes* SourceAttributes) {
  // Line breaks are not parsed here, so the text stays in the last paragraph, which is created if
  // the document has none.
  if (FParagraphs.empty()) FParagraphs.PushBack(std::make_unique<TaeRawParagraph>(SourceAttributes, nullptr));
  FParagraphs.back()->AppendText(Text, SourceAttributes, true);
}

void TaeTextData::InsertTextData(const TaeTextData& SourceTextData, int32_t Index, bool ModifyInsertedAttributes,
                                 const TaeTextAttributes* AttributesAtInsertPoint) {
  // Insertion changes the paragraph list while the source is being read, so a document inserted
  // into itself is cloned first.
  if (&SourceTextData == this) {
    const auto copy = Clone();
    InsertTextData(*copy, Index, ModifyInsertedAttributes, AttributesAtInsertPoint);
    return;
  }
  const int32_t n = SourceTextData.ParagraphCount();
  if (n == 0) return;
  float scale = 1;
  int32_t P = -1;
  bool atEnd = false, split = false;
  const TaeTextAttributes* atPoint = nullptr;
  std::unique_ptr<TaeTextAttributes> atPointCopy;
  // A document that is just one empty paragraph is replaced, not extended. P stays -1, the
  // paragraphs go in from index 0 and no joining follows.
  if (ParagraphCount() == 1 && FParagraphs[0]->EmptyParagraph()) {
    FParagraphs.Clear();
  } else if (ParagraphCount() > 0) {
    if (AttributesAtInsertPoint) {
      scale = AttributesAtInsertPoint->ScaleFactor();
    } else if (const TaeTextAttributes* a = GetAttributesAtPos(Index)) {
      // A copy: splitting below may free the run these attributes belong to.
      atPointCopy = a->Clone();
      atPoint = atPointCopy.get();
      scale = atPoint->ScaleFactor();
    }
    int32_t pos = 0;
    P = LocatePos(Index, pos);
    // At the separator or behind it there is nothing to split off.
    atEnd = pos >= FParagraphs[static_cast<size_t>(P)]->TextLength();
    if (!atEnd) {
      SplitParagraphAtCharIndex(Index, false);
      split = true;
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    const TaeRawParagraph& src = *SourceTextData.FParagraphs[static_cast<size_t>(k)];
    // Each copy is brought to the scale found at the insertion point: UnScale removes its own
    // scale first, so that ReScale does not multiply the two.
    auto copy = std::make_unique<TaeRawParagraph>(&src, false);
    if (!src.EndsWithParaSeparator()) copy->RemoveParaSeparator();
    copy->ClearMisspellings();
    copy->UnScale();
    copy->ReScale(scale);
    if (ModifyInsertedAttributes) {
      if (AttributesAtInsertPoint)
        copy->AssignTextAttributesForPaste(*AttributesAtInsertPoint);
      else if (atPoint)
        copy->CopyDefaultTextAttributesFromDefaults(*atPoint);
    }
    InsertParagraph(P + 1 + k, std::move(copy));
  }
  if (P == -1) return;
  // Joins the first inserted paragraph to the text before the insertion point. With "abcd¶", Index
  // 3 and an open source "X", the list is "ab¶", "X", "cd¶"; this join gives "abX¶", "cd¶", and
  // the join below makes "abXcd¶". Had the source been "X¶", the second join would not run and
  // "cd¶" would stay on its own.
  ConcatenateFollowingParagraph(P, atEnd);
  // An open last paragraph means that the source stopped in mid-paragraph. After the join above,
  // the last inserted paragraph stands at P + n - 1.
  const bool lastOpen = !SourceTextData.FParagraphs.back()->EndsWithParaSeparator();
  if (split && lastOpen) {
    ConcatenateFollowingParagraph(P + n - 1, false);
  } else if (lastOpen) {
    // Inserted at the end of paragraph P: P's own separator now ends the inserted text.
    FParagraphs[static_cast<size_t>(P + n - 1)]->FixParaSeparator();
  }
}

void TaeTextData::DeleteText(int32_t Index, int32_t Count, bool KeepEndOfParagraph) {
  // Positions from Index on are deleted, separators included; a deleted separator joins its
  // paragraph to the next, unless KeepEndOfParagraph forbids it.
  if (Count < 1 || FParagraphs.empty()) return;
  const int32_t length = TextLength();
  if (Index < 1) {
    Count += Index - 1;
    Index = 1;
  }
  // An index past the end is moved to length + 1 and the range is then cut to fit. With length 10,
  // Index 12 and Count 5 become Index 11 and Count 6, and the next loop reduces Count to 1.
  while (Index > length + 1) {
    --Index;
    ++Count;
  }
  while (Count > 0 && Index + Count - 1 > length + 1) --Count;
  if (Count < 1) return;

  int32_t s = 0, e = 0;
  const int32_t S = LocatePos(Index, s);
  const int32_t E = LocatePos(Index + Count - 1, e);
  const int32_t last = ParagraphCount() - 1;
  auto para = [this](int32_t I) { return FParagraphs[static_cast<size_t>(I)].get(); };

  // When the whole text goes, the first paragraph is kept and emptied, so the document still has a
  // paragraph, with the attributes it had.
  if (S == 0 && s == 1 && E == last && e >= para(E)->TextLength()) {
    FParagraphs.Erase(1, FParagraphs.size());
    para(0)->DeleteText(1, Count);
    return;
  }
  // Decided before any deletion, while the lengths still hold. The range takes in S's separator
  // when s + Count exceeds its length: in "abc¶", s 3 and Count 2 do, s 2 and Count 2 do not.
  bool join = (KeepEndOfParagraph && IsParaSeparatorInSelection(Index, Index + Count - 1))
                  ? false
                  : s + Count > para(S)->TextLength();
  if (S == E) {
    // Only a paragraph deleted from its first character goes as a whole.
    if (ParagraphCount() >= 2 && s == 1 && Count >= para(S)->TextLength()) {
      FParagraphs.Erase(static_cast<size_t>(S));
      // The separator went with its paragraph, so the neighbours stay apart.
      join = false;
    } else if (s <= para(S)->TextLength()) {
      para(S)->DeleteText(s, Count);
    }
  } else {
    // Works from the back, so the lower indexes stay valid. Deleting positions 2 to 8 of "abc¶",
    // "de¶", "fgh¶" first trims the last to "gh¶", then erases the middle one, then cuts the first
    // to "a¶"; the join makes "agh¶".
    if (e >= para(E)->TextLength())
      FParagraphs.Erase(static_cast<size_t>(E));
    else if (!para(E)->Text().empty())
      para(E)->DeleteText(1, e);
    FParagraphs.Erase(static_cast<size_t>(S) + 1, static_cast<size_t>(E));
    // Nothing of S remains, so it is erased and what is left of E stands in its place without a
    // join.
    if (s == 1) {
      FParagraphs.Erase(static_cast<size_t>(S));
      join = false;
    } else {
      para(S)->DeleteText(s, para(S)->TextLength() - s + 1);
    }
  }
  if (join) ConcatenateFollowingParagraph(S, false);
}

int32_t TaeTextData::SplitParagraphAtCharIndex(int32_t CharIndex, bool NewParagraphAsNewLine) {
  int32_t result;
  // Returns the position of the first character after the break. At the very end of the document
  // an empty paragraph is added.
  if (FParagraphs.empty() || CharIndex == TextLength() + 1) {
    NewParagraph(-1, paPrior);
    result = ParagraphCount() - 1;
  } else {
    int32_t c = 0;
    const int32_t P = LocatePos(CharIndex, c);
    TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(P)];
    // At the start of a paragraph an empty one is put before it and the existing one moves to P +
    // 1, so in the three cases P + 1 is the paragraph after the break.
    if (c <= 1)
      NewParagraph(P, paNext);
    else if (c > p.TextLength())
      NewParagraph(P + 1, paPrior);
    else
      FParagraphs.Insert(static_cast<size_t>(P) + 1, p.SplitParagraph(c));
    result = P + 1;
  }
  FParagraphs[static_cast<size_t>(result)]->SetAsNewline(NewParagraphAsNewLine);
  return GetCharIndexForParagraph(result);
}

void TaeTextData::ConcatenateFollowingParagraph(int32_t ParagraphIndex, bool EndOfParagraph) {
  if (ParagraphIndex < 0 || ParagraphIndex >= ParagraphCount() - 1) return;
  TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(ParagraphIndex)];
  TaeRawParagraph& next = *FParagraphs[static_cast<size_t>(ParagraphIndex) + 1];
  // Read before the join, since Erase destroys next; the handler is told both UIDs once the list
  // is in its new state.
  const String uid1 = p.UID(), uid2 = next.UID();
  // Drops one white-space character from the end of the incoming text when it lands at a
  // paragraph's end, such as the space CopySection adds for drag and drop. DeleteText spares a
  // separator, so a closed paragraph loses nothing here.
  if (EndOfParagraph && EndsWithWhiteSpace(next.Text())) next.DeleteText(next.TextLength(), 1);
  p.AppendTextFromParagraph(next);
  FParagraphs.Erase(static_cast<size_t>(ParagraphIndex) + 1);
  if (FOnCombineUIDS) FOnCombineUIDS(this, uid1, uid2);
}

void TaeTextData::MergeAllParagraphsToSingleLine() {
  while (ParagraphCount() >= 2) {
    // The space goes before the separator and keeps the joined words apart: "ab¶" and "cd¶" become
    // "ab ¶", then "ab cd¶". Each round removes one paragraph, so the loop ends.
    FParagraphs[0]->AppendText(u" ", nullptr, true);
    ConcatenateFollowingParagraph(0, true);
  }
}

bool TaeTextData::ForceSpaced(int32_t Pos) {
  if (FParagraphs.empty() || Pos < 1 || Pos > TextLength()) return false;
  int32_t c = 0;
  const int32_t P = LocatePos(Pos, c);
  TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(P)];
  // The first and last characters of a paragraph are excluded, which keeps the three reads below
  // inside the text.
  if (c <= 1 || c >= p.TextLength()) return false;
  const String& t = p.Text();
  // Looks at the character at Pos and at both its neighbours; only when none is a space does one
  // go in before Pos, as in "abcd¶" at 3, which becomes "ab cd¶".
  if (t[static_cast<size_t>(c - 1)] == u' ' || t[static_cast<size_t>(c - 2)] == u' ' ||
      t[static_cast<size_t>(c)] == u' ')
    return false;
  p.InsertText(u" ", c, true, nullptr, true);
  return true;
}

// Sections -----------------------------------------------------------------

void TaeTextData::CopySection(int32_t TextPosFirst, int32_t TextPosLast, TaeTextData& TargetTextData,
                              bool ForDragDrop) const {
  if (FParagraphs.empty() || TextPosLast < TextPosFirst) return;
  // A selection that starts inside a paragraph and includes its end is treated as loose words when
  // dragged: a space replaces the separator.
  const bool partial = ForDragDrop && IsPartialParagraph(TextPosFirst, TextPosLast);
  int32_t posFirst = 0, posLast = 0;
  const int32_t first = LocatePos(TextPosFirst, posFirst);
  const int32_t last = LocatePos(TextPosLast, posLast);
  for (int32_t i = first; i <= last; ++i) {
    auto copy = std::make_unique<TaeRawParagraph>(FParagraphs[static_cast<size_t>(i)].get(), false);
    if (!FParagraphs[static_cast<size_t>(i)]->EndsWithParaSeparator()) copy->RemoveParaSeparator();
    if (!copy->Text().empty()) {
      bool truncated = false;
      // The tail is cut before the head, because posLast counts from the uncut start. For
      // positions 3 to 4 of "abcdef¶" the copy becomes "abcd¶", then "cd¶", and loses its
      // separator to end as "cd". If posLast is the separator's own position, the separator stays.
      if (i == last && posLast < copy->TextLength()) {
        copy->DeleteText(posLast + 1, copy->TextLength() - posLast);
        truncated = true;
      }
      if (i == first && posFirst > 1) copy->DeleteText(1, posFirst - 1);
      if (partial) copy->AppendText(u" ", nullptr, true);
      if (truncated || partial) copy->RemoveParaSeparator();
    }
    TargetTextData.FParagraphs.PushBack(std::move(copy));
  }
}

std::unique_ptr<TaeTextData> TaeTextData::NewTextDataFromSection(int32_t TextPosFirst, int32_t TextPosLast,
                                                                 bool ForDragDrop) const {
  auto r = std::make_unique<TaeTextData>();
  CopySection(TextPosFirst, TextPosLast, *r, ForDragDrop);
  return r;
}

String TaeTextData::TextSpan(int32_t CharPosFirst, int32_t CharPosLast, bool ForDragDrop) const {
  String all;
  for (const auto& p : FParagraphs) all += p->Text();
  // Positions outside the text are clamped, so a range that misses it gives an empty string.
  const int32_t first = std::max(CharPosFirst, 1);
  const int32_t last = std::min(CharPosLast, Len(all));
  String r =
      last >= first ? all.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)) : String();
  // Follows the same rule as CopySection, so the text and the formatted section agree for a drag.
  if (ForDragDrop && IsPartialParagraph(CharPosFirst, CharPosLast)) r = RemoveTrailingParaSeparator(r) + u" ";
  return r;
}

String TaeTextData::TextSpanPlain(int32_t CharPosFirst, int32_t CharPosLast, bool ForDragDrop) const {
  return TextToPlainText(TextSpan(CharPosFirst, CharPosLast, ForDragDrop));
}

// Position mapping ---------------------------------------------------------

const std::vector<int32_t>& TaeTextData::RebuildParagraphStarts() const {
  // The table has one entry more than there are paragraphs: entry i is the first position of
  // paragraph i, and the last is one past the end. Lengths 4 and 3 give 1, 5, 8. The lock only
  // orders readers among themselves; edits do not take it, so callers must keep edits and reads
  // apart.
  const std::lock_guard<std::mutex> lock(FStartsLock);
  // Another reader may have rebuilt it while this one waited.
  if (FStartsStamp.load(std::memory_order_relaxed) == FTextStamp) return FStarts;
  FStarts.resize(FParagraphs.size() + 1);
  int32_t start = 1;
  for (size_t i = 0; i < FParagraphs.size(); ++i) {
    FStarts[i] = start;
    start += FParagraphs[i]->TextLength();
  }
  FStarts.back() = start;
  // Stored last and with release order, so a reader that sees the new stamp through an acquiring
  // load also sees the finished table.
  FStartsStamp.store(FTextStamp, std::memory_order_release);
  return FStarts;
}

int32_t TaeTextData::LocatePos(int32_t Pos, int32_t& PosInParagraph) const {
  // Index 0 is returned although there is no paragraph 0, so callers must check for an empty
  // document before using it.
  if (FParagraphs.empty()) {
    PosInParagraph = Pos;
    return 0;
  }
  const std::vector<int32_t>& starts = ParagraphStarts();
  // The first paragraph but the last that ends after Pos (its successor starts after it);
  // empty paragraphs hold no position and are passed over. Callers mostly walk forward, so
  // the paragraph found last and the one after it are tried before a search.
  const size_t last = FParagraphs.size() - 1;
  // Positions outside the text still get an answer: below 1 the first paragraph that meets the
  // test, with an offset of 0 or less, and past the end the last paragraph, with an offset beyond
  // its length. With starts 1, 5, 8, position 5 gives paragraph 1 offset 1, and position 9 gives
  // paragraph 1 offset 5.
  auto holds = [&](size_t I) {
    return I <= last && (I == 0 || starts[I] <= Pos) && (I == last || starts[I + 1] > Pos);
  };
  // The hint may be stale or beyond the list after an edit or another reader's call. It is tested
  // before use, with the bounds check first, so relaxed order is enough.
  size_t i = static_cast<size_t>(FLocateHint.load(std::memory_order_relaxed));
  if (!holds(i) && !holds(++i)) {
    // Finds the first start greater than Pos, leaving out the end entry, and steps back one
    // paragraph. For position 3 with starts 1, 5, 8 it stops at entry 1 and gives paragraph 0.
    const auto it = std::upper_bound(starts.begin() + 1, starts.begin() + static_cast<std::ptrdiff_t>(last) + 1, Pos);
    i = static_cast<size_t>(it - starts.begin()) - 1;
  }
  FLocateHint.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
  PosInParagraph = Pos - starts[i] + 1;
  return static_cast<int32_t>(i);
}

int32_t TaeTextData::GetParagraphAtCharIndex(int32_t Index) const {
  int32_t pos = 0;
  return LocatePos(Index, pos);
}

int32_t TaeTextData::GetCharIndexForParagraph(int32_t Index) const {
  // An index at or past the count gives the position one past the end, and a negative one gives 1.
  const int32_t n = std::min(Index, ParagraphCount());
  return n <= 0 ? 1 : ParagraphStarts()[static_cast<size_t>(n)];
}

int32_t TaeTextData::GetIndexInParagraph(int32_t Pos) const {
  int32_t pos = 0;
  LocatePos(Pos, pos);
  return pos;
}

int32_t TaeTextData::GetCharIndex(int32_t ParagraphIndex, int32_t CharPosInParagraph) const {
  // Reverses LocatePos: with starts 1, 5, 8, offset 2 in paragraph 1 is position 5 + 2 - 1 = 6.
  // The offset is capped at one past the paragraph's text, which is where the next paragraph
  // begins.
  if (ParagraphIndex >= ParagraphCount()) return TextLength() + 1;
  ParagraphIndex = std::max(ParagraphIndex, 0);
  CharPosInParagraph = std::min(CharPosInParagraph, FParagraphs[static_cast<size_t>(ParagraphIndex)]->TextLength() + 1);
  return GetCharIndexForParagraph(ParagraphIndex) + CharPosInParagraph - 1;
}

char16_t TaeTextData::GetCharAtIndex(int32_t Pos) const {
  if (FParagraphs.empty()) return 0;
  int32_t c = 0;
  const TaeRawParagraph& p = *FParagraphs[static_cast<size_t>(LocatePos(Pos, c))];
  // Returns 0 for positions outside the text, as it does for an empty document.
  if (c < 1 || c > p.TextLength()) return 0;
  return p.Text()[static_cast<size_t>(c - 1)];
}

TaeTextAttributes* TaeTextData::GetAttributesAtPos(int32_t Pos) const {
  // The attributes still belong to the run. A caller that edits before using them needs a clone,
  // as MergeTokens makes.
  PaeTextRunAttributes r = GetRunAtPos(Pos);
  return r ? r->Attributes.get() : nullptr;
}

PaeTextRunAttributes TaeTextData::GetRunAtPos(int32_t Pos) const {
  int32_t p = 0, r = 0;
  return GetRunAtPos2(Pos, p, r);
}

PaeTextRunAttributes TaeTextData::GetRunAtPos2(int32_t Pos, int32_t& ParagraphIndex,
                                               int32_t& ParagraphInternalRunIndex) const {
  // The two output values are left untouched in this case.
  if (FParagraphs.empty()) return nullptr;
  int32_t c = 0;
  ParagraphIndex = LocatePos(Pos, c);
  const TaeTextRunAttributeList& runs = FParagraphs[static_cast<size_t>(ParagraphIndex)]->RunAttributeList();
  ParagraphInternalRunIndex = runs.GetRunIndexAtOffset(std::max(c, 0));
  return ParagraphInternalRunIndex < 0 ? nullptr : runs.GetRunPtr(ParagraphInternalRunIndex);
}

bool TaeTextData::IsCharIndexPastParagraphDelimiterStart(int32_t Index) const {
  if (FParagraphs.empty()) return false;
  int32_t c = 0;
  const int32_t P = LocatePos(Index, c);
  // The position directly after the separator does not yet count as past it. A larger offset can
  // occur only in the last paragraph.
  return c > FParagraphs[static_cast<size_t>(P)]->TextLength() + 1;
}

bool TaeTextData::IsPartialParagraph(int32_t CharPosFirst, int32_t CharPosLast) const {
  if (FParagraphs.empty()) return false;
  int32_t f = 0, l = 0;
  const int32_t pf = LocatePos(CharPosFirst, f);
  const int32_t pl = LocatePos(CharPosLast, l);
  // True for the tail of one paragraph: it starts after the first character and reaches the
  // separator. A selection of the whole paragraph is not partial.
  return pf == pl && f != 1 && l >= FParagraphs[static_cast<size_t>(pl)]->TextLength();
}

bool TaeTextData::IsParaSeparatorInSelection(int32_t SelTextStart, int32_t SelTextEnd) const {
  if (FParagraphs.empty()) return false;
  int32_t s = 0, e = 0;
  const int32_t ps = LocatePos(SelTextStart, s);
  const int32_t pe = LocatePos(SelTextEnd, e);
  if (pe < ps) return false;
  // A range that spans two paragraphs must cross the end of the first, so only a range within one
  // needs a search.
  if (pe != ps) return true;
  const String& t = FParagraphs[static_cast<size_t>(ps)]->Text();
  const int32_t from = std::max(s, 1), to = std::min(e, Len(t));
  return from <= to && std::find(t.begin() + (from - 1), t.begin() + to, kaeParaSeparator) != t.begin() + to;
}

// Runs over a range --------------------------------------------------------

void TaeTextData::GetAllRunDetails(TaeTextDataRunDetailArray& RunDetailList) const {
  // The entries hold raw pointers to runs and paragraphs and offsets as they are now, so the list
  // is outdated once runs are split, merged or text changes.
  RunDetailList.clear();
  int32_t start = 1;
  for (size_t i = 0; i < FParagraphs.size(); ++i) {
    TaeRawParagraph& p = *FParagraphs[i];
    for (int32_t r = 0; r < p.RunCount(); ++r) {
      TaeTextDataRunDetail d;
      d.RunAttribPtr = p.GetRunPtr(r);
      d.RawParagraph = &p;
      d.ParagraphIndex = static_cast<int32_t>(i);
      d.RunTextLength = p.GetRunLength(r);
      d.ParagraphRunIndex = r;
      d.OffsetInParagraph = d.RunAttribPtr->StartOffset;
      // Both offsets count from 1, hence the - 1: a run at offset 3 in a paragraph that starts at
      // 5 is at position 7.
      d.OffsetInTextData = start + d.OffsetInParagraph - 1;
      RunDetailList.push_back(d);
    }
    start += p.TextLength();
  }
}

void TaeTextData::SplitRunsForRange(int32_t StartCharPos, int32_t Count) {
  if (FParagraphs.empty()) return;
  int32_t c = 0;
  TaeRawParagraph* p = FParagraphs[static_cast<size_t>(LocatePos(StartCharPos, c))].get();
  // Cutting at both ends lets a change to the runs inside the range leave the characters outside
  // it alone.
  if (!p->Text().empty() && c >= 1) p->SplitRun(c);
  if (Count < 1) return;
  // The first character after the range starts a run, when its paragraph reaches it.
  p = FParagraphs[static_cast<size_t>(LocatePos(StartCharPos + Count, c))].get();
  if (!p->Text().empty() && c >= 1 && c <= p->TextLength()) p->SplitRun(c);
}

TaeTextDataRunDetailArray TaeTextData::DetailedModificationRunArray(int32_t StartCharPos, int32_t Count) {
  TaeTextDataRunDetailArray r;
  if (FParagraphs.empty()) return r;
  // Splitting comes first, because it adds runs that the listing below must contain. With runs
  // starting at 1, 3, 5 and 9, a start of 3 and a count of 6 select those at 3 and 5.
  SplitRunsForRange(StartCharPos, Count);
  TaeTextDataRunDetailArray all;
  GetAllRunDetails(all);
  // The run at StartCharPos, then every run that starts inside the range and holds text.
  size_t i = 0;
  while (i + 1 < all.size() && all[i + 1].OffsetInTextData <= StartCharPos) ++i;
  if (all.empty()) return r;
  r.push_back(all[i]);
  // The first run is taken even if Count is 0; the loop below adds only runs that start inside the
  // range.
  const int32_t lastPos = StartCharPos + Count - 1;
  for (++i; i < all.size() && all[i].OffsetInTextData <= lastPos; ++i)
    if (all[i].RunTextLength > 0 && r.back().RunAttribPtr != all[i].RunAttribPtr) r.push_back(all[i]);
  return r;
}

TaeTextAttributesArray TaeTextData::AttributeModificationRunArray(int32_t StartCharPos, int32_t Count) {
  TaeTextAttributesArray r;
  for (const auto& d : DetailedModificationRunArray(StartCharPos, Count)) {
    TaeTextAttributes* a = d.RunAttribPtr->Attributes.get();
    if (r.empty() || r.back() != a) r.push_back(a);
  }
  return r;
}

void TaeTextData::CombineIdenticalAttribRuns() {
  for (auto& p : FParagraphs) p->CombineIdenticalAttribRuns();
}

bool TaeTextData::ClearMisspellings() {
  bool r = false;
  // The call stands to the left of ||, so it is made for every paragraph even after r has become
  // true.
  for (auto& p : FParagraphs) r = p->ClearMisspellings() || r;
  return r;
}

void TaeTextData::UpdateFNVHash(uint32_t& Hash) const {
  for (const auto& p : FParagraphs) p->UpdateFNVHash(Hash);
}

// Text views ---------------------------------------------------------------

void TaeTextData::SaveToStringList(TStrings& StringList) const {
  StringList.Clear();
  for (const auto& p : FParagraphs) StringList.Add(p->TextNoObjs());
}

void TaeTextData::AddParsedWordListToStringList(TStrings& DestStringList, int32_t OrData) const {
  for (const auto& p : FParagraphs) ParseWordsToList(p->Text(), DestStringList, OrData);
}

// Each paragraph contributes its text without object markers and then CR LF, so positions in this
// string are not document positions.
String TaeTextData::Text() const {
  String r;
  for (const auto& p : FParagraphs) {
    r += p->TextNoObjs();
    r += u"\r\n";
  }
  return r;
}

void TaeTextData::SetText(const String& Value) {
  Clear();
  // Must follow Clear, which sets this flag back to false.
  SetExternalFormattedTextSource(true);
  InsertText(Value, 1, false, nullptr);
  // An empty value inserts nothing. The paragraph added here goes through paNew without sources,
  // so the handler for default paragraphs can set it up.
  if (FParagraphs.empty()) NewParagraph(0, paNew);
}

String TaeTextData::TextPlain() const {
  String r = TextToPlainText(Text());
  while (!r.empty() && IsWhiteSpaceChar(r.back())) r.pop_back();
  return r;
}

// The last table entry is one past the end, so the length is one less: 8 gives 7.
int32_t TaeTextData::TextLength() const { return FParagraphs.empty() ? 0 : ParagraphStarts().back() - 1; }

bool TaeTextData::IsEmptyText() const {
  return FParagraphs.empty() || (FParagraphs.size() == 1 && FParagraphs[0]->EmptyParagraph());
}

bool TaeTextData::StartsWithParaSeparator() const {
  return !FParagraphs.empty() && FParagraphs.front()->StartsWithParaSeparator();
}

bool TaeTextData::EndsWithParaSeparator() const {
  return !FParagraphs.empty() && FParagraphs.back()->EndsWithParaSeparator();
}

bool TaeTextData::ContainsParaSeparator() const {
  return std::any_of(FParagraphs.begin(), FParagraphs.end(), [](const auto& p) { return p->ContainsParaSeparator(); });
}

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------

namespace {

String WithMarkers(const String& Caption) {
  // Ensures a marker at both ends and leaves a caption that already has them unchanged. Callers
  // must measure the result, since it can be up to two characters longer than the caption.
  String r = Caption;
  if (r.empty() || r.front() != kaeObjectMarker) r.insert(r.begin(), kaeObjectMarker);
  if (r.back() != kaeObjectMarker) r.push_back(kaeObjectMarker);  // an empty caption stays one marker
  return r;
}

bool InSpan(const TaeTextRunAttributes& A, const TaeTextRunAttributes& B) {
  return A.ImmutableType == itTagText && B.ImmutableType == itTagText && A.ImmutableGUID == B.ImmutableGUID;
}

}  // namespace

void TaeRawParagraph::InsertMarker(int32_t Pos, bool JoinLeft) {
  // Puts in a marker without repairing the separator or merging runs. JoinLeft chooses the run
  // that takes it in, by the same shift as in InsertText.
  Pos = std::clamp(Pos, 1, TextLength() + 1);
  FRunAttributeList->Insert(JoinLeft && Pos != 1 ? Pos : Pos + 1, 1);
  FRawText.insert(FRawText.begin() + (Pos - 1), kaeObjectMarker);
  TextChanged();
}

void TaeRawParagraph::ValidateImmutableTagSpans() {
  TaeTextRunAttributeList& runs = *FRunAttributeList;
  // Puts a marker at both ends of each tag span, going from right to left so that an insertion
  // moves only runs already handled. With "ab" ordinary, "tag" in a span and the separator after
  // it, the end marker goes in at 6 and then the start marker at 3.
  for (int32_t r = runs.RunCount() - 1; r >= 0; --r) {
    const TaeTextRunAttributes& cur = *runs.GetRunPtr(r);
    const bool hasNext = r + 1 < runs.RunCount();
    if (cur.ImmutableType == itTagText && (!hasNext || !InSpan(cur, *runs.GetRunPtr(r + 1)))) {
      // The end marker goes where the next run starts, or before the separator when the span's run
      // is the last. It joins the run on the left, so it belongs to the span.
      const int32_t at =
          hasNext ? runs.GetRunOffset(r + 1) : (EndsWithParaSeparator() ? TextLength() : TextLength() + 1);
      InsertMarker(at, true);
    }
    if (hasNext) {
      // Reads the offset after the insertion above, which may have moved it. Two spans that touch
      // thus get an end marker for the first and then a start marker for the second.
      const TaeTextRunAttributes& next = *runs.GetRunPtr(r + 1);
      if (next.ImmutableType == itTagText && !InSpan(cur, next)) InsertMarker(next.StartOffset, false);
    }
    // The first run has no run before it that could add its start marker.
    if (r == 0 && cur.ImmutableType == itTagText) InsertMarker(cur.StartOffset, false);
  }
}

void TaeTextData::SetSpanImmutable(int32_t CharPosFirst, int32_t Count, TaeTextRunImmutableType ImmutableType,
                                   const String& TagGUID) {
  if (Count <= 0) return;
  // One GUID for the whole range: equal type and GUID are what later make these runs, even with
  // different attributes, a single span.
  const String g = MakeGUIDString(ImmutableType != itNone);
  for (const TaeTextDataRunDetail& d : DetailedModificationRunArray(CharPosFirst, Count)) {
    d.RunAttribPtr->ImmutableType = ImmutableType;
    d.RunAttribPtr->ImmutableGUID = g;
    d.RunAttribPtr->TagGUID = TagGUID;
  }
}

void TaeTextData::InsertImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption,
                                  const String& TagGUID, int32_t Index, int32_t& InsertLength, bool UseLeftAttribute,
                                  const TaeTextAttributes* TextAttributes) {
  const String caption = WithMarkers(TagCaption);
  // The length reported to the caller includes the markers.
  InsertLength = Len(caption);
  Index = std::max(Index, 1);
  int32_t first = Index;
  int32_t pos = 0;
  const int32_t p = LocatePos(Index, pos);
  if (!FParagraphs.empty() && pos <= FParagraphs[static_cast<size_t>(p)]->TextLength()) {
    // The caption goes in as ordinary text, so it does not merge into a span around the insertion
    // point; it is marked as its own span at the end.
    FParagraphs[static_cast<size_t>(p)]->InsertText(caption, pos, UseLeftAttribute, TextAttributes, true);
  } else {
    // Past the end: the caption lands before the last paragraph's separator.
    AppendTextNoLineParse(caption, TextAttributes);
    // Counts back from the end: "ab¶" with a caption of 5 characters has length 8, so the caption
    // starts at 8 - 5 = 3, in front of the separator.
    first = TextLength() - InsertLength + (EndsWithParaSeparator() ? 0 : 1);
  }
  SetSpanImmutable(first, InsertLength, ImmutableType, TagGUID);
}

void TaeTextData::AppendImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption,
                                  const String& TagGUID, const TaeTextAttributes* TextAttributes) {
  int32_t length = 0;
  // TextLength() is the position of the closing separator, so the caption is inserted just before
  // it.
  InsertImmutable(ImmutableType, TagCaption, TagGUID, TextLength(), length, true, TextAttributes);
}

namespace {

// The run fields a token walk needs, copied: the walk changes the runs it has read.
struct TSpanRun {
  TaeTextRunImmutableType Type;
  String GUID, TagGUID, Text;
  int32_t Offset, Length;
};

std::vector<TSpanRun> SpanRuns(const TaeTextDataRunDetailArray& All) {
  std::vector<TSpanRun> r;
  r.reserve(All.size());
  for (const TaeTextDataRunDetail& d : All)
    r.push_back({d.RunAttribPtr->ImmutableType, d.RunAttribPtr->ImmutableGUID, d.RunAttribPtr->TagGUID, d.RunText(),
                 d.OffsetInTextData, d.RunTextLength});
  return r;
}

bool SameSpan(const TSpanRun& A, const TSpanRun& B) { return A.Type == B.Type && A.GUID == B.GUID; }

}  // namespace

bool TaeTextData::PopulateTokenGUIDs(const String& ResourceID, const TaeOnTokenAdd& AddTokenDataCallBack) {
  TaeTextDataRunDetailArray all;
  GetAllRunDetails(all);
  const std::vector<TSpanRun> runs = SpanRuns(all);
  bool result = false;
  size_t i = 0;
  // Neighbouring runs of one span are reported as a single token with their texts joined, since
  // differing attributes can divide a caption into several runs. Tag spans without a TagGUID are
  // passed over.
  while (i < runs.size()) {
    if (runs[i].Type != itTagText || runs[i].TagGUID.empty()) {
      ++i;
      continue;
    }
    String text = runs[i].Text;
    size_t j = i + 1;
    for (; j < runs.size() && SameSpan(runs[j], runs[i]); ++j) text += runs[j].Text;
    // The callback stands before ||, so it is called for each token whatever earlier ones
    // returned.
    if (AddTokenDataCallBack) result = AddTokenDataCallBack(this, ResourceID, runs[i].TagGUID, text) || result;
    i = j;
  }
  return result;
}

bool TaeTextData::MergeTokens(const String& ResourceID, TkvTokenEditMode EditMode,
                              const TaeOnTokenMerge& TokenMergeCallBack) {
  TaeTextDataRunDetailArray all;
  GetAllRunDetails(all);
  const std::vector<TSpanRun> runs = SpanRuns(all);
  bool result = false;
  // Goes from the last span to the first: a replacement changes the length of the text, but
  // offsets copied for the spans before it stay right.
  for (int32_t i = static_cast<int32_t>(runs.size()) - 1; i >= 0;) {
    const TSpanRun& run = runs[static_cast<size_t>(i)];
    if (run.Type != itTagText) {
      --i;
      continue;
    }
    int32_t last = run.Offset + run.Length - 1;
    // Widens the span to its first run; the next round then continues with the run before it.
    int32_t k = i;
    while (k > 0 && SameSpan(runs[static_cast<size_t>(k) - 1], run)) --k;
    const int32_t first = runs[static_cast<size_t>(k)].Offset;
    const String tag = run.TagGUID;
    i = k - 1;
    // A span without a tag cannot be looked up. It keeps its text and becomes ordinary.
    if (tag.empty()) {
      SetSpanImmutable(first, last - first + 1, itNone, String());
      result = true;
      continue;
    }
    const String current = TextSpan(first, last, false);
    String name, value;
    // A missing or failing callback counts as an empty name and value, whatever it may have
    // written to them.
    if (!TokenMergeCallBack || !TokenMergeCallBack(this, ResourceID, tag, EditMode, name, value)) {
      name.clear();
      value.clear();
    }
    String text;
    switch (EditMode) {
      case temEdit: text = WithMarkers(name); break;
      case temDisplay: text = value; break;
      default: text = value.empty() ? WithMarkers(name) : value; break;
    }
    // A token without text would leave no characters to carry the span and its tag, so it shrinks
    // to one space.
    if (text.empty()) text.assign(1, u' ');
    // In hybrid mode a token that has a value turns into ordinary text for good; without a value
    // it stays a tag that shows its name.
    const bool plain = EditMode == temHybrid && !value.empty();
    bool replaced = false;
    if (text != current) {
      const TaeTextAttributes* at = GetAttributesAtPos(first);
      // Cloned before the deletion, which may remove the run that owns these attributes.
      const std::unique_ptr<TaeTextAttributes> copy = at ? at->Clone() : nullptr;
      DeleteText(first, last - first + 1, false);
      InsertText(text, first, true, copy.get());
      last = first + Len(text) - 1;
      result = replaced = true;
    }
    // InsertText puts the new text in as ordinary text, so a token that stays one must be marked
    // again with its tag. Plain text needs the opposite step only if it was not replaced and still
    // carries the old span.
    if (replaced && !plain) {
      SetSpanImmutable(first, last - first + 1, itTagText, tag);
    } else if (plain && !replaced) {
      SetSpanImmutable(first, last - first + 1, itNone, String());
      result = true;
    }
  }
  return result;
}

void TaeTextData::ValidateImmutableTagSpans() {
  for (auto& p : FParagraphs) p->ValidateImmutableTagSpans();
}

// ---------------------------------------------------------------------------
// Template styles
// ---------------------------------------------------------------------------

int32_t TaeTextData::ResolveStyle(int32_t ListLevel, int32_t ParaStyle, int32_t TemplateStyle, void* Data) {
  // Calls the handler without a test, so callers must check that FOnResolveTemplateStyle is set.
  return FOnResolveTemplateStyle(this, ListLevel, ParaStyle, TemplateStyle, Data);
}

std::unique_ptr<TkvInt32List> TaeTextData::GetAttributesDefaultTemplateList() {
  auto r = std::make_unique<TkvInt32List>();
  // Adds a style once only. The list holds unsigned values, so the lookup and the insertion use
  // the same cast.
  auto add = [&r](int32_t Style) {
    if (r->IndexOf(static_cast<uint32_t>(Style)) < 0) r->Add(static_cast<uint32_t>(Style));
  };
  for (auto& p : FParagraphs) {
    const TaeParagraphAttributes& pa = p->ParagraphAttributes();
    add(FOnResolveTemplateStyle ? ResolveStyle(pa.ListLevel(), pa.TemplateStyle(), pa.TemplateStyle(), nullptr)
                                : pa.TemplateStyle());
    for (int32_t i = 0; i < p->RunCount(); ++i) {
      const int32_t s = p->GetRunAttributes(i)->TemplateStyle();
      // Run styles are resolved together with the list level and style of their paragraph, so one
      // run style can give different results in different paragraphs.
      add(FOnResolveTemplateStyle ? ResolveStyle(pa.ListLevel(), pa.TemplateStyle(), s, nullptr) : s);
    }
  }
  return r;
}

void TaeTextData::SetDefaultParaAttributes(const TaeParagraphAttributes& SourceAttributes, int32_t TemplateStyle,
                                           void* Data) {
  for (auto& p : FParagraphs) {
    const TaeParagraphAttributes& pa = p->ParagraphAttributes();
    int32_t s = pa.TemplateStyle();
    // A TemplateStyle of -1 means every paragraph and skips the handler. Otherwise only paragraphs
    // whose resolved style equals TemplateStyle are changed; without a handler their own style is
    // compared.
    if (TemplateStyle != -1 && FOnResolveTemplateStyle) {
      // If the style being set is the paragraph's own, the level comes from the new attributes,
      // not from the level the paragraph still has.
      const int32_t level = TemplateStyle == pa.TemplateStyle() ? SourceAttributes.ListLevel() : pa.ListLevel();
      s = ResolveStyle(level, pa.TemplateStyle(), pa.TemplateStyle(), Data);
    }
    if (TemplateStyle == -1 || TemplateStyle == s) p->SetDefaultParagraphAttributes(SourceAttributes);
  }
}

void TaeTextData::SetDefaultTextAttributes(const TaeTextAttributes& SourceAttributes, int32_t TemplateStyle,
                                           void* Data) {
  for (auto& p : FParagraphs) {
    const TaeParagraphAttributes& pa = p->ParagraphAttributes();
    for (int32_t i = 0; i < p->RunCount(); ++i) {
      TaeTextAttributes& a = *p->GetRunAttributes(i);
      int32_t s = a.TemplateStyle();
      // Chosen run by run, so a paragraph may have only some of its runs changed.
      if (TemplateStyle != -1 && FOnResolveTemplateStyle)
        s = ResolveStyle(pa.ListLevel(), pa.TemplateStyle(), a.TemplateStyle(), Data);
      if (TemplateStyle == -1 || TemplateStyle == s) a.AssignAsDefaults(SourceAttributes);
    }
  }
}

void TaeTextData::SetDefaultAttributesForParagraph(TaeRawParagraph& Paragraph,
                                                   const TaeParagraphAttributes& ParaAttributes,
                                                   const TaeTextAttributes& TextAttributes, int32_t TemplateStyle,
                                                   void* Data) {
  TaeParagraphAttributes& pa = Paragraph.ParagraphAttributes();
  int32_t v = pa.TemplateStyle();
  if (TemplateStyle != -1 && FOnResolveTemplateStyle) {
    v = ResolveStyle(pa.ListLevel(), pa.TemplateStyle(), pa.TemplateStyle(), Data);
    // Unlike SetDefaultParaAttributes, this writes the resolved style back. The runs below are
    // then resolved against the new paragraph style, so this must come before their loop.
    pa.SetTemplateStyle(v);
  }
  if (TemplateStyle == -1 || TemplateStyle == v) Paragraph.SetDefaultParagraphAttributes(ParaAttributes);
  for (int32_t i = 0; i < Paragraph.RunCount(); ++i) {
    TaeTextAttributes& a = *Paragraph.GetRunAttributes(i);
    int32_t s = a.TemplateStyle();
    if (TemplateStyle != -1 && FOnResolveTemplateStyle)
      s = ResolveStyle(pa.ListLevel(), pa.TemplateStyle(), a.TemplateStyle(), Data);
    if (TemplateStyle == -1 || TemplateStyle == s) a.AssignAsDefaults(TextAttributes);
  }
}

// ---------------------------------------------------------------------------
// Sizes and scale
// ---------------------------------------------------------------------------

bool TaeTextData::AutoSizeFactorExists(float& AutoSizeFactor, float& BaseLine, int32_t& TextStyle) {
  // The first paragraph that reports a factor decides. Its factor still counts as absent when the
  // document can be sized again but no paragraph has a run with that base line.
  for (auto& p : FParagraphs)
    if (p->AutoSizeFactorExists(AutoSizeFactor, BaseLine, TextStyle))
      return !(CanReAutoSize(TextStyle) && !FontSizeBaseLineExists(BaseLine, TextStyle));
  return false;
}

void TaeTextData::SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle) {
  for (auto& p : FParagraphs) p->SetAutoSizeFactor(AutoSizeFactor, BaseLine, TextStyle);
}

void TaeTextData::ClearAutoSizeFactor() {
  for (auto& p : FParagraphs) p->ClearAutoSizeFactor();
}

bool TaeTextData::CanReAutoSize(int32_t TemplateStyle) const {
  // size is declared outside the loop and handed from paragraph to paragraph, while style starts
  // from the argument each time. A document without paragraphs gives true.
  float size = 0;
  for (const auto& p : FParagraphs) {
    int32_t style = TemplateStyle;
    if (!p->RunAttributeList().CanReAutoSize(size, style)) return false;
  }
  return true;
}

bool TaeTextData::FontSizeBaseLineExists(float BaseLine, int32_t TemplateStyle) const {
  return std::any_of(FParagraphs.begin(), FParagraphs.end(), [&](const auto& p) {
    return p->RunAttributeList().FontSizeBaseLineExists(BaseLine, TemplateStyle);
  });
}

bool TaeTextData::GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor) const {
  // BaseLine is passed through the paragraphs in turn, and the first one that reports failure ends
  // the search.
  BaseLine = 0;
  for (const auto& p : FParagraphs)
    if (!p->RunAttributeList().GetFontSizeBaseLine(TextStyle, BaseLine, AutoAdjustFactor)) return false;
  return true;
}

void TaeTextData::GetFontSizeIntMinMax(int32_t& Min, int32_t& Max) const {
  Min = Max = 0;
  bool first = true;
  for (const auto& p : FParagraphs) {
    // Hidden paragraphs do not count. The extreme start values are set only once a visible
    // paragraph is found, so with none the result stays 0 and 0.
    if (p->WYSIWYGHidden()) continue;
    if (first) {
      Min = std::numeric_limits<int32_t>::max();
      Max = std::numeric_limits<int32_t>::min();
      first = false;
    }
    p->RunAttributeList().GetFontSizeIntMinMax(Min, Max);
  }
}

void TaeTextData::GetFontSizeDoubleMinMax(double& MinSize, double& MaxSize) const {
  MinSize = MaxSize = 0;
  bool first = true;
  for (const auto& p : FParagraphs) {
    if (p->WYSIWYGHidden()) continue;
    if (first) {
      MinSize = std::numeric_limits<double>::max();
      // lowest() is needed for double, because min() is the smallest positive value, not the most
      // negative.
      MaxSize = std::numeric_limits<double>::lowest();
      first = false;
    }
    p->RunAttributeList().GetFontSizeDoubleMinMax(MinSize, MaxSize);
  }
}

void TaeTextData::GetScaleMinMax(double& MinScale, double& MaxScale) const {
  // Raises EListError for a document without paragraphs, which would otherwise return the extreme
  // start values as a result.
  Paragraphs(0);
  MinScale = std::numeric_limits<double>::max();
  MaxScale = std::numeric_limits<double>::lowest();
  for (const auto& p : FParagraphs) p->RunAttributeList().GetScaleMinMax(MinScale, MaxScale);
}

float TaeTextData::GetMaxRealFontSize() const {
  // Starts from a real value and, through Paragraphs(0), also raises EListError when there is no
  // paragraph.
  float r = Paragraphs(0)->RunAttributeList().GetMaxRealFontSize();
  for (const auto& p : FParagraphs) r = std::max(r, p->RunAttributeList().GetMaxRealFontSize());
  return r;
}

float TaeTextData::GetConsistentScaleFactor() const {
  double mn = 0, mx = 0;
  GetScaleMinMax(mn, mx);
  // 0 tells the caller that the runs differ in scale. The comparison is exact, so even a tiny
  // difference counts.
  return mn == mx ? static_cast<float>(mn) : 0.0f;
}

void TaeTextData::FixScaleFactor() {
  if (FParagraphs.empty()) return;
  // The first paragraph's attributes set the scale for the whole document; SetScaleFactor gives it
  // to the runs as well.
  const float scale = FParagraphs[0]->ParagraphAttributes().ScaleFactor();
  for (auto& p : FParagraphs) p->SetScaleFactor(scale);
}

void TaeTextData::ReScale(float ScaleAdjustment) {
  for (auto& p : FParagraphs) p->ReScale(ScaleAdjustment);
}

void TaeTextData::UnScale() {
  for (auto& p : FParagraphs) p->UnScale();
}
