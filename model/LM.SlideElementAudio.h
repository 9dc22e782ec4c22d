// A sound file played by an element (shown as the audio icon). Its members join with the item that builds the kind; the
// class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.SlideElementVideo.h"

class TkvAudioResource : public TkvVideoResource {
 public:
  // Of type rtAudio.
  TkvAudioResource();
};
