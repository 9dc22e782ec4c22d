// The profile list's rows load on its refresh thread while the manager renames and deletes
// profiles on the main thread and asks for more refreshes: no pass reads what the main
// thread frees or changes (the sanitizers would see it), row ids stay unique, and the list
// ends showing the profile files left.
#include "LMctrl.ProfileSelector.FMX.h"

#include <gtest/gtest.h>

#include <set>

#include "../ProfilesQtFixture.h"

using namespace lmrtest;

namespace {

class ProfileSelectorThreadsQt : public ProfilesQt {};

TEST_F(ProfileSelectorThreadsQt, RowsLoadWhileTheManagerRenamesAndDeletes) {
  constexpr int kProfiles = 40;
  for (int I = 0; I < kProfiles; ++I) AddProfile(u"P" + IntToStr(I));
  std::unique_ptr<TForm_ProfileMgr> M(TCommonCustomForm::Create<TForm_ProfileMgr>(nullptr));
  TkvProfileSelector* S = M->ProfileSelector;
  Settle(S);
  ASSERT_EQ(S->Names().size(), size_t(kProfiles));
  TlmProfilesMgr Store(*FM);
  Answer(mrYes);
  for (int I = 0; I < kProfiles; ++I) {
    // A pass starts on the refresh thread; the main thread changes the files under it.
    S->RefreshData();
    const String Name = u"P" + IntToStr(I);
    if (I % 3 == 0) {
      M->ProfileSelector->SetSelectedProfile(Name);
      if (S->SelectedRows().size() == 1 && S->SelectedRows()[0].Rec.Name == Name)
        M->SpeedButton_DeleteProfileClick(nullptr);
      else
        Store.DeleteProfileByName(Name);
    } else {
      Store.UpdateProfile(Name, u"R" + IntToStr(I), Shared() + u"R" + IntToStr(I) + u"/", u"Main", String());
    }
    S->SetActiveProfile(u"R" + IntToStr(I));
    if (I % 4 == 0) CheckSynchronize(0);
    M->ProfileSelectorSelChange(nullptr);
  }
  S->RefreshData();
  Settle(S);
  const std::vector<String> Files = ProfileFiles();
  std::vector<String> Shown = S->Names();
  std::sort(Shown.begin(), Shown.end());
  std::vector<String> Sorted = Files;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Shown, Sorted);
  EXPECT_EQ(Files.size(), size_t(kProfiles - (kProfiles + 2) / 3));
  std::set<int64_t> IDs;
  const int32_t Count = S->DataSource()->GetRecordCount();
  for (int32_t I = 1; I <= Count; ++I) IDs.insert(S->DataSource()->GetRowID(I));
  EXPECT_EQ(IDs.size(), size_t(Count)) << "every row its own id";
}

}  // namespace
