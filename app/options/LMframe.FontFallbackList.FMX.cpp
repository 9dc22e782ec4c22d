/*
 * Fills and edits a scrolling list of fallback rows. Init copies a table into FInternalFallbacks
 * and asks the scroll list for its items; DoAddItems leads back to FillItems, which creates the
 * rows. The rows hold plain pointers to the frame's working table, default table and font list, so
 * an edit goes straight into the working table. The row then redraws itself and calls ItemChange,
 * which passes the news on through the frame's own OnChange.
 */
#include "LMframe.FontFallbackList.FMX.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KV.AdvEditFont.h"
#include "KV.AdvEditFontFallback.Linux.h"
#include "KV.AdvEditUnicodeBlocks.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "System.SysUtils.h"

namespace {

// The process-wide running number of the rows' component names.
int32_t& ItemCounter() {
  // Raised before use, so the first row is FontFallbackItem1. It does not start again when a list
  // is rebuilt, which keeps names unique within their owner.
  static int32_t Counter = 0;
  return Counter;
}

// Six lower case digits, padded with zeros: a block from 0 to 0x7F gives "U+000000..U+00007f".
String CodePointRangeHint(const TaeUnicodeBlock& Block) {
  const String First = LowerCase(IntToHex(int32_t(Block.FirstCodePoint), 6));
  const String Last = LowerCase(IntToHex(int32_t(Block.LastCodePoint), 6));
  return u"Unicode code points: U+" + First + u"..U+" + Last;
}

}  // namespace

// --- TFrame_FontFallbackItem ---------------------------------------------------------------

TFrame_FontFallbackItem::TFrame_FontFallbackItem(TComponent* AOwner) : TFrame(AOwner) {
  SetHeight(RowHeight);
  Padding()->SetTop(3);
  Padding()->SetBottom(3);

  // The row owns its controls, so the same component names can occur in each row.
  Label_Blockname = new TkvLabel(this);
  Label_Blockname->SetName(u"Label_Blockname");
  Label_Blockname->SetParent(this);
  Label_Blockname->SetAlign(TAlignLayout::Left);
  Label_Blockname->SetWidth(260);

  Button_UseDefault = new TkvButton(this);
  Button_UseDefault->SetName(u"Button_UseDefault");
  Button_UseDefault->SetParent(this);
  Button_UseDefault->SetAlign(TAlignLayout::Right);
  Button_UseDefault->SetWidth(90);
  Button_UseDefault->Margins()->SetLeft(8);
  Button_UseDefault->SetText(u"Use Default");
  Button_UseDefault->OnClick = [this](TObject* Sender) { Button_UseDefaultClick(Sender); };

  ComboBox_Font = new TkvFontCombo(this);
  ComboBox_Font->SetName(u"ComboBox_Font");
  ComboBox_Font->SetParent(this);
  ComboBox_Font->SetAlign(TAlignLayout::Client);
  ComboBox_Font->OnChange = [this](TObject* Sender) { ComboBox_FontChange(Sender); };
}

TFrame_FontFallbackItem* TFrame_FontFallbackItem::Create(TComponent* AOwner, TkvAdvFontFallback* Fallbacks,
                                                         const TkvAdvFontFallback* Defaults, int32_t UnicodeBlockIndex,
                                                         const TStringList* SortedFontList, TNotifyEvent OnChange) {
  auto* Row = new TFrame_FontFallbackItem(AOwner);
  Row->SetName(u"FontFallbackItem" + IntToStr(++ItemCounter()));
  Row->FFallbacks = Fallbacks;
  Row->FDefaultFallbacks = Defaults;
  Row->FUnicodeBlockIndex = UnicodeBlockIndex;
  Row->FSortedFontList = SortedFontList;
  Row->FOnChange = std::move(OnChange);
  // Comes after the fields are set, since it reads the tables, the block index and the font list.
  Row->UpdateRow();
  return Row;
}

String TFrame_FontFallbackItem::FallbackFont() const {
  return FFallbacks ? FFallbacks->GetFontFallbackForBlock(FUnicodeBlockIndex) : String();
}

String TFrame_FontFallbackItem::FallbackFontCaption() const {
  String Font = FallbackFont();
  int32_t Index = 0;
  // Find needs a sorted list. Its Index result is not used here; without a font list, a name that
  // is not empty gets the mark.
  if (!Font.empty() && !(FSortedFontList && FSortedFontList->Find(Font, Index))) Font += u"*";
  return Font;
}

void TFrame_FontFallbackItem::UpdateRow() {
  if (FUnicodeBlockIndex >= 0 && FUnicodeBlockIndex < UnicodeBlockCount) {
    const TaeUnicodeBlock& Block = UnicodeBlocks[size_t(FUnicodeBlockIndex)];
    Label_Blockname->SetText(String(Block.Name));
    FBlockNameHint = CodePointRangeHint(Block);
  }
  // A name that is not installed has no entry in the combo: it is shown as its fixed text.
  const String Font = FallbackFont();
  const String Caption = FallbackFontCaption();
  // The two differ just when the "*" was added, so this is the test for a missing font. Both
  // branches use the NoChange setters: showing a row must not write its font back through
  // ComboBox_FontChange.
  if (Caption != Font) {
    ComboBox_Font->SetItemIndexNoChange(-1);
    ComboBox_Font->SetFixedText(Caption);
  } else {
    ComboBox_Font->SetFixedText(String());
    ComboBox_Font->SetSelectedFontNameNoChange(Font);
  }
  const String Default = FDefaultFallbacks ? FDefaultFallbacks->GetFontFallbackForBlock(FUnicodeBlockIndex) : String();
  // Letter case is ignored here, unlike in HasNonDefaults. Without a default table the comparison
  // is with an empty name.
  const bool CanUseDefault = !AnsiSameText(Font, Default);
  Button_UseDefault->SetEnabled(CanUseDefault);
  FUseDefaultHint = CanUseDefault ? String() : String(u"This item is already set to the default.");
}

void TFrame_FontFallbackItem::Changed() {
  // The row is brought up to date first, so the listener sees the new caption and button state.
  UpdateRow();
  if (FOnChange) FOnChange(this);
}

void TFrame_FontFallbackItem::ComboBox_FontChange(TObject*) {
  if (!FFallbacks) return;
  FFallbacks->AddOrSetFallback(FUnicodeBlockIndex, ComboBox_Font->SelectedFontName());
  Changed();
}

void TFrame_FontFallbackItem::Button_UseDefaultClick(TObject*) {
  if (!FFallbacks || !FDefaultFallbacks) return;
  FFallbacks->AddOrSetFallback(FUnicodeBlockIndex, FDefaultFallbacks->GetFontFallbackForBlock(FUnicodeBlockIndex));
  Changed();
}

// --- TFrame_ScrollListFontFallback ---------------------------------------------------------

void TFrame_ScrollListFontFallback::DoAddItems() {
  // FParentList is set last in the list's constructor; a fill before that adds no rows.
  if (FParentList) FParentList->FillItems();
}

// --- TFrame_FontFallbackList ---------------------------------------------------------------

TFrame_FontFallbackList::TFrame_FontFallbackList(TComponent* AOwner)
    : TFrame(AOwner),
      FInternalFallbacks(std::make_unique<TkvAdvFontFallback>()),
      FDefaultFallbacks(std::make_unique<TkvAdvFontFallback>()),
      FSortedFontList(std::make_unique<TStringList>(dupIgnore, true, false)) {
  SetName(u"Frame_FontFallbackList");
  SetSize(600, 400);
  FDefaultFallbacks->AddOrSetDefaultFallbacks();
  TStringList Fonts;
  TaeFontEnumerator::GetValidFonts(Fonts);
  // The sorted list puts the enumerated names in order and drops repeats.
  FSortedFontList->AddStrings(Fonts);

  FFrameList = new TFrame_ScrollListFontFallback(this);
  FFrameList->SetStored(false);
  FFrameList->SetAlign(TAlignLayout::Client);
  FFrameList->SetParent(this);
  FFrameList->FParentList = this;
}

TFrame_FontFallbackList::~TFrame_FontFallbackList() {
  // The rows point into the tables: they go first.
  if (FFrameList) FFrameList->ClearItems();
}

void TFrame_FontFallbackList::Init(const TkvAdvFontFallback& Fallbacks) {
  // Assign changes the existing table object instead of replacing it, so pointers held by rows
  // stay valid. FInited must be set before AddItems, or FillItems returns at once.
  FInternalFallbacks->Assign(Fallbacks);
  FInited = true;
  FFrameList->AddItems();
}

void TFrame_FontFallbackList::AssignChoicesTo(TkvAdvFontFallback& Dest) const { Dest.Assign(*FInternalFallbacks); }

bool TFrame_FontFallbackList::HasNonDefaults() const {
  // Looks at each block in the table, including the surrogate blocks that have no row.
  for (int32_t I = 0; I < UnicodeBlockCount; ++I)
    if (FInternalFallbacks->GetFontFallbackForBlock(I) != FDefaultFallbacks->GetFontFallbackForBlock(I)) return true;
  return false;
}

void TFrame_FontFallbackList::FillItems() {
  if (!FInited) return;
  std::vector<std::pair<String, int32_t>> Blocks;
  // Each name keeps its table index, because sorting breaks the link between position and block
  // and the row needs the index to read and write its font.
  for (int32_t I = 0; I < UnicodeBlockCount; ++I)
    if (IsNonSurrogateUnicodeBlock(I)) Blocks.emplace_back(String(UnicodeBlocks[size_t(I)].Name), I);
  if (FSortByBlockName)
    std::stable_sort(Blocks.begin(), Blocks.end(),
                     [](const auto& A, const auto& B) { return AnsiCompareText(A.first, B.first) < 0; });
  for (const auto& [Name, Index] : Blocks)
    FFrameList->AddItem(TFrame_FontFallbackItem::Create(FFrameList->Owner(), FInternalFallbacks.get(),
                                                        FDefaultFallbacks.get(), Index, FSortedFontList.get(),
                                                        [this](TObject* Sender) { ItemChange(Sender); }));
  // Fired once after the last row is added, not for each row.
  if (FOnChange) FOnChange(this);
}

void TFrame_FontFallbackList::ItemChange(TObject*) {
  if (FOnChange) FOnChange(this);
}
