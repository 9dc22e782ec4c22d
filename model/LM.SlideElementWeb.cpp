#include "LM.SlideElementWeb.h"

TkvWebResource::TkvWebResource() { SetResourceType(rtWeb); }
