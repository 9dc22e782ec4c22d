#include "KV.OptionsFile.h"

#include <sys/stat.h>

#include "KV.MemIniFile.h"

TkvOptionsFile::TkvOptionsFile(const String& FileName, bool ForceCreate)
    : FIniFile(std::make_unique<TkvMemIniFile>(FileName, TEncoding::UTF8())), FFileName(FileName) {
  struct stat St {};
  if (ForceCreate && ::stat(UTF16ToUTF8(FileName).c_str(), &St) != 0) SaveChanges();
}

TkvOptionsFile::~TkvOptionsFile() = default;

void TkvOptionsFile::SaveChanges() { FIniFile->UpdateFile(); }

bool TkvOptionsFile::ValueExists(const String& Key) const { return FIniFile->ValueExists(FTree, Key); }

int32_t TkvOptionsFile::ReadInteger(const String& Key, int32_t Default) const {
  return FIniFile->ReadInteger(FTree, Key, Default);
}

String TkvOptionsFile::ReadString(const String& Key, const String& Default) const {
  return FIniFile->ReadString(FTree, Key, Default);
}

void TkvOptionsFile::WriteString(const String& Key, const String& Value) { FIniFile->WriteString(FTree, Key, Value); }
