#include "LM.SlideElementText.h"

TkvTextResource::TkvTextResource() { SetResourceType(rtText); }
