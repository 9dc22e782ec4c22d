#include "LM.MessageAlertsBase.h"

TkvMessageAlerts::~TkvMessageAlerts() = default;
