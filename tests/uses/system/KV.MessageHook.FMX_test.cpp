// The message hooks' broadcast core and their one host filter, through the fake platform's
// event filter service (the Qt host's own events are tested in qt/KV.MessageHook.Linux_test).
#include "KV.MessageHook.FMX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.MessageHook.Linux.h"

namespace {

using ::testing::ElementsAre;

class KvMessageHook : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    Form->SetBoundsF(100, 50, 300, 200);
  }
  void TearDown() override { delete Form; }

  // A host event of Kind with its Windows record, through the fake's filters; true when a
  // filter swallowed it.
  bool Send(THostEventKind Kind, TMouseButton Button = mbLeft, TShiftState Shift = {}, TPointF Screen = {}) {
    THostEvent E;
    E.Kind = Kind;
    E.Form = Form;
    E.Button = Button;
    E.Shift = Shift;
    E.ScreenPos = Screen;
    WriteHostMessage(E, 1);
    return Platform.EventFilter->Filters.Dispatch(E);
  }

  TFakePlatform Platform;
  TForm* Form = nullptr;
};

TEST_F(KvMessageHook, KindsOfWindowMessages) {
  struct TCase {
    uint32_t Msg;
    TkvEventType Kind;
  };
  for (const TCase& C : {TCase{0x1C, etActivateApp},
                         {0x24, etGetMinMaxInfo},
                         {0x86, etActivateNC},
                         {0x9F, etNone},
                         {0xA0, etMouse},
                         {0xA9, etMouse},
                         {0xAA, etNone},
                         {0x1FF, etNone},
                         {0x200, etMouse},
                         {0x20E, etMouse},
                         {0x20F, etNone},
                         {0x2A3, etMouse},
                         {0x100, etNone}})
    EXPECT_EQ(TkvMessageHook::EventTypeOf(C.Msg), C.Kind) << std::hex << C.Msg;
}

TEST_F(KvMessageHook, MouseMessagesDecodeTheirStateButtonAndShift) {
  using B = TkvMouseButton;
  struct TCase {
    uint32_t Msg;
    uint64_t WParam;
    TkvMouseState State;
    TkvMouseType Type;
    TkvMouseButton Button;
    TShiftState Shift;
  };
  const uint64_t WheelDelta = uint64_t(uint16_t(-120)) << 16;  // high word: not mouse-key flags
  for (const TCase& C : {
           TCase{WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, msOther, mtNorm, B::mbNone, {ssShift, ssLeft}},
           {WM_MOUSEMOVE,
            MK_RBUTTON | MK_MBUTTON | MK_CONTROL,
            msOther,
            mtNorm,
            B::mbNone,
            {ssCtrl, ssRight, ssMiddle}},
           {WM_LBUTTONDOWN, MK_LBUTTON, msDown, mtNorm, B::mbLeft, {ssLeft}},
           {WM_LBUTTONUP, 0, msUp, mtNorm, B::mbLeft, {ssLeft}},
           {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, msOther, mtNorm, B::mbLeft, {ssCtrl, ssLeft, ssDouble}},
           {WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, msDown, mtNorm, B::mbRight, {ssLeft, ssRight}},
           {WM_RBUTTONUP, MK_SHIFT, msUp, mtNorm, B::mbRight, {ssShift, ssRight}},
           {WM_RBUTTONDBLCLK, MK_RBUTTON, msOther, mtNorm, B::mbRight, {ssRight, ssDouble}},
           {WM_MBUTTONDOWN, MK_MBUTTON, msDown, mtNorm, B::mbMiddle, {ssMiddle}},
           {WM_MBUTTONUP, 0, msUp, mtNorm, B::mbMiddle, {ssMiddle}},
           {WM_MBUTTONDBLCLK, 0, msOther, mtNorm, B::mbMiddle, {ssMiddle, ssDouble}},
           {WM_MOUSEWHEEL, WheelDelta | MK_SHIFT | MK_CONTROL, msOther, mtNorm, B::mbNone, {ssShift, ssCtrl}},
           {WM_MOUSEHWHEEL, WheelDelta | MK_MBUTTON, msOther, mtNorm, B::mbNone, {ssMiddle}},
           {WM_XBUTTONDOWN, MK_XBUTTON1 | (1 << 16), msOther, mtNorm, B::mbNone, {}},
           {WM_XBUTTONUP, MK_XBUTTON2 | (2 << 16), msOther, mtNorm, B::mbNone, {}},
           {WM_XBUTTONDBLCLK, MK_XBUTTON1 | MK_LBUTTON, msOther, mtNorm, B::mbNone, {ssLeft}},
           {0xA0, MK_SHIFT, msOther, mtNC, B::mbNone, {ssShift}},  // the non-client ones
           {0xA1, 0, msDown, mtNC, B::mbLeft, {ssLeft}},
           {0xA2, 0, msUp, mtNC, B::mbLeft, {ssLeft}},
           {0xA3, 0, msOther, mtNC, B::mbLeft, {ssLeft, ssDouble}},
           {0xA4, 0, msDown, mtNC, B::mbRight, {ssRight}},
           {0xA5, 0, msUp, mtNC, B::mbRight, {ssRight}},
           {0xA6, 0, msOther, mtNC, B::mbRight, {ssRight, ssDouble}},
           {0xA7, 0, msDown, mtNC, B::mbMiddle, {ssMiddle}},
           {0xA8, 0, msUp, mtNC, B::mbMiddle, {ssMiddle}},
           {0xA9, MK_CONTROL, msOther, mtNC, B::mbMiddle, {ssCtrl, ssMiddle, ssDouble}},
           {WM_MOUSELEAVE, 0, msExit, mtNorm, B::mbNone, {}},
       }) {
    TWinMessage M;
    M.Msg = C.Msg;
    M.WParam = C.WParam;
    const TkvHookMsgMouse H(etMouse, Form, M);
    EXPECT_EQ(H.FMouseState, C.State) << std::hex << C.Msg;
    EXPECT_EQ(H.FMouseType, C.Type) << std::hex << C.Msg;
    EXPECT_EQ(H.FButton, C.Button) << std::hex << C.Msg;
    EXPECT_EQ(H.FShiftState.ToBits(), C.Shift.ToBits()) << std::hex << C.Msg;
  }
}

TEST_F(KvMessageHook, AltComesFromTheHostEventBeingPassedOn) {
  std::vector<TShiftState> Seen;
  const int32_t Id = TkvMessageHook::SubscribeMouse(
      [&](TObject*, TMessageBase* M) { Seen.push_back(static_cast<TkvHookMsgMouse*>(M)->FShiftState); });
  Send(THostEventKind::MouseMove, mbLeft, {ssAlt, ssShift});
  Send(THostEventKind::MouseMove, mbLeft, {ssShift});
  TWinMessage Move;
  Move.Msg = WM_MOUSEMOVE;
  TkvMessageHook::ProcessMessageGlobal(Form, Move);  // outside a host event: no alt
  TkvMessageHook::UnsubscribeMouse(Id);
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0], TShiftState({ssShift, ssAlt}));
  EXPECT_EQ(Seen[1], TShiftState({ssShift}));
  EXPECT_EQ(Seen[2], TShiftState());
}

TEST_F(KvMessageHook, SubscribeOtherWithKeyOrMouseSubscribesNothing) {
  for (TkvEventType Kind : {etKey, etMouse, etNone}) {
    EXPECT_EQ(TkvMessageHook::SubscribeOther([](TObject*, TMessageBase*) { ADD_FAILURE(); }, Kind), 0);
    EXPECT_EQ(TkvMessageHook::SubscriberCount(Kind), 0);
  }
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 0);
  TWinMessage M;
  M.Msg = WM_LBUTTONDOWN;
  EXPECT_TRUE(TkvMessageHook::ProcessMessageGlobal(Form, M));
}

TEST_F(KvMessageHook, SubscriptionsShareOneHostFilterWhileAnyExists) {
  auto Quiet = [](TObject*, TMessageBase*) {};
  const int32_t M1 = TkvMessageHook::SubscribeMouse(Quiet);
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 1);
  EXPECT_TRUE(TkvMessageHookLinux::HookInstalled(WH_MOUSE));
  const int32_t M2 = TkvMessageHook::SubscribeMouse(Quiet);
  const int32_t K = TkvMessageHook::SubscribeKey(Quiet);
  const int32_t A = TkvMessageHook::SubscribeOther(Quiet, etActivateApp);
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 1);
  EXPECT_EQ(TkvMessageHookLinux::HookCount(WH_MOUSE), 2);
  TkvMessageHook::UnsubscribeMouse(M1);
  EXPECT_TRUE(TkvMessageHookLinux::HookInstalled(WH_MOUSE));
  TkvMessageHook::UnsubscribeMouse(M2);
  EXPECT_FALSE(TkvMessageHookLinux::HookInstalled(WH_MOUSE));
  // The key and activation subscribers still need the window procedure's path.
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 1);
  TkvMessageHook::UnsubscribeKey(K);
  TkvMessageHook::UnsubscribeOther(A, etActivateApp);
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 0);
  EXPECT_FALSE(TkvMessageHookLinux::FilterInstalled());
  for (TkvEventType Kind : {etKey, etMouse, etActivateApp}) EXPECT_EQ(TkvMessageHook::SubscriberCount(Kind), 0);
}

TEST_F(KvMessageHook, MouseInputComesOnlyByTheHookButTheLeave) {
  std::vector<std::string> Seen;
  const int32_t Id = TkvMessageHook::SubscribeMouse([&](TObject*, TMessageBase* M) {
    auto* H = static_cast<TkvHookMsgMouse*>(M);
    Seen.push_back(std::to_string(H->FMouseState) + " " + std::to_string(int(H->FFormPos.X)) + "," +
                   std::to_string(int(H->FFormPos.Y)));
  });
  TWinMessage Move;
  Move.Msg = WM_MOUSEMOVE;
  Move.LParam = (60 << 16) | 130;  // screen (130, 60): client (30, 10) of the form at (100, 50)
  EXPECT_TRUE(TkvMessageHook::ProcessMessage(Form, Move));
  EXPECT_TRUE(Seen.empty()) << "a move from the window procedure is not told";
  EXPECT_TRUE(TkvMessageHook::ProcessMessageGlobal(Form, Move));
  TWinMessage Leave;
  Leave.Msg = WM_MOUSELEAVE;
  EXPECT_TRUE(TkvMessageHook::ProcessMessage(Form, Leave));
  EXPECT_TRUE(TkvMessageHook::ProcessMessageGlobal(nullptr, Move)) << "no form: passed, nobody told";
  TkvMessageHook::UnsubscribeMouse(Id);
  const TPointF Client = Form->ScreenToClient(TPointF(130, 60));
  EXPECT_THAT(Seen, ElementsAre("2 " + std::to_string(int(Client.X)) + "," + std::to_string(int(Client.Y)), "3 -1,-1"));
}

TEST_F(KvMessageHook, TheHostFilterSwallowsWhatASubscriberHandles) {
  bool Swallow = true;
  const int32_t Id = TkvMessageHook::SubscribeMouse([&](TObject*, TMessageBase* M) {
    auto* H = static_cast<TkvHookMsgMouse*>(M);
    if (H->FMouseState == msDown) H->SetHandled(Swallow);
  });
  EXPECT_TRUE(Send(THostEventKind::MouseDown, mbLeft, {ssLeft}, TPointF(130, 60)));
  EXPECT_FALSE(Send(THostEventKind::MouseUp, mbLeft, {}, TPointF(130, 60)));
  EXPECT_FALSE(Send(THostEventKind::MouseMove));
  Swallow = false;
  EXPECT_FALSE(Send(THostEventKind::MouseDown, mbRight, {ssRight}, TPointF(130, 60)));
  TkvMessageHook::UnsubscribeMouse(Id);
  EXPECT_FALSE(Send(THostEventKind::MouseDown, mbLeft, {ssLeft}));
}

// A window service that maps every screen point to one client point.
class TFixedPointWindows : public TFakeWindowService {
 public:
  TPointF ScreenToClient(TCommonCustomForm*, const TPointF&) const override { return TPointF(7, 9); }
};

TEST_F(KvMessageHook, AWindowServiceReplacedBetweenMovesMapsTheNextOne) {
  Form->HandleNeeded();
  std::vector<TPointF> Seen;
  const int32_t Id = TkvMessageHook::SubscribeMouse(
      [&](TObject*, TMessageBase* M) { Seen.push_back(static_cast<TkvHookMsgMouse*>(M)->FFormPos); });
  TWinMessage Move;
  Move.Msg = WM_MOUSEMOVE;
  Move.LParam = 130 | (80 << 16);
  TkvMessageHook::ProcessMessageGlobal(Form, Move);

  TPlatformServices& S = TPlatformServices::Current();
  Ref<TFixedPointWindows> Other(new TFixedPointWindows);
  Other->CreateWindow(Form);
  S.RemovePlatformService<IFMXWindowService>();
  S.AddPlatformService<IFMXWindowService>(Ref<IFMXWindowService>(Other.get()));
  TkvMessageHook::ProcessMessageGlobal(Form, Move);
  // Put the fixture's service back before the form goes.
  S.RemovePlatformService<IFMXWindowService>();
  S.AddPlatformService<IFMXWindowService>(Ref<IFMXWindowService>(Platform.Windows.get()));
  Other->DestroyWindow(Form);
  TkvMessageHook::UnsubscribeMouse(Id);

  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_NE(Seen[0], TPointF(7, 9));
  EXPECT_EQ(Seen[1], TPointF(7, 9));
}

}  // namespace
