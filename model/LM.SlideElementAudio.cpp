#include "LM.SlideElementAudio.h"

TkvAudioResource::TkvAudioResource() { SetResourceType(rtAudio); }
