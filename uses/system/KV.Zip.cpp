#include "KV.Zip.h"

#include "KV.Zip2.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

char16_t UpAscii(char16_t C) { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }

// "/" as "\" and ASCII letters upper-cased.
String Normalised(const String& S) {
  String R(S);
  for (auto& C : R) C = C == u'/' ? u'\\' : UpAscii(C);
  return R;
}

// "?" one character, "*" any run (a final "*" the rest at once, otherwise every length,
// shortest first).
bool WildFrom(const String& Name, size_t N, const String& Mask, size_t M) {
  while (M < Mask.size()) {
    const char16_t C = Mask[M];
    if (C == u'*') {
      if (M + 1 == Mask.size()) return true;
      for (size_t K = N; K <= Name.size(); ++K)
        if (WildFrom(Name, K, Mask, M + 1)) return true;
      return false;
    }
    if (N >= Name.size()) return false;
    if (C != u'?' && C != Name[N]) return false;
    ++N;
    ++M;
  }
  return N == Name.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvFileMaskList
// ---------------------------------------------------------------------------

TkvFileMaskList::TkvFileMaskList(const String& FileMask) {
  if (FileMask.empty()) return;
  size_t Start = 0;
  while (true) {
    const size_t P = FileMask.find(u';', Start);
    const String Piece = FileMask.substr(Start, P == String::npos ? String::npos : P - Start);
    Add(AnsiLowerCase(Trim(Piece)));
    if (P == String::npos) break;
    Start = P + 1;
  }
}

bool TkvFileMaskList::Matches(const String& Name) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (MatchesMask(Get(I), Name)) return true;
  return false;
}

bool TkvFileMaskList::MatchesMask(const String& Mask, const String& Name) {
  String N = Normalised(Name);
  const String Ms = Normalised(Mask);
  if (!N.empty() && N.back() == u'\\') N.pop_back();
  const size_t MaskSlash = Ms.rfind(u'\\');
  const size_t NameSlash = N.rfind(u'\\');
  const String NameFile = NameSlash == String::npos ? N : N.substr(NameSlash + 1);
  if (MaskSlash != String::npos) {
    const String MaskDir = Ms.substr(0, MaskSlash + 1);
    const String NameDir = NameSlash == String::npos ? String() : N.substr(0, NameSlash + 1);
    if (!MatchesWild(NameDir, MaskDir)) return false;
    return MatchesWild(NameFile, Ms.substr(MaskSlash + 1));
  }
  return MatchesWild(NameFile, Ms);
}

bool TkvFileMaskList::MatchesWild(const String& NamePart, const String& MaskPart) {
  if (NamePart.empty()) return MaskPart.empty();
  if (MaskPart == u"*" || MaskPart == u"*.*") return true;
  return WildFrom(NamePart, 0, MaskPart, 0);
}

// ---------------------------------------------------------------------------
// TkvZip
// ---------------------------------------------------------------------------

TkvZip::~TkvZip() {
  // The implementation's destructor has closed the engine; only our own stream is left.
  if (FOwnsStream) delete FStream;
  FStream = nullptr;
}

Ref<TkvZip> TkvZip::Create() { return Ref<TkvZip>(TkvZip2::CreateLow().release()); }

bool TkvZip::IsValid(const String& FileName) {
  auto Zip = TkvZip2::CreateLow();
  return Zip->DoIsValid(FileName);
}

String TkvZip::AddFileMask(const String& FileMask, const String& WildCard) {
  return FileMask.empty() ? WildCard : FileMask + u";" + WildCard;
}

void TkvZip::SetBaseDir(const String& Value) {
  FBaseDir = Value;
  DoBaseDirChanged();
}

bool TkvZip::Open(const String& AFileName, uint16_t Mode) {
  FFileName = AFileName;
  return Open(Mode);
}

bool TkvZip::Open(uint16_t Mode) {
  try {
    Close();
    FStream = new TFileStream(FFileName, Mode);
    FOwnsStream = true;
    return DoOpenStream();
  } catch (...) {
    // A file that cannot be opened or read is answered by false, as a refused archive is.
    Close();
    return false;
  }
}

bool TkvZip::Open(TStream* Stream) {
  try {
    FFileName.clear();
    Close();
    FStream = Stream;
    FOwnsStream = false;
    return DoOpenStream();
  } catch (...) {
    // A stream that raises while the archive is read is answered by false, as a refused
    // archive is.
    Close();
    return false;
  }
}

void TkvZip::Close() {
  FExtractFileMask.clear();
  DoCloseZip();
  if (FOwnsStream) {
    delete FStream;
    FStream = nullptr;
    FOwnsStream = false;
  }
}

void TkvZip::AddExtractFileMask(const String& FileMask) { FExtractFileMask = AddFileMask(FExtractFileMask, FileMask); }

void TkvZip::ExtractFiles() {
  const TkvFileMaskList Masks(FExtractFileMask);
  FExtractFileMask.clear();
  DoExtractFiles(Masks);
}

void TkvZip::ExtractFiles(const String& FileMask) {
  const TkvFileMaskList Masks(FileMask);
  DoExtractFiles(Masks);
}

void TkvZip::AddFiles(const String& FileMask, bool StoreOnly) { DoAddFiles(FileMask, false, StoreOnly); }

void TkvZip::AddFilesRecursive(const String& FileMask, bool StoreOnly) { DoAddFiles(FileMask, true, StoreOnly); }

void TkvZip::CompressFiles() { DoCompressFiles(); }
