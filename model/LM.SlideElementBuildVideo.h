// A build video (a recorded run of slides) and the control element that steps through it.
// Their members join with the item that builds the kinds; the classes stand here for the
// model's tests of a resource's kind.
#pragma once

#include "LM.SlideElementVideo.h"

class TkvBuildVideoResource : public TkvVideoResource {
 public:
  // Of type rtBuildVideo.
  TkvBuildVideoResource();
};

class TkvBuildVideoControlResource : public TkvShowResource {
 public:
  // Of type rtBuildVideoControl.
  TkvBuildVideoControlResource();
};
