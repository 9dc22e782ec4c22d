// The vocabulary of text tokens: the kinds of token, where a token's time starts, and the
// outputs an alert's tokens belong to. What a token span shows (TkvTokenEditMode) lives with
// the rich-text document, which draws the spans (KV.AdvEditTextData).
#pragma once

#include <cstdint>

#include "KV.AdvEditTextData.h"

// Stored as the ordinal in "token_type". Ordinals 1 to 6 are the time-based kinds.
enum TkvTokenType : uint8_t {
  ttText,          // a value set from outside
  ttClock,         // the current time
  ttServiceStart,  // the count-down to the nearest service start
  ttServiceEnd,    // ... to the nearest service end
  ttServiceAuto,   // ... to the nearest start or end
  ttSpecific,      // the count-down to a set time of day
  ttTimer          // the count-down of a duration from the start of the presentation time
};

inline bool IsTimeBasedTokenType(TkvTokenType Value) { return Value >= ttClock && Value <= ttTimer; }

// Where a token's presentation time starts. Not stored.
enum TkvStartingPoint : uint8_t { spPresentation, spSlide, spElement };

// The output whose message layer shows an alert (stored ordinals).
enum TkvAlertType : uint8_t { atLive, atFoldBack, atAlt };
