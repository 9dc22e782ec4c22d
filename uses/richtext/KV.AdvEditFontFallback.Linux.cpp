/*
 * Proposes substitute fonts for a piece of text from two sources: a table with one font name per
 * Unicode block, and the fonts the face registry finds for a base family and that text. The table
 * starts from built-in defaults, can be overlaid by template lines of the form Block:Font and can
 * be written back as such lines. A search asks the process-wide table first, then walks the linked
 * fonts, keeping its position in the caller's search record between calls. The table and the
 * installed-family answers have a lock each; a search record has none.
 */
#include "KV.AdvEditFontFallback.Linux.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "OS.AtomicFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "Text.Faces.h"

// Entries are matched to blocks by name, not by position, so a name must be spelled as in
// UnicodeBlocks; one that is not found there is skipped without notice.
const std::array<TaeFontFallbackDefault, UnicodeBlockCount> DefaultFontFallbacks{{
    {u"Basic Latin", u""},
    {u"Latin-1 Supplement", u""},
    {u"Latin Extended-A", u""},
    {u"Latin Extended-B", u"Arial"},
    {u"IPA Extensions", u"Arial"},
    {u"Spacing Modifier Letters", u"Arial"},
    {u"Combining Diacritical Marks", u"Arial Unicode MS"},
    {u"Greek and Coptic", u"Arial"},
    {u"Cyrillic", u"Arial"},
    {u"Cyrillic Supplement", u"Arial"},
    {u"Armenian", u"Arial"},
    {u"Hebrew", u"Times New Roman"},
    {u"Arabic", u"Arial"},
    {u"Syriac", u"Estrangelo Edessa"},
    {u"Arabic Supplement", u"Arial"},
    {u"Thaana", u"MV Boli"},
    {u"NKo", u"Ebrima"},
    {u"Samaritan", u""},
    {u"Mandaic", u""},
    {u"Arabic Extended-A", u""},
    {u"Devanagari", u"Nirmala UI"},
    {u"Bengali", u"Nirmala UI"},
    {u"Gurmukhi", u"Nirmala UI"},
    {u"Gujarati", u"Nirmala UI"},
    {u"Oriya", u"Nirmala UI"},
    {u"Tamil", u"Nirmala UI"},
    {u"Telugu", u"Nirmala UI"},
    {u"Kannada", u"Nirmala UI"},
    {u"Malayalam", u"Nirmala UI"},
    {u"Sinhala", u"Nirmala UI"},
    {u"Thai", u"Tahoma"},
    {u"Lao", u"Leelawadee UI"},
    {u"Tibetan", u"Microsoft Himalaya"},
    {u"Myanmar", u"Myanmar Text"},
    {u"Georgian", u"Sylfaen"},
    {u"Hangul Jamo", u"Malgun Gothic"},
    {u"Ethiopic", u"Ebrima"},
    {u"Ethiopic Supplement", u"Ebrima"},
    {u"Cherokee", u"Gadugi"},
    {u"Unified Canadian Aboriginal Syllabics", u"Gadugi"},
    {u"Ogham", u"Segoe UI Historic"},
    {u"Runic", u"Segoe UI Historic"},
    {u"Tagalog", u""},
    {u"Hanunoo", u""},
    {u"Buhid", u""},
    {u"Tagbanwa", u""},
    {u"Khmer", u"Leelawadee UI"},
    {u"Mongolian", u"Mongolian Baiti"},
    {u"Unified Canadian Aboriginal Syllabics Extended", u"Gadugi"},
    {u"Limbu", u""},
    {u"Tai Le", u"Microsoft Tai Le"},
    {u"New Tai Lue", u"Microsoft New Tai Lue"},
    {u"Khmer Symbols", u"Leelawadee UI"},
    {u"Buginese", u"Leelawadee UI"},
    {u"Tai Tham", u""},
    {u"Combining Diacritical Marks Extended", u"Arial"},
    {u"Balinese", u""},
    {u"Sundanese", u""},
    {u"Batak", u""},
    {u"Lepcha", u""},
    {u"Ol Chiki", u""},
    {u"Sundanese Supplement", u""},
    {u"Vedic Extensions", u""},
    {u"Phonetic Extensions", u"Tahoma"},
    {u"Phonetic Extensions Supplement", u"Tahoma"},
    {u"Combining Diacritical Marks Supplement", u"Arial"},
    {u"Latin Extended Additional", u"Arial"},
    {u"Greek Extended", u"Arial"},
    {u"General Punctuation", u"Arial"},
    {u"Superscripts and Subscripts", u"Arial"},
    {u"Currency Symbols", u"Arial"},
    {u"Combining Diacritical Marks for Symbols", u""},
    {u"Letterlike Symbols", u"Cambria Math"},
    {u"Number Forms", u"Cambria Math"},
    {u"Arrows", u"Cambria Math"},
    {u"Mathematical Operators", u"Cambria Math"},
    {u"Miscellaneous Technical", u"Cambria Math"},
    {u"Control Pictures", u"Arial"},
    {u"Optical Character Recognition", u"Arial"},
    {u"Enclosed Alphanumerics", u"Arial"},
    {u"Box Drawing", u"Arial"},
    {u"Block Elements", u"Arial"},
    {u"Geometric Shapes", u"Arial"},
    {u"Miscellaneous Symbols", u"Arial"},
    {u"Dingbats", u"Arial"},
    {u"Miscellaneous Mathematical Symbols-A", u"Cambria Math"},
    {u"Supplemental Arrows-A", u"Cambria Math"},
    {u"Braille Patterns", u"Segoe UI Symbol"},
    {u"Supplemental Arrows-B", u"Cambria Math"},
    {u"Miscellaneous Mathematical Symbols-B", u"Cambria Math"},
    {u"Supplemental Mathematical Operators", u"Cambria Math"},
    {u"Miscellaneous Symbols and Arrows", u"Cambria Math"},
    {u"Glagolitic", u"Segoe UI Historic"},
    {u"Latin Extended-C", u"Arial"},
    {u"Coptic", u""},
    {u"Georgian Supplement", u"Sylfaen"},
    {u"Tifinagh", u"Ebrima"},
    {u"Ethiopic Extended", u"Ebrima"},
    {u"Cyrillic Extended-A", u""},
    {u"Supplemental Punctuation", u""},
    {u"CJK Radicals Supplement", u"Microsoft JhengHei"},
    {u"Kangxi Radicals", u"Microsoft JhengHei"},
    {u"Ideographic Description Characters", u"Microsoft YaHei"},
    {u"CJK Symbols and Punctuation", u"Microsoft JhengHei"},
    {u"Hiragana", u"Arial Unicode MS"},
    {u"Katakana", u"Arial Unicode MS"},
    {u"Bopomofo", u"Arial Unicode MS"},
    {u"Hangul Compatibility Jamo", u"Arial Unicode MS"},
    {u"Kanbun", u"Arial Unicode MS"},
    {u"Bopomofo Extended", u"Microsoft JhengHei"},
    {u"CJK Strokes", u"Microsoft JhengHei"},
    {u"Katakana Phonetic Extensions", u"Microsoft YaHei"},
    {u"Enclosed CJK Letters and Months", u"Microsoft JhengHei"},
    {u"CJK Compatibility", u"Microsoft JhengHei"},
    {u"CJK Unified Ideographs Extension A", u"Microsoft JhengHei"},
    {u"Yijing Hexagram Symbols", u"Microsoft JhengHei"},
    {u"CJK Unified Ideographs", u"Microsoft JhengHei"},
    {u"Yi Syllables", u"Microsoft Yi Baiti"},
    {u"Yi Radicals", u"Microsoft Yi Baiti"},
    {u"Lisu", u"Arial"},
    {u"Vai", u"Ebrima"},
    {u"Cyrillic Extended-B", u"Arial"},
    {u"Bamum", u""},
    {u"Modifier Tone Letters", u""},
    {u"Latin Extended-D", u"Arial"},
    {u"Syloti Nagri", u""},
    {u"Common Indic Number Forms", u""},
    {u"Phags-pa", u"Microsoft PhagsPa"},
    {u"Saurashtra", u""},
    {u"Devanagari Extended", u""},
    {u"Kayah Li", u""},
    {u"Rejang", u""},
    {u"Hangul Jamo Extended-A", u"Malgun Gothic"},
    {u"Javanese", u""},
    {u"Myanmar Extended-B", u""},
    {u"Cham", u""},
    {u"Myanmar Extended-A", u"Myanmar Text"},
    {u"Tai Viet", u"Tai Heritage Pro"},
    {u"Meetei Mayek Extensions", u""},
    {u"Ethiopic Extended-A", u"Ebrima"},
    {u"Latin Extended-E", u""},
    {u"Cherokee Supplement", u""},
    {u"Meetei Mayek", u""},
    {u"Hangul Syllables", u"Arial Unicode MS"},
    {u"Hangul Jamo Extended-B", u"Malgun Gothic"},
    {u"High Surrogates", u""},
    {u"High Private Use Surrogates", u""},
    {u"Low Surrogates", u""},
    {u"Private Use Area", u""},
    {u"CJK Compatibility Ideographs", u"Arial Unicode MS"},
    {u"Alphabetic Presentation Forms", u"Arial"},
    {u"Arabic Presentation Forms-A", u"Arial"},
    {u"Variation Selectors", u""},
    {u"Vertical Forms", u"Arial"},
    {u"Combining Half Marks", u""},
    {u"CJK Compatibility Forms", u"Arial Unicode MS"},
    {u"Small Form Variants", u"Arial"},
    {u"Arabic Presentation Forms-B", u"Arial"},
    {u"Halfwidth and Fullwidth Forms", u"Arial"},
    {u"Specials", u""},
    {u"Linear B Syllabary", u""},
    {u"Linear B Ideograms", u""},
    {u"Aegean Numbers", u""},
    {u"Ancient Greek Numbers", u""},
    {u"Ancient Symbols", u""},
    {u"Phaistos Disc", u""},
    {u"Lycian", u"Segoe UI Historic"},
    {u"Carian", u"Segoe UI Historic"},
    {u"Coptic Epact Numbers", u""},
    {u"Old Italic", u"Segoe UI Historic"},
    {u"Gothic", u"Segoe UI Historic"},
    {u"Old Permic", u""},
    {u"Ugaritic", u"Segoe UI Historic"},
    {u"Old Persian", u"Segoe UI Historic"},
    {u"Deseret", u"Segoe UI Symbol"},
    {u"Shavian", u"Segoe UI Historic"},
    {u"Osmanya", u"Ebrima"},
    {u"Elbasan", u""},
    {u"Caucasian Albanian", u""},
    {u"Linear A", u""},
    {u"Cypriot Syllabary", u"Segoe UI Historic"},
    {u"Imperial Aramaic", u"Segoe UI Historic"},
    {u"Palmyrene", u""},
    {u"Nabataean", u""},
    {u"Hatran", u""},
    {u"Phoenician", u"Segoe UI Historic"},
    {u"Lydian", u"Segoe UI Historic"},
    {u"Meroitic Hieroglyphs", u""},
    {u"Meroitic Cursive", u""},
    {u"Kharoshthi", u""},
    {u"Old South Arabian", u"Segoe UI Historic"},
    {u"Old North Arabian", u""},
    {u"Manichaean", u""},
    {u"Avestan", u""},
    {u"Inscriptional Parthian", u"Segoe UI Historic"},
    {u"Inscriptional Pahlavi", u"Segoe UI Historic"},
    {u"Psalter Pahlavi", u"Segoe UI Historic"},
    {u"Old Turkic", u"Segoe UI Historic"},
    {u"Old Hungarian", u"Segoe UI Historic"},
    {u"Rumi Numeral Symbols", u""},
    {u"Brahmi", u""},
    {u"Kaithi", u""},
    {u"Sora Sompeng", u""},
    {u"Chakma", u""},
    {u"Mahajani", u""},
    {u"Sharada", u""},
    {u"Sinhala Archaic Numbers", u""},
    {u"Khojki", u""},
    {u"Multani", u""},
    {u"Khudawadi", u""},
    {u"Grantha", u""},
    {u"Tirhuta", u""},
    {u"Siddham", u""},
    {u"Modi", u""},
    {u"Takri", u""},
    {u"Ahom", u""},
    {u"Warang Citi", u""},
    {u"Pau Cin Hau", u""},
    {u"Cuneiform", u"Segoe UI Historic"},
    {u"Cuneiform Numbers and Punctuation", u"Segoe UI Historic"},
    {u"Early Dynastic Cuneiform", u""},
    {u"Egyptian Hieroglyphs", u"Segoe UI Historic"},
    {u"Anatolian Hieroglyphs", u""},
    {u"Bamum Supplement", u""},
    {u"Mro", u""},
    {u"Bassa Vah", u""},
    {u"Pahawh Hmong", u""},
    {u"Miao", u""},
    {u"Kana Supplement", u""},
    {u"Duployan", u""},
    {u"Shorthand Format Controls", u""},
    {u"Byzantine Musical Symbols", u""},
    {u"Musical Symbols", u""},
    {u"Ancient Greek Musical Notation", u""},
    {u"Tai Xuan Jing Symbols", u"Segoe UI Symbol"},
    {u"Counting Rod Numerals", u""},
    {u"Mathematical Alphanumeric Symbols", u"Cambria Math"},
    {u"Sutton SignWriting", u""},
    {u"Mende Kikakui", u""},
    {u"Arabic Mathematical Alphabetic Symbols", u""},
    {u"Mahjong Tiles", u"Segoe UI Symbol"},
    {u"Domino Tiles", u"Segoe UI Symbol"},
    {u"Playing Cards", u""},
    {u"Enclosed Alphanumeric Supplement", u"Segoe UI Symbol"},
    {u"Enclosed Ideographic Supplement", u"Segoe UI Symbol"},
    {u"Miscellaneous Symbols and Pictographs", u""},
    {u"Emoticons", u""},
    {u"Ornamental Dingbats", u""},
    {u"Transport and Map Symbols", u""},
    {u"Alchemical Symbols", u""},
    {u"Geometric Shapes Extended", u""},
    {u"Supplemental Arrows-C", u""},
    {u"Supplemental Symbols and Pictographs", u""},
    {u"CJK Unified Ideographs Extension B", u"MingLiU-ExtB"},
    {u"CJK Unified Ideographs Extension C", u"MingLiU-ExtB"},
    {u"CJK Unified Ideographs Extension D", u""},
    {u"CJK Unified Ideographs Extension E", u""},
    {u"CJK Compatibility Ideographs Supplement", u""},
    {u"Tags", u""},
    {u"Variation Selectors Supplement", u""},
    {u"Supplementary Private Use Area-A", u""},
    {u"Supplementary Private Use Area-B", u""},
}};

namespace {

// A matching template line: at least one character before its first colon and one after.
bool ParseTemplateLine(const String& Line, String& Block, String& Font) {
  size_t Colon = Line.find(u':');
  // Only the first colon splits: "A:B:C" gives block A and font B:C. "Thai:" is refused, as
  // nothing follows the colon, while "Thai: " passes and trims to an empty font, which empties
  // that block's entry.
  if (Colon == String::npos || Colon == 0 || Colon + 1 >= Line.size()) return false;
  Block = Trim(Line.substr(0, Colon));
  Font = Trim(Line.substr(Colon + 1));
  return true;
}

// Whether a base family has linked fonts (fontconfig has it), by lower-cased name; the
// lists themselves depend on the text and come from the face registry's kept sort.
struct TFontLinkTable {
  std::mutex Lock;  // guards Installed
  std::map<String, bool> Installed;

  // The key is lower-cased, so Arial and ARIAL share one entry. A missing family is kept as false
  // and is not asked for again either. The lock stays held during the query, so two threads cannot
  // both ask for the same new name.
  bool HasLinkedFonts(const String& Base) {
    String Key = AnsiLowerCase(Base);
    std::lock_guard<std::mutex> G(Lock);
    if (auto It = Installed.find(Key); It != Installed.end()) return It->second;
    const bool Has = TTextFaces::HasFamily(Base);
    Installed.emplace(std::move(Key), Has);
    return Has;
  }
  std::vector<String> Linked(const String& Base, const String& Text) {
    // The font search runs after HasLinkedFonts has released Lock, so a slow one does not hold up
    // other threads' lookups.
    return HasLinkedFonts(Base) ? TTextFaces::FallbackFamilies(Base, Text) : std::vector<String>();
  }
};

TFontLinkTable& FontLinkTable() {
  static auto* T = new TFontLinkTable;  // read by formatters on any thread until the end
  return *T;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvAdvFontFallback
// ---------------------------------------------------------------------------

TkvAdvFontFallback::TkvAdvFontFallback() : FCriticalSection(MakeRef<TkvCriticalSection>()) {}

void TkvAdvFontFallback::Clear() {
  std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
  // Slots are emptied, not removed, because each is addressed by its block index.
  for (String& S : FFallbacks) S.clear();
}

void TkvAdvFontFallback::Assign(const TkvAdvFontFallback& Source) {
  // Copying a table onto itself would hand scoped_lock the same lock twice.
  if (&Source == this) return;
  // Both locks at once: two tables assigned to each other on two threads cannot deadlock.
  std::scoped_lock G(*FCriticalSection, *Source.FCriticalSection);
  FFallbacks = Source.FFallbacks;
}

// An unknown Script yields a negative index, which the overload below drops, so a misspelled name
// changes nothing.
void TkvAdvFontFallback::AddOrSetFallback(const String& Script, const String& Fontname) {
  AddOrSetFallback(UnicodeBlockIndexOfName(Script), Fontname);
}

// An index outside 0 to UnicodeBlockCount - 1 is ignored. An empty Fontname is stored like any
// other and makes the lookups answer that there is no fallback.
void TkvAdvFontFallback::AddOrSetFallback(int32_t UnicodeBlock, const String& Fontname) {
  if (UnicodeBlock < 0 || UnicodeBlock >= UnicodeBlockCount) return;
  std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
  FFallbacks[size_t(UnicodeBlock)] = Fontname;
}

// Returns a copy taken under the lock, so a later change on another thread does not touch it.
// Empty means either a bad index or no font set.
String TkvAdvFontFallback::GetFontFallbackForBlock(int32_t UnicodeBlockIndex) const {
  if (UnicodeBlockIndex < 0 || UnicodeBlockIndex >= UnicodeBlockCount) return {};
  std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
  return FFallbacks[size_t(UnicodeBlockIndex)];
}

String TkvAdvFontFallback::GetFontFallbackForCodePoint(int32_t CodePoint) const {
  // Tested before the cast: -1 would turn into 4294967295 and be looked up as a huge code point.
  if (CodePoint < 0) return {};
  return GetFontFallbackForBlock(UnicodeBlockIndexOfCodePoint(uint32_t(CodePoint)));
}

String TkvAdvFontFallback::GetFontFallbackForScript(const String& Script) const {
  return GetFontFallbackForBlock(UnicodeBlockIndexOfName(Script));
}

// Overwrites the entry of each block it finds by name, so a font set earlier is lost: defaults go
// in first and custom fonts after them. The single lock over the loop keeps readers from seeing a
// half-filled table.
void TkvAdvFontFallback::AddOrSetDefaultFallbacks() {
  std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
  for (const TaeFontFallbackDefault& D : DefaultFontFallbacks) {
    int32_t I = UnicodeBlockIndexOfName(String(D.BlockName));
    if (I >= 0) FFallbacks[size_t(I)] = String(D.FontName);
  }
}

// The lock is held across the loop so that the lines take effect together, and AddOrSetFallback
// takes it again on the same thread, so it must be re-entrant. Lines that do not parse are passed
// over. When a block appears twice the later line wins: Thai:Tahoma then Thai:Arial leaves Arial.
void TkvAdvFontFallback::AddOrSetFallbacksFromTemplate(const TStrings& Source) {
  std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
  String Block, Font;
  for (int32_t I = 0; I < Source.Count(); ++I)
    if (ParseTemplateLine(Source.Get(I), Block, Font)) AddOrSetFallback(Block, Font);
}

// The lines are read in full before one is applied, so a file that fails halfway leaves the table
// as it was. A missing file is silently accepted; a read error is reported on stderr and not
// passed on, so callers cannot tell either from success.
void TkvAdvFontFallback::AddOrSetFallbacksFromTemplateFile(const String& FileName) {
  if (!FileExists(FileName)) return;
  TStringList Lines;
  try {
    Lines.LoadFromFile(FileName);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "Font fallbacks not read from %s: %s\n", UTF16ToUTF8(FileName).c_str(), E.what());
    return;
  }
  AddOrSetFallbacksFromTemplate(Lines);
}

void TkvAdvFontFallback::SaveToTemplate(TStrings& Dest) const { SaveUnicodeBlockFontFallbackTemplate(Dest, this); }

// Compares with a fresh table of defaults and writes a line for each non-surrogate block, with a
// font only where it differs, case ignored. With Thai set to Arial and Lao untouched the lines are
// "Thai:Arial" and "Lao:"; the reader refuses the latter, so loading them over the defaults keeps
// Lao's font.
void TkvAdvFontFallback::SaveNonDefaultsToTemplate(TStrings& Dest) const {
  TkvAdvFontFallback Defaults, Changed;
  Defaults.AddOrSetDefaultFallbacks();
  {
    // Guards this table only, as Defaults and Changed are local to the call.
    std::lock_guard<TkvCriticalSection> G(*FCriticalSection);
    for (int32_t I = 0; I < UnicodeBlockCount; ++I)
      if (!AnsiSameText(FFallbacks[size_t(I)], Defaults.FFallbacks[size_t(I)]))
        Changed.FFallbacks[size_t(I)] = FFallbacks[size_t(I)];
  }
  SaveUnicodeBlockFontFallbackTemplate(Dest, &Changed);
}

void TkvAdvFontFallback::SaveNonDefaultsToTemplateFile(const String& FileName) const {
  TStringList Lines;
  SaveNonDefaultsToTemplate(Lines);
  String Text;
  for (int32_t I = 0; I < Lines.Count(); ++I) Text += Lines.Get(I) + u"\r\n";
  // The text was put together in full for this one call; an exception from it goes on to the
  // caller, unlike in the loading method.
  OSWriteFileAtomic(FileName, UTF16ToUTF8(Text));
}

// With a null IncludeFallbacks the lines carry block names only, a blank template to fill in.
void TkvAdvFontFallback::SaveUnicodeBlockFontFallbackTemplate(TStrings& Dest,
                                                              const TkvAdvFontFallback* IncludeFallbacks) {
  Dest.BeginUpdate();
  try {
    Dest.Clear();
    // In a sorted list Add would place lines alphabetically; unsorted, they stay in block order.
    // Dest is left unsorted afterwards.
    if (auto* L = dynamic_cast<TStringList*>(&Dest)) L->SetSorted(false);
    // Holds nothing when IncludeFallbacks is null. Being local to the try block, it is released
    // before either EndUpdate, so change handlers that EndUpdate sets off do not run under the
    // table's lock.
    std::unique_lock<TkvCriticalSection> G;
    if (IncludeFallbacks) G = std::unique_lock<TkvCriticalSection>(*IncludeFallbacks->FCriticalSection);
    for (int32_t I = 0; I < UnicodeBlockCount; ++I) {
      // Surrogates are halves of UTF-16 pairs, not characters, so a font for them has no meaning.
      if (!IsNonSurrogateUnicodeBlock(I)) continue;
      String Line = String(UnicodeBlocks[size_t(I)].Name) + u":";
      if (IncludeFallbacks) Line += IncludeFallbacks->FFallbacks[size_t(I)];
      Dest.Add(Line);
    }
  } catch (...) {
    Dest.EndUpdate();
    throw;
  }
  Dest.EndUpdate();
}

TkvAdvFontFallback& GlobalFontFallback() {
  // The defaults go in before the static counts as initialized, and the language makes other
  // threads wait for that, so no caller sees the table without them.
  static auto* Table = [] {
    auto* T = new TkvAdvFontFallback;  // read by formatters on any thread until the end
    T->AddOrSetDefaultFallbacks();
    return T;
  }();
  return *Table;
}

// Overlays the process-wide table: blocks the file does not name keep their current font.
void ApplyCustomFontFallbacks(const String& FileName) {
  GlobalFontFallback().AddOrSetFallbacksFromTemplateFile(FileName);
}

// ---------------------------------------------------------------------------
// Fallback search
// ---------------------------------------------------------------------------

void TFindFontLinkFallback::Reset() { *this = TFindFontLinkFallback(); }

// Offers the table's font for the text's block first, without asking whether it is installed.
// FontLinkStarted then stays false, so the next FindNextFontFallback begins the linked fonts at
// their front. With empty Text or no table font the linked search starts at once. BaseFont and
// Text must not refer to Search's own fields, since Reset runs before they are copied.
bool FindFirstFontFallback(const String& BaseFont, const String& Text, TFindFontLinkFallback& Search) {
  Search.Reset();
  Search.Text = Text;
  Search.BaseFont = BaseFont;
  Search.FOpen = true;
  if (!Text.empty()) {
    String Font = GlobalFontFallback().GetFontFallbackForBlock(UnicodeBlockIndexOfText(Text));
    if (!Font.empty()) {
      Search.FontName = Font;
      return true;
    }
  }
  return FindNextFontFallback(Search);
}

// The first call fetches the linked fonts; later ones step through them with TryNext as the next
// index. Nothing filters repeats, so the table's font may come up again here. After false the
// record is blank, and a new search has to begin with FindFirstFontFallback.
bool FindNextFontFallback(TFindFontLinkFallback& Search) {
  TFontLinkTable& Table = FontLinkTable();
  if (!Search.FontLinkStarted) {
    Search.FontLinkStarted = true;
    Search.Linked = Table.Linked(Search.BaseFont, Search.Text);
    if (!Search.Linked.empty()) {
      Search.FontName = Search.Linked.front();
      // The front was just given, so the next is index 1: with {A, B, C} the answers are A, B, C,
      // then false when TryNext reaches 3.
      Search.TryNext = 1;
      return true;
    }
    // Reached only when the base font is not installed or has no linked fonts for this text.
    // Tahoma is tried only if Segoe UI gives none as well.
    for (const char16_t* Base : {u"Segoe UI", u"Tahoma"}) {
      Search.Linked = Table.Linked(Base, Search.Text);
      if (Search.Linked.empty()) continue;
      // Here the answer is Base itself, not an element of Linked, so the walk starts at 0: Segoe
      // UI with {X, Y} gives Segoe UI, X, Y.
      Search.TryNext = 0;
      Search.FontName = Base;
      return true;
    }
    Search.Reset();
    return false;
  }
  if (Search.FOpen && Search.TryNext >= 0 && size_t(Search.TryNext) < Search.Linked.size()) {
    Search.FontName = Search.Linked[size_t(Search.TryNext)];
    ++Search.TryNext;
    return true;
  }
  Search.Reset();
  return false;
}

// Gives only what the base font itself links to; neither the block table nor the Segoe UI and
// Tahoma bases take part. Empty when the base font is not installed.
std::vector<String> FontLinkedFonts(const String& BaseFont, const String& Text) {
  return FontLinkTable().Linked(BaseFont, Text);
}
