// A video file shown by an element; the base of audio and build-video resources. Its members join with the item that
// builds the kind; the class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.SlideElementImage.h"

class TkvVideoResource : public TkvImageResource {
 public:
  // Of type rtVideo.
  TkvVideoResource();
};
