// A sound file played by an element (shown as the audio icon in the editor): the video resource
// under classes of its own, by which other parts tell audio apart.
#pragma once

#include "LM.SlideElementVideo.h"

class TkvAudioResource : public TkvVideoResource {
 public:
  // Of type rtAudio.
  TkvAudioResource();

  // Audio data for the controller of this resource (nil without one), with ADataHash.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;
};

// The run-time half of an audio element: all behaviour is the video data's, playback without a
// picture included.
class TkvAudioResourceData : public TkvVideoResourceData {
 public:
  using TkvVideoResourceData::TkvVideoResourceData;
};
