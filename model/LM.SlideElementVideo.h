// A video file shown by an element; the base of audio and build-video resources. Playing,
// poster frames and storage join with the item that builds the kind; here are the persistent
// facts of the clip.
#pragma once

#include "KV.VideoAlphaChannelTypes.h"
#include "LM.SlideElementImage.h"

class TkvVideoResource : public TkvImageResource {
 public:
  // Of type rtVideo.
  TkvVideoResource();

  // Every getter and setter runs under the resource lock. Positions are in 100-ns units, -1
  // for none.
  // A different clip start, clip end or poster-frame position leaves the resource unprepared
  // and stales both hashes.
  int64_t StartPos();
  void SetStartPos(int64_t Value);
  int64_t EndPos();
  void SetEndPos(int64_t Value);
  int64_t PosterFramePos();
  void SetPosterFramePos(int64_t Value);
  // The stored length of the whole media when the start or the end is -1, else the clip's.
  int64_t Duration();
  void SetDuration(int64_t Value);
  bool Repeating();
  void SetRepeating(bool Value);
  bool Interactive();
  void SetInteractive(bool Value);
  int32_t vStreamCount();
  void SetvStreamCount(int32_t Value);
  int32_t aStreamCount();
  void SetaStreamCount(int32_t Value);
  // Codec types, -1 when not known.
  int32_t vStreamType();
  void SetvStreamType(int32_t Value);
  int32_t aStreamType();
  void SetaStreamType(int32_t Value);
  int32_t aStreamProfile();
  void SetaStreamProfile(int32_t Value);
  // 0 to 100.
  int32_t Volume();
  void SetVolume(int32_t Value);
  bool Mute();
  void SetMute(bool Value);
  TkvTriState RepeatingType();
  void SetRepeatingType(TkvTriState Value);
  // A different mode stales the resource hash.
  TkvVideoAlphaChannelMode AlphaChannelMode();
  void SetAlphaChannelMode(TkvVideoAlphaChannelMode Value);

  // The stored size with the alpha half left out: the width halved (integer division) for
  // side-by-side alpha, the height for top-to-bottom alpha.
  int32_t Width() override;
  int32_t Height() override;

  using TkvImageResource::AssignTo;
  // The image part, then the painter's mute, volume and repeat type become the resource's.
  void AssignTo(TkvElementPainter* Painter) override;

 private:
  // Guarded by the resource lock.
  int64_t FStartPos = -1;
  int64_t FEndPos = -1;
  int64_t FPosterFramePos = -1;
  int64_t FDuration = 0;
  bool FRepeating = false;
  bool FInteractive = false;
  int32_t FvStreamCount = 0;
  int32_t FaStreamCount = 0;
  int32_t FvStreamType = -1;
  int32_t FaStreamType = -1;
  int32_t FaStreamProfile = -1;
  int32_t FVolume = 100;
  bool FMute = false;
  TkvTriState FRepeatingType = tsAutomatic;
  TkvVideoAlphaChannelMode FAlphaChannelMode = acmAuto;

  // Stores a clip position; a different one unprepares and stales both hashes.
  void SetClipPosition(int64_t& Field, int64_t Value);
};
