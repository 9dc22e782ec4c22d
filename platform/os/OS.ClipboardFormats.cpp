#include "OS.ClipboardFormats.h"

#include <map>
#include <mutex>
#include <vector>

#include "System.SysUtils.h"

namespace {

constexpr uint32_t kFirstFormat = 0xC000;

struct TFormatTable {
  // Lock guards ByName and Names.
  std::mutex Lock;
  std::map<String, uint16_t> ByName;  // by upper-case name
  std::vector<String> Names;          // index = id - kFirstFormat
};

TFormatTable& Table() {
  static TFormatTable T;
  return T;
}

}  // namespace

uint16_t RegisterClipboardFormat(const String& Name) {
  if (Name.empty()) return 0;
  TFormatTable& T = Table();
  const String Key = AnsiUpperCase(Name);
  std::lock_guard<std::mutex> G(T.Lock);
  auto It = T.ByName.find(Key);
  if (It != T.ByName.end()) return It->second;
  if (kFirstFormat + T.Names.size() > 0xFFFF) return 0;
  const auto Id = static_cast<uint16_t>(kFirstFormat + T.Names.size());
  T.Names.push_back(Name);
  T.ByName.emplace(Key, Id);
  return Id;
}

String GetClipboardFormatName(uint16_t Format) {
  TFormatTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  if (Format < kFirstFormat || Format - kFirstFormat >= T.Names.size()) return String();
  return T.Names[Format - kFirstFormat];
}
