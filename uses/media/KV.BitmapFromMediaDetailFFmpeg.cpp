/*
 * Opens a media file with a player of its own, copies out its stream types, counts, size and
 * duration, and, if a bitmap is given, decodes into it a frame that is preferably not close to one
 * flat tone. The details are filled in before the frame is sought, so they stand even when
 * grabbing fails. All tries share one player and one target bitmap, so each try overwrites the
 * picture of the last. Two separate helpers read a DVD's disc id and tidy its volume label.
 */
#include "KV.BitmapFromMediaDetailFFmpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "KV.Bitmap.h"
#include "KV.DVD.h"
#include "KV.FFmpeg.Player.h"
#include "KV.VideoFrameBitmap.h"
#include "OS.CaselessPath.h"
#include "OS.DVDFiles.h"
#include "OS.OpticalDrives.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t EightSeconds = 80000000;
constexpr int64_t TwoSeconds = 20000000;
constexpr int32_t UniformCoverage = 85;
// The largest texture side of llvmpipe and most GPUs. A header may claim a frame of about a
// gigapixel that FFmpeg's own size check lets through; such a frame is never grabbed.
constexpr int32_t MaxFrameSide = 16384;

// Keeps references to the player and the input, so both must outlive it. FInput.Bitmap must not be
// null, since every grab dereferences it.
class TPosterGrab {
 public:
  TPosterGrab(TkvFFmpegPlayer& Player, TkvMediaDetailInput& Input, int64_t Duration)
      : FPlayer(Player), FInput(Input), FDuration(Duration) {}

  bool FindPosterFrame() {
    int64_t P0;
    if (FInput.StartPos == -1) {
      // Half the duration is used unless it is under 8 s: a 20 s file starts at 10 s, a 12 s file
      // at 12 - 8 = 4 s, a 5 s file at 0.
      P0 = FDuration / 2;
      if (P0 < EightSeconds) P0 = std::max<int64_t>(FDuration - EightSeconds, 0);
    } else {
      P0 = std::max<int64_t>(FInput.StartPos, 0);
    }
    bool Got = false;
    int32_t Coverage = 0;
    if (!TryGrab(P0, Got, Coverage)) return false;
    // Nothing decoded ends the search but still counts as success; false is kept for a grab that
    // raised.
    if (!Got) return true;
    int32_t BestCoverage = Coverage;
    int64_t BestPos = P0;
    int64_t Pos = P0;
    // The limits are tested before the step, so a picture that stays uniform is tried at P0 and
    // then 2, 4, 6, 8 and 10 s later, as far as the duration allows.
    while (Pos <= FDuration && Pos <= P0 + EightSeconds && Coverage > UniformCoverage) {
      if (Coverage < BestCoverage) {
        BestCoverage = Coverage;
        BestPos = Pos;
      }
      Pos += TwoSeconds;
      if (!TryGrab(Pos, Got, Coverage)) return false;
      if (!Got) return true;
    }
    // The bitmap holds the latest try, so the best position noted has to be decoded again. A start
    // beyond the duration skips this and keeps its picture.
    if (Coverage > UniformCoverage && BestPos <= FDuration && !TryGrab(BestPos, Got, Coverage)) return false;
    return true;
  }

 private:
  // Position in 100-ns units; Got: a frame was decoded there. The coverage is measured once,
  // on the picture written: the bitmaps' own analysis at each write stays off meanwhile.
  void GrabFrame(int64_t Position, bool& Got, int32_t& Coverage) {
    TkvBitmap& B = *FInput.Bitmap;
    const bool OldWant = B.WantLuminaceCoverage();
    B.SetWantLuminaceCoverage(false);
    try {
      // The player takes microseconds, hence the division: 80000000 becomes 8000000, which is 8 s.
      Got = FPlayer.GetBitmapAtPos(&B, Position / 10, false);
      B.InvalidateLuminaceCoverage();
      if (FInput.AlphaChannelMode == acmAuto) {
        Coverage = B.LuminaceCoverage();
      } else {
        // For a packed-alpha mode the coverage is measured on a second bitmap, filled by
        // ExtractPackedAlpha, and not on the packed frame in B.
        std::unique_ptr<TkvBitmap> Colour = TkvBitmap::CreateSameBitmap(B);
        Colour->SetWantLuminaceCoverage(false);
        ExtractPackedAlpha(B, Colour.get(), FInput.AlphaChannelMode);
        Colour->InvalidateLuminaceCoverage();
        Coverage = Colour->LuminaceCoverage();
      }
    } catch (...) {
      // The caller's setting is put back on this path too, before the exception goes on to
      // TryGrab.
      B.SetWantLuminaceCoverage(OldWant);
      throw;
    }
    B.SetWantLuminaceCoverage(OldWant);
  }

  bool TryGrab(int64_t Position, bool& Got, int32_t& Coverage) {
    bool Ok = true;
    Got = false;
    Coverage = 0;
    try {
      GrabFrame(Position, Got, Coverage);
    } catch (...) {
      Ok = false;
    }
    TkvBitmap& B = *FInput.Bitmap;
    // The blank picture has the full decoded size, with a packed alpha half included, unlike the
    // halved size reported in Info.
    if (!Ok || B.Width() == 0 || B.Height() == 0) {
      B.SetSize(FInput.Width, FInput.Height);
      B.Clear(TAlphaColor(0));
    }
    return Ok;
  }

  TkvFFmpegPlayer& FPlayer;
  TkvMediaDetailInput& FInput;
  const int64_t FDuration;
};

}  // namespace

bool BitmapFromMediaFile(const String& FileName, int64_t StartPos, TkvBitmap* Bitmap,
                         TkvVideoAlphaChannelMode AlphaChannelMode, TkvMediaDetailInfo* MediaDetailInfo) {
  TkvMediaDetailInfo Local;
  // With no record from the caller the details go to a local one, so the code below needs no null
  // tests.
  TkvMediaDetailInfo& Info = MediaDetailInfo ? *MediaDetailInfo : Local;
  Info = TkvMediaDetailInfo();
  TkvMediaDetailInput Input;
  Input.FileName = FileName;
  Input.StartPos = StartPos;
  Input.Bitmap = Bitmap;
  Input.AlphaChannelMode = AlphaChannelMode;
  Input.PMediaDetailInfo = &Info;

  auto Player = std::make_unique<TkvFFmpegPlayer>();
  Player->SetDisableAudio(true);
  Player->SetAlphaChannelMode(AlphaChannelMode);
  if (!Player->OpenFileInfoOnly(FileName)) return false;
  Info.vStreamType = Player->VideoStreamType();
  Info.aStreamType = Player->AudioStreamType();
  Info.aStreamProfile = Player->AudioStreamProfile();
  Info.vStreamCount = Player->VideoStreamCount();
  Info.aStreamCount = Player->AudioStreamCount();
  const bool AudioOnly = Info.vStreamCount == 0 && Info.aStreamCount > 0;
  if (Info.vStreamType == 0 && !AudioOnly) return false;
  // With its audio disabled the player has no reader for a file of sound alone: its details
  // are all there is.
  const bool Reader = Player->InitInfoReader();
  if (!Reader && !AudioOnly) return false;
  Input.Width = Player->VideoWidth();
  Input.Height = Player->VideoHeight();
  // Tested before the bitmap is looked at, so an oversized video fails even when only its details
  // are wanted.
  if (Input.Width > MaxFrameSide || Input.Height > MaxFrameSide || Input.Width < 0 || Input.Height < 0) return false;
  const int64_t Duration = Player->Duration() * 10;
  Info.Duration = Duration;
  // Packed alpha takes half the frame: 3840 pixels side by side are reported as 1920.
  Info.Width = Input.Width / (AlphaChannelMode == acmSideBySide ? 2 : 1);
  Info.Height = Input.Height / (AlphaChannelMode == acmTopToBottom ? 2 : 1);
  if (!Bitmap || !Reader) return true;
  return TPosterGrab(*Player, Input, Duration).FindPosterFrame();
}

String GetDVDDiscID(const String& Drive) {
  try {
    if (Drive.empty()) return {};
    String Root = Drive;
    struct stat St {};
    // A mounted device is replaced by its mount point; an unmounted one keeps its own path as the
    // root.
    if (stat(UTF16ToUTF8(Drive).c_str(), &St) == 0 && S_ISBLK(St.st_mode)) {
      const String Mount = OSMountPointOf(Drive);
      if (!Mount.empty()) Root = Mount;
    }
    while (Root.size() > 1 && Root.back() == u'/') Root.pop_back();
    // A mounted disc may spell its folder in lower case.
    String Folder = OSCaselessPath(Root + u"/VIDEO_TS");
    if (Folder.empty()) Folder = Root + u"/VIDEO_TS";
    if (!OSDVDDirectoryExists(Folder)) return {};
    TkvDVDVideoManager VMG(Folder);
    if (!VMG.Valid()) return {};
    return String(VMG.DiscID());
  } catch (...) {
    return {};
  }
}

String CleanDVDVolumeName(const String& Name) {
  String S = StringReplace(Name, u"_", u" ", {rfReplaceAll});
  const size_t Open = S.find(u'(');
  const size_t Close = S.find(u')');
  // Both finds take the first match, so "FILM_(A)_(B)" keeps its brackets: the first ")" is at 7,
  // not at the last index, 11.
  if (Open != String::npos && Close != String::npos && Close == S.size() - 1) S.erase(Open);
  return Trim(S);
}
