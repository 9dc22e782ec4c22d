#include "ProgramClasses.h"

#include "KV.ImageList.h"

void RegisterProgramClasses() { RegisterImageListClasses(); }
