/*
 * Sets the resource type; the other members live in the header.
 */
#include "LM.SlideElementPowerPoint.h"

TkvPowerPointResource::TkvPowerPointResource() { SetResourceType(rtPowerPoint); }
