#include "KV.FFmpeg.Dependecies.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "System.SysUtils.h"

namespace {

struct TLibraryInfo {
  TkvFFmpegLibrary Library;
  const char16_t* Name;
  uint32_t Built;
  unsigned (*Runtime)();
};

const TLibraryInfo kLibraries[] = {
    {fflAvUtil, u"avutil", LIBAVUTIL_VERSION_INT, avutil_version},
    {fflSwScale, u"swscale", LIBSWSCALE_VERSION_INT, swscale_version},
    {fflSwResample, u"swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version},
    {fflAvCodec, u"avcodec", LIBAVCODEC_VERSION_INT, avcodec_version},
    {fflAvFormat, u"avformat", LIBAVFORMAT_VERSION_INT, avformat_version},
    {fflAvFilter, u"avfilter", LIBAVFILTER_VERSION_INT, avfilter_version},
    {fflAvDevice, u"avdevice", LIBAVDEVICE_VERSION_INT, avdevice_version},
};

// GState's lock guards all of it.
struct TState {
  std::mutex Lock;
  bool Loaded = false;
  String LastError;
  std::vector<TkvFFmpegLibraryVersion> Versions;
  TkvFFmpegDependecies::TVersionProbe Probe;
};

TState& GState() {
  static TState State;
  return State;
}

}  // namespace

String TkvFFmpegDependecies::VersionToStr(uint32_t Version) {
  return Format(u"%d.%d.%d",
                {static_cast<int32_t>(AV_VERSION_MAJOR(Version)), static_cast<int32_t>(AV_VERSION_MINOR(Version)),
                 static_cast<int32_t>(AV_VERSION_MICRO(Version))});
}

bool TkvFFmpegDependecies::IsCompatible(uint32_t Built, uint32_t Runtime) {
  return AV_VERSION_MAJOR(Built) == AV_VERSION_MAJOR(Runtime) && Runtime >= Built;
}

bool TkvFFmpegDependecies::Load() {
  TState& S = GState();
  TVersionProbe Probe;
  {
    std::lock_guard<std::mutex> Guard(S.Lock);
    Probe = S.Probe;
  }
  std::vector<TkvFFmpegLibraryVersion> Versions;
  String Error;
  bool All = true;
  for (const TLibraryInfo& L : kLibraries) {
    TkvFFmpegLibraryVersion V;
    V.Library = L.Library;
    V.Name = L.Name;
    V.BuiltVersion = L.Built;
    V.RuntimeVersion = Probe ? Probe(L.Library) : L.Runtime();
    V.Compatible = IsCompatible(V.BuiltVersion, V.RuntimeVersion);
    if (!V.Compatible) {
      All = false;
      if (!Error.empty()) Error += u"\r\n";
      Error += Format(u"lib%s %s found, %s expected",
                      {V.Name, VersionToStr(V.RuntimeVersion), VersionToStr(V.BuiltVersion)});
    }
    Versions.push_back(V);
  }
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Versions = std::move(Versions);
  S.LastError = std::move(Error);
  // All or nothing.
  S.Loaded = All;
  return All;
}

void TkvFFmpegDependecies::Unload() {
  TState& S = GState();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Loaded = false;
}

bool TkvFFmpegDependecies::Loaded() {
  TState& S = GState();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.Loaded;
}

String TkvFFmpegDependecies::LastError() {
  TState& S = GState();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.LastError;
}

std::vector<TkvFFmpegLibraryVersion> TkvFFmpegDependecies::Versions() {
  TState& S = GState();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.Versions;
}

TkvFFmpegDependecies::TVersionProbe TkvFFmpegDependecies::SetVersionProbe(TVersionProbe Probe) {
  TState& S = GState();
  std::lock_guard<std::mutex> Guard(S.Lock);
  TVersionProbe Old = std::move(S.Probe);
  S.Probe = std::move(Probe);
  return Old;
}
