// The process-wide interface colour scheme (light or dark) that every style lookup reads,
// the selector through which a form sets it, and the broadcast that tells subscribers of a
// change.
//
// State (main thread only): the active scheme (icLight at start), the scheme-set flag
// (false until any selector is given a value, also the value already active) and the
// active colour name that picture references put in place of "<active_color>" ("light" or
// "dark"; set from the scheme at first use, when a selector finishes loading and on every
// change).
//
// Writing ActiveColor with a new value stores it and, unless the selector is still being
// read from its form stream, sends TkvInterfaceColorChangedMessage (no sender) through the
// default message manager, sets the active colour name, and asks every styled control of
// the selector's form to look its style up again (children depth first, each subtree
// before its root). A selector read from a stream sends nothing; its Loaded sets the
// active colour name.
#pragma once

#include <atomic>

#include <cstdint>

#include "FMX.Types.h"
#include "KV.InterfaceColorType.h"
#include "System.Messaging.h"

class TkvInterfaceColorChangedMessage : public TMessageBase {};

bool IsDarkInterface();
// "dark" or "light".
const String& InterfaceColorName();
// The name picture references put in place of "<active_color>".
const String& ActiveColorName();
void SetActiveColorName(const String& Value);
// Whether any selector has been given a value.
bool InterfaceColorSet();
// A number that changes with every change of the active scheme (a reset included, and a
// change while a selector loads, which sends no message): what a scheme-dependent cache
// was filled under, read from any thread. Inline: a resolved colour checks it at every read.
namespace kvInterfaceColorDetail {
inline constinit std::atomic<uint64_t> Generation{1};
}
inline uint64_t InterfaceColorGeneration() noexcept {
  return kvInterfaceColorDetail::Generation.load(std::memory_order_relaxed);
}

class TkvInterfaceColorSelector : public TFmxObject {
 public:
  explicit TkvInterfaceColorSelector(TComponent* AOwner) : TFmxObject(AOwner) {}

  TkvInterfaceColorType ActiveColor() const;
  void SetActiveColor(TkvInterfaceColorType Value);

 protected:
  void Loaded() override;
};

// For tests and start-up: the scheme back to light with the flag cleared, without a message.
void ResetInterfaceColorState();

// Registers TkvInterfaceColorSelector and its published "ActiveColor", once.
void RegisterKVInterfaceColorClasses();
