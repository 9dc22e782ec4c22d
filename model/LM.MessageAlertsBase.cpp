/*
 * Defines the list base's virtual destructor, which the header only declares.
 */
#include "LM.MessageAlertsBase.h"

TkvMessageAlertsBase::~TkvMessageAlertsBase() = default;
