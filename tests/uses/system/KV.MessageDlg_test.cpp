#include "KV.MessageDlg.h"

#include <gtest/gtest.h>

#include "KV.Globals.h"
#include "KV.LogList.h"

namespace {

// A dialog that records what it was asked and answers as the test says.
class TScriptedDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  struct TCall {
    String Title, Msg;
    uint8_t AType = 0;
    TkvMsgDlgButtonArray Left, Right;
    int32_t HelpCtx = 0, DefaultResult = 0;
  };
  static inline std::vector<TCall> Calls;
  static inline int32_t Answer = mrNone;
  static inline int32_t Alive = 0;

  TScriptedDlg() { ++Alive; }
  ~TScriptedDlg() override { --Alive; }

  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray& LeftButtons,
                         const TkvMsgDlgButtonArray& RightButtons, int32_t HelpCtx, int32_t DefaultResult) override {
    Calls.push_back({Title, Msg, AType, LeftButtons, RightButtons, HelpCtx, DefaultResult});
    return Answer;
  }
};

class MessageDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    TScriptedDlg::Calls.clear();
    TScriptedDlg::Answer = mrNone;
  }
  void TearDown() override { TkvMessageDlg::RegisterDefaultCreateMethod(nullptr); }
  static void RegisterScripted() {
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TScriptedDlg()); });
  }
};

TEST_F(MessageDlg, ButtonArraysFollowTheFixedOrderWhateverTheBits) {
  struct TCase {
    TMsgDlgButtons Buttons;
    TkvMsgDlgButtonArray Expected;
  };
  const TCase cases[] = {
      {{mbOK, mbCancel}, {{u"OK", 1}, {u"Cancel", 2}}},
      {{mbCancel, mbNo, mbYes}, {{u"Yes", 6}, {u"No", 7}, {u"Cancel", 2}}},
      {{mbHelp}, {}},
      {{}, {}},
      {TMsgDlgButtons::FromBits(0xFFF),
       {{u"Yes", 6},
        {u"No", 7},
        {u"OK", 1},
        {u"Cancel", 2},
        {u"All", 12},
        {u"Yes to &All", 14},
        {u"No to All", 13},
        {u"Abort", 3},
        {u"Retry", 4},
        {u"Ignore", 5},
        {u"Close", 8}}},
  };
  for (const TCase& c : cases) {
    TkvMsgDlgButtonArray a = TkvMessageDlg::ButtonsToVarArray(c.Buttons);
    EXPECT_EQ(a, c.Expected) << "bits " << c.Buttons.ToBits();
    TkvMessageDlg::FinalizeVarArray(a);
    EXPECT_TRUE(a.empty());
  }
  // The set's bits are the stored button values.
  EXPECT_EQ((TMsgDlgButtons{mbYes, mbHelp, mbClose}).ToBits(), 1u + 1024u + 2048u);
}

TEST_F(MessageDlg, TitlesByType) {
  const std::pair<uint8_t, String> cases[] = {{mtWarning, u"Warning"},
                                              {mtError, u"Error"},
                                              {mtInformation, u"Information"},
                                              {mtConfirmation, u"Confirm"},
                                              {mtCustom, u"Application Message"},
                                              {200, u"Application Message"}};
  for (const auto& [type, title] : cases) EXPECT_EQ(TkvMessageDlg::TypeToTitle(type), title) << int(type);
}

TEST_F(MessageDlg, WithoutADialogTheDefaultResultAnswersAndTheQuestionIsLogged) {
  EXPECT_EQ(TkvMessageDlg::kvMessageDlg(u"Overwrite the file \"x\"?", mtConfirmation, mbYesNoCancel, 0, mrCancel),
            mrCancel);
  const String log = TroubleshootingLog().GetText();
  EXPECT_NE(log.find(u"Confirm"), String::npos);
  EXPECT_NE(log.find(u"Overwrite the file \"x\"?"), String::npos);
  EXPECT_NE(log.find(u"Answered: 2"), String::npos);

  // A create method that makes no dialog answers the same way.
  TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(); });
  EXPECT_EQ(TkvMessageDlg::kvMessageDlgEx(u"T", u"M", mtWarning, {}, {{u"Retry", mrRetry}}, 0, 77), 77);
}

TEST_F(MessageDlg, TheRegisteredDialogGetsEveryArgumentAndIsReleased) {
  RegisterScripted();
  TScriptedDlg::Answer = mrNo;
  EXPECT_EQ(TkvMessageDlg::kvMessageDlg(u"Save?", mtWarning, mbYesNo, 42, mrCancel), mrNo);
  ASSERT_EQ(TScriptedDlg::Calls.size(), 1u);
  const TScriptedDlg::TCall& c = TScriptedDlg::Calls[0];
  EXPECT_EQ(c.Title, u"Warning");
  EXPECT_EQ(c.Msg, u"Save?");
  EXPECT_EQ(c.AType, mtWarning);
  EXPECT_TRUE(c.Left.empty());
  EXPECT_EQ(c.Right, (TkvMsgDlgButtonArray{{u"Yes", mrYes}, {u"No", mrNo}}));
  EXPECT_EQ(c.HelpCtx, 42);
  EXPECT_EQ(c.DefaultResult, mrCancel);
  EXPECT_EQ(TScriptedDlg::Alive, 0);

  TScriptedDlg::Answer = mrAll;
  const TkvMsgDlgButtonArray left{{u"Keep &both", 100}};
  EXPECT_EQ(TkvMessageDlg::kvMessageDlgEx(u"Import", u"Replace?", mtCustom, left, {{u"Skip", 101}}, 0, 101), mrAll);
  EXPECT_EQ(TScriptedDlg::Calls[1].Title, u"Import");
  EXPECT_EQ(TScriptedDlg::Calls[1].Left, left);

  TkvMessageDlg::kvShowMessage(u"Done.");
  const TScriptedDlg::TCall& s = TScriptedDlg::Calls[2];
  EXPECT_EQ(s.Title, u"Information");
  EXPECT_EQ(s.AType, mtInformation);
  EXPECT_EQ(s.Right, (TkvMsgDlgButtonArray{{u"OK", mrOk}}));
  EXPECT_EQ(s.DefaultResult, mrOk);
  EXPECT_EQ(s.HelpCtx, 0);
}

}  // namespace
