// A mouse move through the message hooks: TkvMessageHook::ProcessMessageGlobal with four mouse
// subscribers (build the hook message: positions, the control under the mouse, the capture
// filter; then the broadcast), beside the same hook message, built once, sent through the
// message manager to the same four subscribers (target: the hook path within 1.5 times the
// bare send). Every mouse move takes this path while anyone listens to the mouse. The form
// (40 controls on the fake platform's window) stands for a busy main window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.MessageHook.FMX.h"

namespace {

struct TScene {
  TFakePlatform Platform;
  TForm* Form = nullptr;
  std::vector<int32_t> Ids;
  int64_t Heard = 0;

  TScene() {
    Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    Form->HandleNeeded();
    Form->SetBoundsF(100, 100, 800, 600);
    for (int I = 0; I < 40; ++I) {
      auto* C = new TLayout(Form);
      C->SetBounds(float(I % 8) * 100, float(I / 8) * 110, 90, 100);
      C->SetHitTest(true);
      C->SetParent(Form);
    }
    for (int I = 0; I < 4; ++I)
      Ids.push_back(TkvMessageHook::SubscribeMouse(
          [this](TObject*, TMessageBase* M) { Heard += static_cast<TkvHookMsgMouse*>(M)->FFormPos.X > 0; }));
  }
  ~TScene() {
    for (int32_t Id : Ids) TkvMessageHook::UnsubscribeMouse(Id);
    delete Form;
  }
  // A move to screen point (X, Y) over the form's client area.
  static TWinMessage Move(int X, int Y) {
    TWinMessage M;
    M.Msg = WM_MOUSEMOVE;
    M.LParam = int64_t(uint32_t(uint16_t(X)) | uint32_t(uint16_t(Y)) << 16);
    return M;
  }
};

void BM_ProcessMessageGlobal(benchmark::State& State) {
  TScene S;
  int I = 0;
  for (auto _ : State) {
    const TWinMessage M = TScene::Move(150 + (I & 511), 200 + (I & 255));
    ++I;
    benchmark::DoNotOptimize(TkvMessageHook::ProcessMessageGlobal(S.Form, M));
  }
  State.counters["heard"] = double(S.Heard);
}
BENCHMARK(BM_ProcessMessageGlobal);

void BM_MessageManagerSend(benchmark::State& State) {
  TScene S;
  TkvHookMsgMouse Msg(etMouse, S.Form, TScene::Move(300, 300));
  TMessageManager& Manager = TMessageManager::DefaultManager();
  for (auto _ : State) {
    Manager.SendMessage(S.Form, Msg);
    benchmark::DoNotOptimize(Msg.FHandled);
  }
  State.counters["heard"] = double(S.Heard);
}
BENCHMARK(BM_MessageManagerSend);

}  // namespace

BENCHMARK_MAIN();
