// Test support for the renderer tests: a small renderer on a loop thread that decodes with its
// codec and keeps a record of what it was given, over real streams of the media fixtures.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "KV.FFmpeg.Renderer.Base.h"
#include "KV.ThreadLoop.h"
#include "TestRendererHost.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace lmrtest {

class TTestRenderer : public TkvFFmpegPlayerBaseRenderer {
 public:
  TTestRenderer() : FThread(TThread::Create<TkvThreadLoopProc>(true)) {
    FThread->SetAutoRepeatTime(-1);
    FThread->SetOnLoop([this] { RunMessageLoop(INFINITE); });
  }
  // The thread stops before the levels go: the base destructor can no longer reach PauseLoop.
  // A test host stops reaching it.
  ~TTestRenderer() override {
    DeInitBasicInfo();
    if (auto* Host = dynamic_cast<TTestRendererHost*>(Player())) Host->Detach(this);
  }

  std::atomic<int> Frames{0};
  std::atomic<int> Packets{0};  // packets with data
  std::atomic<int> Drains{0};   // empty packets
  std::atomic<int> LastFramesShown{0};
  std::atomic<int> Custom{0};
  std::atomic<int> Untimed{0};  // calls made while draining in force mode

 protected:
  void StartLoop() override {
    FThread->SetAbortThread(false);
    FThread->UnPauseThread();
  }
  // The abort ends a wait of the pass; once the loop has paused it is taken back, so that the
  // renderer's own steps (ProcessMessages on the caller's thread) see no abort.
  void PauseLoop() override {
    FThread->SetAbortThread(true);
    FThread->WaitForPauseNoEvents(5000);
    FThread->SetAbortThread(false);
  }
  Ref<IkvEventObj> GetAbortEvent() override { return FThread->AbortEvent(); }
  bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool, bool) override {
    if (!Timed) ++Untimed;
    if (Packet->size > 0)
      ++Packets;
    else
      ++Drains;
    int32_t Got = 0;
    Result = CodecCtx()->DecodePacket(Packet, &Got);
    while (Result == 0 && Got) {  // a waiting frame came out: send the packet again
      ++Frames;
      Result = CodecCtx()->DecodePacket(Packet, &Got);
    }
    if (Got) ++Frames;
    return Got != 0;
  }
  void ShowLastFrame() override { ++LastFramesShown; }
  void ProcessCustomMessage(const TOmniMessage&) override { ++Custom; }

 private:
  TThreadPtr<TkvThreadLoopProc> FThread;
};

}  // namespace lmrtest
