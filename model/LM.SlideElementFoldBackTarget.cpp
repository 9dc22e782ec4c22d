#include "LM.SlideElementFoldBackTarget.h"

TkvFoldBackTargetResource::TkvFoldBackTargetResource() { SetResourceType(rtFoldBackTarget); }
