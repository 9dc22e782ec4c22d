// The registry-key object of the class library, on Linux: the registry is one INI store,
// "Registry.ini" in the computer settings folder (OSKnownFolder(ComputerData) +
// "Korvane/Lumorascene.v8/Settings/"). Each key is a section named by its root and path
// ("HKEY_LOCAL_MACHINE\Software\..."), each value a line whose text carries its type as
// the registry's export format writes it: "text" (with \\, \", \r, \n escaped) for
// strings, expand:"text" for expandable strings, dword:0000002a for 32-bit integers,
// hex:01,ff for binary data. Key and value names compare without case. Every change holds
// the store's lock file (".Registry.ini.lck" beside it, waited for up to 4 s) from its read
// to its rewrite, and the rewrite replaces the file atomically; reads take no lock, as they
// always see one whole file. A crash leaves the old store or the new. Nobody writes the
// store but code that calls the Write operations, so on a fresh machine every read finds
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.Classes.h"
#include "System.h"

class TMemIniFile;

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access masks are kept for the callers' sake; the store has a single view.
inline constexpr uint32_t KEY_READ = 0x20019u;
inline constexpr uint32_t KEY_WRITE = 0x20006u;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003Fu;
inline constexpr uint32_t KEY_WOW64_64KEY = 0x0100u;
inline constexpr uint32_t KEY_WOW64_32KEY = 0x0200u;

enum TRegDataType : uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

LMR_DECLARE_EXCEPTION(ERegistryException, Exception);

class TRegistry : public TObject {
 public:
  explicit TRegistry(uint32_t AAccess = KEY_ALL_ACCESS);
  ~TRegistry() override;

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY Value);
  uint32_t Access() const { return FAccess; }
  void SetAccess(uint32_t Value) { FAccess = Value; }
  // The open key's path below the root; empty when none is open.
  const String& CurrentPath() const { return FCurrentPath; }
  bool HasCurrentKey() const { return FKeyOpen; }

  // Opens Key below the root (a leading "\" is ignored); a key that does not exist is
  // created only with CanCreate. False when it cannot be opened.
  bool OpenKey(const String& Key, bool CanCreate);
  bool OpenKeyReadOnly(const String& Key);
  void CloseKey();
  bool KeyExists(const String& Key);
  bool DeleteKey(const String& Key);
  bool ValueExists(const String& Name) const;
  bool DeleteValue(const String& Name);
  TRegDataType GetDataType(const String& Name) const;
  // The names of the open key's values.
  void GetValueNames(TStrings& Strings) const;

  // Raise ERegistryException "Failed to get data for '<Name>'" for a missing value and
  // "Invalid data type for '<Name>'" for a value of another type.
  String ReadString(const String& Name);
  int32_t ReadInteger(const String& Name);
  bool ReadBool(const String& Name);          // an integer value; not 0 is true
  Currency ReadCurrency(const String& Name);  // 8 bytes of binary data
  std::vector<uint8_t> ReadBinaryData(const String& Name);

  // Raise ERegistryException "Failed to set data for '<Name>'" without an open key
  // writable by this object, or when the store cannot be written.
  void WriteString(const String& Name, const String& Value);
  void WriteExpandString(const String& Name, const String& Value);
  void WriteInteger(const String& Name, int32_t Value);
  void WriteBool(const String& Name, bool Value);
  void WriteCurrency(const String& Name, Currency Value);
  void WriteBinaryData(const String& Name, const std::vector<uint8_t>& Value);

  // The store's file.
  static String StoreFileName();

 private:
  struct TValue {
    TRegDataType DataType = rdUnknown;
    String Text;
    std::vector<uint8_t> Bytes;
    uint32_t Integer = 0;
  };
  String SectionName(const String& Key) const;
  String ResolveKey(const String& Key) const;
  bool ReadValue(const String& Name, TValue& Value) const;
  // Erases the sections of the key Path and the keys below it; false when there are none.
  bool DeleteKeySections(TMemIniFile& Store, const String& Path) const;
  void WriteRaw(const String& Name, const String& Raw);
  std::unique_ptr<TMemIniFile> LoadStore() const;

  HKEY FRootKey = HKEY_CURRENT_USER;
  uint32_t FAccess;
  String FCurrentPath;
  bool FKeyOpen = false;
  bool FReadOnly = false;
};
