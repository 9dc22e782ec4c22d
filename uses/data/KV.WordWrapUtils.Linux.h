// The word-break service on Linux: break opportunities from ICU's line break iterator and
// whitespace from u_isWhitespace (both through KV.ICU), kept as one attribute byte per
// UTF-16 code unit.
#pragma once

#include <cstdint>
#include <vector>

#include "KV.WordWrapUtils.h"

class TkvWordBreaksLinux : public TInterfacedObject, public IkvWordBreaks {
 public:
  // Attribute bits of a code unit.
  static constexpr uint8_t attrSoftBreak = 1;   // a line may break before this character
  static constexpr uint8_t attrWhiteSpace = 2;  // whitespace (CR and LF excepted)

  explicit TkvWordBreaksLinux(const String& Text);

  String GetNextWordAtOffset(int32_t Offset, bool& NewLine) override;

  // The attribute byte of every code unit of the text.
  const std::vector<uint8_t>& ScriptLogAttr() const noexcept { return FScriptLogAttr; }

  // The creator that InitWordWrapUtilsLinux registers.
  static Ref<IkvWordBreaks> CreateObject(const String& Text);

 private:
  String FText;
  std::vector<uint8_t> FScriptLogAttr;
};

// The module's start-up step: registers TkvWordBreaksLinux::CreateObject as the default
// creator of word-break objects. Called once at start (and by the tests).
void InitWordWrapUtilsLinux() noexcept;
