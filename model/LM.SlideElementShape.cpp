#include "LM.SlideElementShape.h"

TkvShapeResource::TkvShapeResource() { SetResourceType(rtShape); }
