#include "LM.SlideElementBuildVideo.h"

TkvBuildVideoResource::TkvBuildVideoResource() { SetResourceType(rtBuildVideo); }

TkvBuildVideoControlResource::TkvBuildVideoControlResource() { SetResourceType(rtBuildVideoControl); }
