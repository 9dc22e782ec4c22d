#include "LM.SlideElementFeed.h"

TkvFeedResource::TkvFeedResource() { SetResourceType(rtFeed); }
