// The place on a fold-back output where another output's picture is shown. Its members join with the item that builds
// the kind; the class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.Presentations.h"

class TkvFoldBackTargetResource : public TkvShowResource {
 public:
  // Of type rtFoldBackTarget.
  TkvFoldBackTargetResource();
};
