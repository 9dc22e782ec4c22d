#include "LM.SlideElementVideo.h"

TkvVideoResource::TkvVideoResource() { SetResourceType(rtVideo); }
