// The text of an element; it keeps its run-time data itself. Its members join with the item that builds the kind; the
// class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.Presentations.h"

class TkvTextResource : public TkvShowResource {
 public:
  // Of type rtText.
  TkvTextResource();
};
