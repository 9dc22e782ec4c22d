// The kinds an alert template is stored with, by ordinal: the output that shows it (the token
// kinds' TkvAlertType), how its text moves (the model's message display type) and what ends a
// running alert.
#pragma once

#include <cstdint>

#include "KV.TokenTypes.h"
#include "LM.MessageAlertsBase.h"

using TkvAlertDisplayType = TkvMessageAlertDisplayType;

// A running alert ends when the operator removes it, after a number of scroll passes, or when
// its countdown token has expired.
enum TkvAlertEndType : uint8_t { etManual, etDuration, etTimeToken };
