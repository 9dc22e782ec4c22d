// A slide show of a presentation document shown by an element: the resource and the run-time data
// as the slide sees them. The slide-show side derives both and gives them their behaviour; the
// slide only asks whether the document can run live and drives the running show's builds.
#pragma once

#include <cstdint>

#include "LM.SlideElementImage.h"

class TkvPowerPointResource : public TkvImageResource {
 public:
  // Of type rtPowerPoint.
  TkvPowerPointResource();
  // Whether the document's slide show can run on this machine; a live element counts as valid
  // only when it holds. No slide-show player answers here, so none does.
  virtual bool ValidPowerPointVersion() { return false; }
};

// The running slide show of a live element.
class TkvPowerPointResourceData : public TkvImageResourceDataBase {
 public:
  using TkvImageResourceDataBase::TkvImageResourceDataBase;
  // The slide show is in a transition: the slide paints its element at once, before anything
  // else, and leaves the show's slide number alone.
  bool FTransitioning = false;
  // The show waits (the operator paused it): builds go to the next in line.
  virtual bool Paused() = 0;
  virtual void PrevBuild() = 0;
  virtual void NextBuild() = 0;
  // The slide number the running slide show is asked to show.
  virtual void SetCurrentSlide(int32_t Value) = 0;
  // The program was activated: the show's own window is activated or left alone to match
  // whether the show plays, and a slide chosen meanwhile is shown.
  virtual void AppActivated() = 0;
};
