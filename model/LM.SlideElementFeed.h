// A live capture device's picture and sound shown by an element. Its members join with the item that builds the kind;
// the class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.Presentations.h"

class TkvFeedResource : public TkvShowResource {
 public:
  // Of type rtFeed.
  TkvFeedResource();
};
