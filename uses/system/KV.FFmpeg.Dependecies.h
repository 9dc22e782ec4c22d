// The FFmpeg libraries the program decodes with. They are Debian's shared libraries, linked
// when the program is built, so Load is the start-up check that the seven libraries found at
// run time are the versions the program was built against (same major version, a minor and
// micro version at least those of the build); all of them or none count as loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.h"

// The seven libraries, in the order they are checked.
enum TkvFFmpegLibrary : uint8_t {
  fflAvUtil,
  fflSwScale,
  fflSwResample,
  fflAvCodec,
  fflAvFormat,
  fflAvFilter,
  fflAvDevice
};

struct TkvFFmpegLibraryVersion {
  TkvFFmpegLibrary Library = fflAvUtil;
  String Name;                  // "avutil", "swscale", ...
  uint32_t BuiltVersion = 0;    // the *_VERSION_INT the build saw
  uint32_t RuntimeVersion = 0;  // what the library reports (*_version())
  bool Compatible = false;
};

class TkvFFmpegDependecies {
 public:
  // True when every one of the seven libraries is compatible with the build; otherwise false,
  // nothing counts as loaded and LastError names the libraries that do not fit. No message
  // is shown.
  static bool Load();
  static void Unload();
  // Whether decoding may be used: the last Load succeeded and no Unload followed.
  static bool Loaded();
  // Empty after a successful Load; otherwise one line per library that does not fit, such as
  // "libavcodec 60.3.100 found, 59.37.100 expected".
  static String LastError();
  // The versions as the last Load saw them.
  static std::vector<TkvFFmpegLibraryVersion> Versions();

  // "59.37.100".
  static String VersionToStr(uint32_t Version);
  // Same major version, and minor.micro not older than the build's.
  static bool IsCompatible(uint32_t Built, uint32_t Runtime);

  // Replaces how the run-time version of a library is read (tests); null restores the
  // libraries' own *_version(). Returns the previous probe.
  using TVersionProbe = std::function<uint32_t(TkvFFmpegLibrary Library)>;
  static TVersionProbe SetVersionProbe(TVersionProbe Probe);
};
