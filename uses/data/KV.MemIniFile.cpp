#include "KV.MemIniFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "KV.FileUtils.h"
#include "OS.AtomicFile.h"
#include "OS.FileLock.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr uint32_t kRetryMs = 4000;
constexpr Char kEscapeMark = u'\x01';

void RandomPause() { ClockRandomPause(50, 499); }

[[noreturn]] void RaiseCreateError(const String& FileName, int Err) {
  throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(Err)}));
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvMemIniFileList
// ---------------------------------------------------------------------------

void TkvMemIniFileList::SaveToStream(TStream& Stream, TEncoding* Encoding) {
  TStringList::SaveToStream(Stream, Encoding);
  if (auto* H = dynamic_cast<THandleStream*>(&Stream)) {
    if (!FlushFile(H->Handle())) throw EWriteError(u"Stream write error");
  }
}

// ---------------------------------------------------------------------------
// TkvMemIniFile
// ---------------------------------------------------------------------------

String TkvMemIniFile::LockFileName(const String& FileName) {
  return ExtractFilePath(FileName) + u"." + ExtractFileName(FileName) + u".lck";
}

TkvMemIniFile::TkvMemIniFile(const String& AFileName, TEncoding* AEncoding, bool LockForUpdate)
    : TMemIniFile(AFileName, AEncoding, false) {
  try {
    if (LockForUpdate) Lock();
    const uint32_t Start = ClockTicks();
    for (;;) {
      try {
        LoadValues();
        return;
      } catch (const Exception&) {
        // Another program may hold the file open for writing: tried again below, and the
        // last try's error reaches the caller.
      }
      RandomPause();
      if (static_cast<uint32_t>(ClockTicks() - Start) > kRetryMs) break;
    }
    LoadValues();
  } catch (...) {
    Unlock();
    throw;
  }
}

TkvMemIniFile::~TkvMemIniFile() { Unlock(); }

void TkvMemIniFile::Lock() {
  if (FLock) return;
  const String Folder = ExtractFilePath(FFileName);
  struct stat St {};
  if (!Folder.empty() && (::stat(UTF16ToUTF8(Folder).c_str(), &St) != 0 || !S_ISDIR(St.st_mode)))
    RaiseCreateError(FFileName, ENOENT);
  FLock = OSOpenLockFile(UTF16ToUTF8(LockFileName(FFileName)), true, true, kRetryMs);
  if (FLock) return;
  const int Err = errno;
  if (Err != EAGAIN) RaiseCreateError(LockFileName(FFileName), Err);
  throw EFOpenError(
      Format(u"Cannot open file \"%s\". %s", {ExpandFileName(FFileName), u"The file is locked by another process"}));
}

void TkvMemIniFile::Unlock() {
  if (FLock) OSReleaseLockFile(FLock, UTF16ToUTF8(LockFileName(FFileName)), true);
}

void TkvMemIniFile::UpdateFile() {
  TkvMemIniFileList List;
  GetStrings(List);
  const bool HeldBefore = FLock.Valid();
  try {
    Lock();
    const uint32_t Start = ClockTicks();
    bool Done = false;
    for (;;) {
      try {
        WriteAtomically(List);
        Done = true;
        break;
      } catch (const Exception&) {
        // The file on disk is as it was (the replacement is atomic): tried again below,
        // and the last try's error reaches the caller.
      }
      RandomPause();
      if (static_cast<uint32_t>(ClockTicks() - Start) > kRetryMs) break;
    }
    if (!Done) WriteAtomically(List);
  } catch (...) {
    if (!HeldBefore) Unlock();
    throw;
  }
  // The rewrite is done: a lock held since the read ends here too.
  Unlock();
}

void TkvMemIniFile::WriteAtomically(TkvMemIniFileList& List) {
  // The text is made in memory first, so that the file sees one write and one flush.
  TMemoryStream Text;
  List.SaveToStream(Text, FEncoding ? FEncoding : TEncoding::UTF8());
  TOSAtomicFile File(FFileName);
  File.Write(Text.Memory(), static_cast<size_t>(Text.Size()));
  File.Commit();
}

String TkvMemIniFile::EncodeValue(const String& Value) const {
  const bool NeedsEscape = (!Value.empty() && Value[0] == kEscapeMark) || Value.find_first_of(u"\r\n") != String::npos;
  if (!NeedsEscape) return Value;
  static const char16_t* const kHex = u"0123456789ABCDEF";
  String R(1, kEscapeMark);
  for (size_t I = 0; I < Value.size(); ++I) {
    const Char C = Value[I];
    if (C == u'\\') {
      R += u"\\\\";
    } else if (C == u'\r') {
      R += u"\\r";
    } else if (C == u'\n') {
      R += u"\\n";
    } else if (C < 0x20 || (C == u' ' && I + 1 == Value.size())) {
      R += u"\\x";
      R += kHex[C >> 4];
      R += kHex[C & 15];
    } else {
      R += C;
    }
  }
  return R;
}

String TkvMemIniFile::DecodeValue(const String& RawValue) const {
  if (RawValue.empty() || RawValue[0] != kEscapeMark) return TMemIniFile::DecodeValue(RawValue);
  String R;
  R.reserve(RawValue.size());
  for (size_t I = 1; I < RawValue.size(); ++I) {
    const Char C = RawValue[I];
    if (C != u'\\' || I + 1 >= RawValue.size()) {
      R += C;
      continue;
    }
    const Char N = RawValue[I + 1];
    if (N == u'\\') {
      R += u'\\';
      ++I;
    } else if (N == u'r') {
      R += u'\r';
      ++I;
    } else if (N == u'n') {
      R += u'\n';
      ++I;
    } else if (N == u'x' && I + 3 < RawValue.size() && HexDigitValue(RawValue[I + 2]) >= 0 &&
               HexDigitValue(RawValue[I + 3]) >= 0) {
      R += static_cast<Char>(HexDigitValue(RawValue[I + 2]) * 16 + HexDigitValue(RawValue[I + 3]));
      I += 3;
    } else {
      R += C;  // not an escape: kept as written
    }
  }
  return R;
}
