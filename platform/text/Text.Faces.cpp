#include "Text.Faces.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

const char* const kDefaultFamily = "DejaVu Sans";

// FreeType's library: creating and destroying faces is not thread-safe, so both happen
// under LibraryLock.
std::mutex& LibraryLock() {
  static std::mutex M;
  return M;
}

FT_Library Library() {  // call with LibraryLock held
  static FT_Library Lib = [] {
    FT_Library L = nullptr;
    if (FT_Init_FreeType(&L) != 0) L = nullptr;
    return L;
  }();
  return Lib;
}

// The registry lives until the process ends and is never destroyed: faces kept by other
// threads' caches (and the main thread's, destroyed at exit) still use its files.

// Files opened so far, and the ones FreeType refused (not retried). FilesLock guards both.
std::mutex& FilesLock() {
  static std::mutex M;
  return M;
}
std::map<std::pair<std::string, int32_t>, std::shared_ptr<TTextFontFile>>& Files() {
  static auto* M = new std::map<std::pair<std::string, int32_t>, std::shared_ptr<TTextFontFile>>;
  return *M;
}
std::set<std::pair<std::string, int32_t>>& RefusedFiles() {
  static auto* S = new std::set<std::pair<std::string, int32_t>>;
  return *S;
}

// ---------------------------------------------------------------------------
// Fontconfig
// ---------------------------------------------------------------------------

// FcLock guards every fontconfig call and the match lists.
std::mutex& FcLock() {
  static std::mutex M;
  return M;
}

void EnsureFcInit() {  // call with FcLock held
  static bool Done = [] { return FcInit() == FcTrue; }();
  (void)Done;
}

// The families fontconfig substitutes for a family that is not installed; a match found
// only through them is not the family asked for.
bool IsGenericFamily(const FcChar8* F) {
  static const char* const Generic[] = {"sans-serif", "serif",   "monospace", "sans", "mono",    "system-ui",
                                        "cursive",    "fantasy", "emoji",     "math", "fangsong"};
  for (const char* G : Generic)
    if (FcStrCmpIgnoreCase(F, reinterpret_cast<const FcChar8*>(G)) == 0) return true;
  return false;
}

FcPattern* NewPattern(const std::string& Family, bool Bold, bool Italic) {
  FcPattern* P = FcPatternCreate();
  if (!Family.empty()) FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(P, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(P, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(P, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, P, FcMatchPattern);
  FcDefaultSubstitute(P);
  return P;
}

// The families the substituted pattern names for the family asked for (the family and its
// aliases), up to the first generic one.
std::vector<const FcChar8*> RequestedFamilies(FcPattern* Pattern) {
  std::vector<const FcChar8*> Out;
  FcChar8* Asked = nullptr;
  if (FcPatternGetString(Pattern, FC_FAMILY, 0, &Asked) != FcResultMatch) return Out;
  bool AskedGeneric = IsGenericFamily(Asked);
  for (int I = 0;; ++I) {
    FcChar8* Sub = nullptr;
    if (FcPatternGetString(Pattern, FC_FAMILY, I, &Sub) != FcResultMatch) break;
    if (!AskedGeneric && I > 0 && IsGenericFamily(Sub)) break;
    Out.push_back(Sub);
  }
  return Out;
}

bool FontHasFamily(FcPattern* Font, const std::vector<const FcChar8*>& Families) {
  for (int J = 0;; ++J) {
    FcChar8* Has = nullptr;
    if (FcPatternGetString(Font, FC_FAMILY, J, &Has) != FcResultMatch) return false;
    for (const FcChar8* F : Families)
      if (FcStrCmpIgnoreCase(F, Has) == 0) return true;
  }
}

FcFontSet* SortFor(const std::string& Family, bool Bold, bool Italic, bool& Matched) {
  FcPattern* P = NewPattern(Family, Bold, Italic);
  FcResult R;
  FcFontSet* Set = FcFontSort(nullptr, P, FcFalse, nullptr, &R);
  auto Families = RequestedFamilies(P);
  Matched = Set && Set->nfont > 0 && FontHasFamily(Set->fonts[0], Families);
  FcPatternDestroy(P);
  return Set;
}

struct TCandidate {
  std::string Path;
  int32_t Index = 0;
  FcCharSet* Chars = nullptr;  // owned
  String Family;               // the first family name the font gives
  bool Monospace = false;      // fontconfig's spacing is mono, dual or character cell
};

// Fontconfig's order of the installed faces for one family and style.
struct TMatchList {
  std::vector<TCandidate> Candidates;
  bool Matched = false;  // the first candidate is the family asked for
  bool Bold = false, Italic = false;
  std::unordered_map<char32_t, int32_t> CharFace;  // Ch -> index in Candidates, -1: none
  ~TMatchList() {
    for (auto& C : Candidates)
      if (C.Chars) FcCharSetDestroy(C.Chars);
  }
};

// Match lists by family (lower case) and style; guarded by FcLock.
std::map<std::pair<String, uint8_t>, std::unique_ptr<TMatchList>>& MatchLists() {
  static auto* M = new std::map<std::pair<String, uint8_t>, std::unique_ptr<TMatchList>>;
  return *M;
}

TMatchList& MatchListFor(const String& Family, bool Bold, bool Italic) {  // call with FcLock held
  EnsureFcInit();
  auto& Slot = MatchLists()[{LowerCase(Family), uint8_t((Bold ? 1 : 0) | (Italic ? 2 : 0))}];
  if (Slot) return *Slot;
  Slot = std::make_unique<TMatchList>();
  Slot->Bold = Bold;
  Slot->Italic = Italic;
  bool Matched = false;
  FcFontSet* Set = Family.empty() ? nullptr : SortFor(UTF16ToUTF8(Family), Bold, Italic, Matched);
  Slot->Matched = Matched;
  if (!Matched) {
    if (Set) FcFontSetDestroy(Set);
    Set = SortFor(kDefaultFamily, Bold, Italic, Matched);
  }
  for (int I = 0; Set && I < Set->nfont; ++I) {
    FcPattern* F = Set->fonts[I];
    FcChar8* File = nullptr;
    if (FcPatternGetString(F, FC_FILE, 0, &File) != FcResultMatch) continue;
    TCandidate C;
    C.Path = reinterpret_cast<const char*>(File);
    int Index = 0;
    FcPatternGetInteger(F, FC_INDEX, 0, &Index);
    C.Index = Index;
    FcCharSet* Chars = nullptr;
    if (FcPatternGetCharSet(F, FC_CHARSET, 0, &Chars) == FcResultMatch) C.Chars = FcCharSetCopy(Chars);
    FcChar8* Name = nullptr;
    if (FcPatternGetString(F, FC_FAMILY, 0, &Name) == FcResultMatch)
      C.Family = UTF8ToUTF16(reinterpret_cast<const char*>(Name));
    int Spacing = FC_PROPORTIONAL;
    C.Monospace = FcPatternGetInteger(F, FC_SPACING, 0, &Spacing) == FcResultMatch && Spacing >= FC_DUAL;
    Slot->Candidates.push_back(std::move(C));
  }
  if (Set) FcFontSetDestroy(Set);
  return *Slot;
}

TTextMatch MatchOf(const TMatchList& L, TTextFontFileRef File) {
  TTextMatch M;
  M.SyntheticBold = L.Bold && !File->IsBold();
  M.SyntheticOblique = L.Italic && !File->IsItalic();
  M.File = std::move(File);
  return M;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextFontFile
// ---------------------------------------------------------------------------

TTextFontFile::~TTextFontFile() {
  if (FHbFace) hb_face_destroy(FHbFace);
  std::lock_guard<std::mutex> G(LibraryLock());
  if (FFace) FT_Done_Face(FFace);  // frees its sizes as well
}

FT_Size TTextFontFile::ActivatePixelSize(int32_t PixelSize) const {
  auto It = FSizes.find(PixelSize);
  if (It == FSizes.end()) {
    FT_Size S = nullptr;
    if (FT_New_Size(FFace, &S) != 0) return nullptr;
    FT_Activate_Size(S);
    if (FT_Set_Pixel_Sizes(FFace, 0, FT_UInt(std::max(PixelSize, 1))) != 0) {
      FT_Done_Size(S);
      return nullptr;
    }
    It = FSizes.emplace(PixelSize, S).first;
    return S;
  }
  if (FFace->size != It->second) FT_Activate_Size(It->second);
  return It->second;
}

// ---------------------------------------------------------------------------
// TTextFaces
// ---------------------------------------------------------------------------

TTextFontFileRef TTextFaces::OpenFile(const std::string& Path, int32_t Index) {
  std::lock_guard<std::mutex> G(FilesLock());
  auto Key = std::make_pair(Path, Index);
  if (auto It = Files().find(Key); It != Files().end()) return It->second;
  if (RefusedFiles().count(Key)) return nullptr;
  auto F = std::make_shared<TTextFontFile>();
  F->FPath = Path;
  F->FIndex = Index;
  FT_Error Error = 0;
  {
    std::lock_guard<std::mutex> L(LibraryLock());
    FT_Library Lib = Library();
    Error = Lib ? FT_New_Face(Lib, Path.c_str(), Index, &F->FFace) : FT_Err_Cannot_Open_Resource;
    if (Error != 0) F->FFace = nullptr;
  }
  // Only scalable faces give outlines; bitmap-only files are refused like broken ones.
  if (Error == 0 && !FT_IS_SCALABLE(F->FFace)) Error = FT_Err_Invalid_File_Format;
  hb_blob_t* Blob = Error == 0 ? hb_blob_create_from_file_or_fail(Path.c_str()) : nullptr;
  if (Error == 0 && !Blob) Error = FT_Err_Cannot_Open_Stream;
  if (Error != 0) {
    std::fprintf(stderr, "Font file refused: %s (FreeType error %d)\n", Path.c_str(), int(Error));
    RefusedFiles().insert(Key);
    return nullptr;
  }
  F->FHbFace = hb_face_create(Blob, static_cast<unsigned>(Index));
  hb_blob_destroy(Blob);
  F->FFamily = F->FFace->family_name ? UTF8ToUTF16(F->FFace->family_name) : String();
  F->FBold = (F->FFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  F->FItalic = (F->FFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  Files()[Key] = F;
  return F;
}

TTextMatch TTextFaces::Match(const String& Family, bool Bold, bool Italic) {
  std::lock_guard<std::mutex> G(FcLock());
  const TMatchList& L = MatchListFor(Family, Bold, Italic);
  for (const TCandidate& C : L.Candidates)
    if (auto File = OpenFile(C.Path, C.Index)) return MatchOf(L, std::move(File));
  return {};
}

TTextMatch TTextFaces::MatchForChar(const String& Family, bool Bold, bool Italic, char32_t Ch) {
  std::lock_guard<std::mutex> G(FcLock());
  TMatchList& L = MatchListFor(Family, Bold, Italic);
  size_t From = 0;
  if (auto It = L.CharFace.find(Ch); It != L.CharFace.end()) {
    if (It->second < 0) return {};
    From = size_t(It->second);
  }
  for (size_t I = From; I < L.Candidates.size(); ++I) {
    const TCandidate& C = L.Candidates[I];
    if (!C.Chars || !FcCharSetHasChar(C.Chars, Ch)) continue;
    auto File = OpenFile(C.Path, C.Index);
    if (!File) continue;
    L.CharFace[Ch] = int32_t(I);
    return MatchOf(L, std::move(File));
  }
  L.CharFace[Ch] = -1;
  return {};
}

bool TTextFaces::HasFamily(const String& Family) {
  if (Family.empty()) return false;
  std::lock_guard<std::mutex> G(FcLock());
  return MatchListFor(Family, false, false).Matched;
}

std::vector<String> TTextFaces::ValidFamilies() {
  std::vector<String> Out;
  {
    std::lock_guard<std::mutex> G(FcLock());
    EnsureFcInit();
    FcPattern* P = FcPatternCreate();
    FcPatternAddBool(P, FC_SCALABLE, FcTrue);
    FcPatternAddBool(P, FC_OUTLINE, FcTrue);
    FcObjectSet* Os = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet* Set = FcFontList(nullptr, P, Os);
    static const char* const Formats[] = {"TrueType", "CFF", "Type 1"};
    for (int I = 0; Set && I < Set->nfont; ++I) {
      FcChar8* Format = nullptr;
      if (FcPatternGetString(Set->fonts[I], FC_FONTFORMAT, 0, &Format) != FcResultMatch) continue;
      if (std::none_of(std::begin(Formats), std::end(Formats),
                       [&](const char* F) { return std::strcmp(F, reinterpret_cast<const char*>(Format)) == 0; }))
        continue;
      // The first family name is the font's own; later ones are other languages' names.
      FcChar8* Family = nullptr;
      if (FcPatternGetString(Set->fonts[I], FC_FAMILY, 0, &Family) != FcResultMatch) continue;
      String Name = UTF8ToUTF16(reinterpret_cast<const char*>(Family));
      if (Name.empty() || Name[0] == u'@') continue;
      Out.push_back(std::move(Name));
    }
    if (Set) FcFontSetDestroy(Set);
    FcObjectSetDestroy(Os);
    FcPatternDestroy(P);
  }
  std::stable_sort(Out.begin(), Out.end(), [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
  Out.erase(std::unique(Out.begin(), Out.end(), [](const String& A, const String& B) { return AnsiSameText(A, B); }),
            Out.end());
  return Out;
}

std::vector<String> TTextFaces::FallbackFamilies(const String& Family, const String& Text) {
  std::vector<String> Out;
  if (Family.empty()) return Out;
  // What a font must have: the text's code points, but those shaping hides (such as
  // joiners and variation selectors) and unpaired surrogates.
  std::vector<char32_t> Chars;
  const int32_t Length = int32_t(Text.size());
  for (int32_t I = 0; I < Length;) {
    UChar32 C;
    U16_NEXT(Text.data(), I, Length, C);
    if (U_IS_SURROGATE(C) || u_hasBinaryProperty(C, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    if (std::find(Chars.begin(), Chars.end(), char32_t(C)) == Chars.end()) Chars.push_back(char32_t(C));
  }
  if (Chars.empty()) return Out;
  std::lock_guard<std::mutex> G(FcLock());
  const TMatchList& L = MatchListFor(Family, false, false);
  if (!L.Matched || L.Candidates.empty()) return Out;
  // The fonts that have the characters rank first in fontconfig's sort of a pattern that
  // asks for them, and among themselves as in the family's own sort (the characters are
  // the only part of the pattern that differs): so the family's sort, kept, serves every
  // text. Its first font is the family's own (or the one the configuration puts in its
  // place) and gives the spacing that comes first. The other families the configuration
  // names for it are fallbacks like any.
  const TCandidate& Own = L.Candidates.front();
  const bool BaseMonospace = Own.Monospace;
  std::vector<String> Other;
  std::set<String> Listed{LowerCase(Family), LowerCase(Own.Family)};  // lower case
  for (const TCandidate& C : L.Candidates) {
    if (C.Family.empty() || C.Family[0] == u'@' || !C.Chars) continue;
    if (!std::all_of(Chars.begin(), Chars.end(), [&](char32_t Ch) { return FcCharSetHasChar(C.Chars, Ch); })) continue;
    String Key = LowerCase(C.Family);
    if (Listed.count(Key) || !OpenFile(C.Path, C.Index)) continue;
    Listed.insert(std::move(Key));
    (C.Monospace == BaseMonospace ? Out : Other).push_back(C.Family);
  }
  Out.insert(Out.end(), std::make_move_iterator(Other.begin()), std::make_move_iterator(Other.end()));
  return Out;
}

int32_t TextPixelSize(int32_t Points, int32_t Dpi) noexcept { return MulDiv(Points, Dpi, 72); }
