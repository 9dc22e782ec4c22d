/*
 * Chooses a decoder by file extension and supplies base answers for derived decoders to override.
 * Open checks that FFmpeg is loaded, then sends .ifo and .vob names through a process-wide table
 * of replaceable open functions, other names straight to the file-stream decoder. The table's
 * mutex is held to copy or swap an entry, not while media opens.
 */
#include "KV.FFmpeg.Decoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "KV.FFmpeg.Decoder.DVD.h"
#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Decoder.VOB.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MediaUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

struct TOpenMethods {
  std::mutex Lock;  // guards both methods
  TkvFFmpegDecoder::TOpenMethod DVD;
  TkvFFmpegDecoder::TOpenMethod VOB;
};

TOpenMethods& OpenMethods() {
  static TOpenMethods M;
  // The DVD and VOB decoders are this library's own: they are there from the start.
  static const bool VOBRegistered = [] {
    // Initialising a local static runs once while other threads wait, so these writes need no Lock
    // and cannot overwrite a later registration.
    M.DVD = [](const String& FileName) -> std::unique_ptr<TkvFFmpegDecoder> {
      return TkvFFmpegDVDDecoder::Open(FileName);
    };
    M.VOB = [](const String& FileName) -> std::unique_ptr<TkvFFmpegDecoder> {
      return TkvFFmpegVOBDecoder::Open(FileName);
    };
    return true;
  }();
  (void)VOBRegistered;
  return M;
}

std::unique_ptr<TkvFFmpegDecoder> OpenRegistered(TkvFFmpegDecoder::TOpenMethod TOpenMethods::*Which, const char* Kind,
                                                 const String& FileName) {
  // A copy is called after the lock is released, so a slow open blocks no registration, and
  // replacing the entry meanwhile cannot destroy the function being run.
  TkvFFmpegDecoder::TOpenMethod Method;
  {
    std::lock_guard<std::mutex> L(OpenMethods().Lock);
    Method = OpenMethods().*Which;
  }
  if (!Method) {
    FFmpegLogOnce(Kind, Format(u"FFmpegDecoder: no %s decoder to open %s", {UTF8ToUTF16(Kind), FileName}));
    return nullptr;
  }
  return Method(FileName);
}

}  // namespace

void FFmpegLogOnce(const char* Key, const String& Line) {
  static std::mutex Lock;
  static std::set<std::string> Logged;
  {
    std::lock_guard<std::mutex> L(Lock);
    // Key alone decides: a second file refused under "DVD" logs nothing, although its line would
    // name another file.
    if (!Logged.insert(Key).second) return;
  }
  std::fprintf(stderr, "%s\n", UTF16ToUTF8(Line).c_str());
  TroubleshootingLog().AddListFromString(Line);
}

TkvFFmpegDecoder::TkvFFmpegDecoder() : FWantStillTimeoutEvent(new TkvEventObj(false)) {}

std::unique_ptr<TkvFFmpegDecoder> TkvFFmpegDecoder::Open(const String& FileName) {
  if (!TkvFFmpegDependecies::Loaded()) {
    FFmpegLogOnce("not loaded", u"FFmpegDecoder: the FFmpeg libraries are not loaded");
    return nullptr;
  }
  try {
    const String Ext = LowerCase(ExtractFileExt(FileName));
    if (Ext == u".ifo") return OpenRegistered(&TOpenMethods::DVD, "DVD", FileName);
    if (Ext == u".vob") return OpenRegistered(&TOpenMethods::VOB, "VOB", FileName);
    return TkvFFmpegFileStreamDecoder::Open(FileName);
  } catch (...) {
    // A decoder that raises while opening counts as one that cannot open the media.
    return nullptr;
  }
}

TkvFFmpegDecoder::TOpenMethod TkvFFmpegDecoder::RegisterDVDOpenMethod(TOpenMethod Method) {
  std::lock_guard<std::mutex> L(OpenMethods().Lock);
  // After the swap Method holds the previous function, which is the built-in opener on the first
  // registration, because OpenMethods fills the table before returning it.
  std::swap(OpenMethods().DVD, Method);
  return Method;
}

TkvFFmpegDecoder::TOpenMethod TkvFFmpegDecoder::RegisterVOBOpenMethod(TOpenMethod Method) {
  std::lock_guard<std::mutex> L(OpenMethods().Lock);
  std::swap(OpenMethods().VOB, Method);
  return Method;
}

int64_t TkvFFmpegDecoder::Duration() { return NoMediaTime; }

// Both calls are virtual, so a derived decoder's choice of active track applies here too; the
// result may be nullptr.
AVStream* TkvFFmpegDecoder::ActiveStream() { return FAudioFile ? ActiveAudioStream() : ActiveVideoStream(); }

bool TkvFFmpegDecoder::DoSeekFile(int64_t, bool) { return false; }

int32_t TkvFFmpegDecoder::DoReadFrame(AVPacket*) { return AVERROR_EOF; }
