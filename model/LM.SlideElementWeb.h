// A web page shown by an element; its data is never shared. Its members join with the item that builds the kind; the
// class stands here for the model's tests of a resource's kind.
#pragma once

#include "LM.Presentations.h"

class TkvWebResource : public TkvShowResource {
 public:
  // Of type rtWeb.
  TkvWebResource();
};
