// IkvClipboard: the program's clipboard, one object per opening. A read or a write sequence
// creates an object through TkvClipboard::Create, uses it and lets it go; the platform module
// that registers the factory at start (KV.Clipboard.Linux) decides what an opening is.
//
// Data types are 16-bit clipboard format ids: CF_TEXT and CF_UNICODETEXT below, and the ids
// registered by name (OS.ClipboardFormats, KV.Globals' ClipboardFormat... functions). Text is
// read and written in four of them: ANSI text, Unicode text, "Rich Text Format" and
// "Lumorascene Presentation Data"; any other type reads as an empty string and is not
// written, but IsValidType answers for every type.
//
// Create raises Exception "No default Clipboard object loaded. Include KV.Clipboard.WIN or
// KV.Clipboard.MAC in your uses clause." before a factory is registered; a registered factory
// answers nullptr when the clipboard cannot be opened (or there is no clipboard at all), and
// callers then do nothing. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "System.h"

inline constexpr uint16_t CF_TEXT = 1;
inline constexpr uint16_t CF_UNICODETEXT = 13;
inline constexpr uint16_t CF_HDROP = 15;

inline constexpr TGUID IID_IkvClipboard{0xB8400BDB, 0xC5C1, 0x457D, {0x9F, 0x35, 0x1C, 0x21, 0xA0, 0x61, 0x1A, 0xA1}};

class IkvClipboard : public virtual IInterface {
 public:
  // The clipboard's data of that type as text; empty when absent or of another type.
  virtual String GetAsString(uint16_t DataType) = 0;
  // Puts text on the clipboard in that type; the first write of an object replaces whatever
  // the clipboard held before.
  virtual void SetAsString(uint16_t DataType, const String& Value) = 0;
  virtual bool IsValidType(uint16_t DataType) = 0;
  // True as soon as one of the types is there, checked in order.
  virtual bool IsValidType(const std::vector<uint16_t>& DataTypes) = 0;
};

using TkvClipboardCreateMethod = Ref<IkvClipboard> (*)();

class TkvClipboard {
 public:
  TkvClipboard() = delete;
  static Ref<IkvClipboard> Create();
  // One process-wide slot: the last registration wins; nullptr unregisters.
  static void RegisterDefaultCreateMethod(TkvClipboardCreateMethod CreateMethod) noexcept;
};
