// A slide show of a presentation document shown by an element. Its members join with the item that builds the kind; the
// class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.SlideElementImage.h"

class TkvPowerPointResource : public TkvImageResource {
 public:
  // Of type rtPowerPoint.
  TkvPowerPointResource();
};
