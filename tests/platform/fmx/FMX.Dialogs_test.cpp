/*
 * Checks the open and save dialogs and SelectDirectory against a fake dialog service, without
 * showing a window. A test queues the user's answer, runs the dialog, and then compares the
 * request the service recorded and the file names the dialog kept. The answer has to be queued
 * before Execute, which takes it up. A small folder on disk backs the checks that ask whether a
 * path exists.
 */
#include "FMX.Dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "System.SysUtils.h"

namespace {

// The folder holds just songs/amazing.txt. Other names the tests use, such as songs/new.txt or
// missing/x.txt, do not exist on disk, and the path checks depend on that.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxDialogsClasses();
    // The test's own root folder (the test main gives each process a fresh one).
    const char* Root = std::getenv("LUMORASCENE_ROOT");
    ASSERT_NE(Root, nullptr);
    Dir = std::filesystem::path(Root) / "dialogs";
    std::filesystem::create_directories(Dir / "songs");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test looks for it.
    std::ofstream(Dir / "songs" / "amazing.txt") << "grace";
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  String P(const std::string& Rel) const { return UTF8ToUTF16((Dir / Rel).string()); }
  // Queues what the next dialog will return. Accepted = false stands for a cancel.
  void Answer(std::vector<String> Files, bool Accepted = true) {
    Platform.Dialogs->Answers.push_back({Accepted, std::move(Files)});
  }
  TFakePlatform Platform;
  std::filesystem::path Dir;
};

TEST_F(Dialogs, OpenTakesTheChosenFilesAndACancelKeepsThem) {
  TOpenDialog D(nullptr);
  D.SetTitle(u"Open song");
  D.SetInitialDir(P("songs"));
  D.SetFilter(u"Songs|*.txt|All|*");
  Answer({P("songs/amazing.txt"), P("songs/other.txt")});
  ASSERT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), P("songs/amazing.txt"));
  // The answer names two files, but without ofAllowMultiSelect the dialog keeps only the first.
  EXPECT_EQ(D.Files()->GetCount(), 1) << "one file without multi-select";
  const TFakeDialogService::TRequest& R = Platform.Dialogs->Requests.back();
  EXPECT_EQ(R.Title, u"Open song");
  EXPECT_EQ(R.InitialDir, P("songs"));
  EXPECT_EQ(R.Filter, u"Songs|*.txt|All|*");
  EXPECT_FALSE(R.MultiSelect);

  D.SetOptions(D.Options() + TOpenOptions{ofAllowMultiSelect});
  Answer({P("songs/a.txt"), P("songs/b.txt")});
  ASSERT_TRUE(D.Execute());
  EXPECT_TRUE(Platform.Dialogs->Requests.back().MultiSelect);
  ASSERT_EQ(D.Files()->GetCount(), 2);
  EXPECT_EQ(D.Files()->Get(1), P("songs/b.txt"));
  EXPECT_EQ(D.FileName(), P("songs/a.txt"));

  // After a cancel the dialog still has the two files of the earlier answer.
  Answer({}, false);
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName(), P("songs/a.txt"));
  EXPECT_EQ(D.Files()->GetCount(), 2);
}

TEST_F(Dialogs, FiltersWithoutPairsShowAllFilesAndFilterIndexGoesFirst) {
  struct TCase {
    const char16_t* Filter;
    int32_t Index;
    const char16_t* Sent;
  };
  // A filter is pairs of name and mask. An odd count or an empty mask replaces the whole filter
  // with all files. The index counts from 1: index 2 moves the Media pair to the front and keeps
  // the others in order, while 0 and 9 match no pair and change nothing.
  const TCase Cases[] = {
      {u"", 1, u"All files|*"},
      {u"Songs", 1, u"All files|*"},
      {u"Songs|*.txt|Media", 1, u"All files|*"},
      {u"Songs||All|*", 1, u"All files|*"},
      {u"Songs|*.txt", 1, u"Songs|*.txt"},
      {u"Songs|*.txt|Media|*.mp4;*.mov|All|*", 2, u"Media|*.mp4;*.mov|Songs|*.txt|All|*"},
      {u"Songs|*.txt|All|*", 9, u"Songs|*.txt|All|*"},
      {u"Songs|*.txt|All|*", 0, u"Songs|*.txt|All|*"},
  };
  TOpenDialog D(nullptr);
  for (const TCase& C : Cases) {
    D.SetFilter(C.Filter);
    D.SetFilterIndex(C.Index);
    // A cancel is enough here, since the request is recorded whatever the answer.
    Answer({}, false);
    D.Execute();
    EXPECT_EQ(Platform.Dialogs->Requests.back().Filter, C.Sent) << UTF16ToUTF8(C.Filter);
  }
}

TEST_F(Dialogs, AnswersNamingMissingFoldersOrFilesAreRefusedWhenTheyMustExist) {
  struct TCase {
    TOpenOptions Options;
    std::string File;
    bool Accepted;
  };
  const TCase Cases[] = {
      {{ofPathMustExist}, "missing/x.txt", false},
      {{ofPathMustExist}, "songs/new.txt", true},
      {{}, "missing/x.txt", true},
      {{ofFileMustExist}, "songs/new.txt", false},
      {{ofFileMustExist}, "songs/amazing.txt", true},
  };
  for (const TCase& C : Cases) {
    TOpenDialog D(nullptr);
    // A name to recognise: after a refused answer it must still be there.
    D.SetFileName(u"before");
    D.SetOptions(C.Options);
    Answer({P(C.File)});
    EXPECT_EQ(D.Execute(), C.Accepted) << C.File;
    EXPECT_EQ(D.FileName(), C.Accepted ? P(C.File) : String(u"before")) << C.File;
  }
  TSaveDialog S(nullptr);
  S.SetOptions(S.Options() + TOpenOptions{ofPathMustExist});
  Answer({P("missing/service.txt")});
  EXPECT_FALSE(S.Execute());
}

TEST_F(Dialogs, SaveSuggestsTheFileNameAndAddsTheDefaultExtension) {
  TSaveDialog D(nullptr);
  EXPECT_TRUE(D.Options().Contains(ofOverwritePrompt));
  D.SetFileName(u"Sunday");
  // The leading dot is dropped when the extension is stored, so adding it later gives service.lmr
  // with one dot.
  D.SetDefaultExt(u".lmr");
  EXPECT_EQ(D.DefaultExt(), u"lmr");
  struct TCase {
    std::string Chosen;
    std::string Result;
  };
  const TCase Cases[] = {{"songs/service", "songs/service.lmr"}, {"songs/service.txt", "songs/service.txt"}};
  for (const TCase& C : Cases) {
    Answer({P(C.Chosen)});
    ASSERT_TRUE(D.Execute());
    EXPECT_EQ(D.FileName(), P(C.Result));
  }
  // Looks at the first request, because each accepted answer replaces the suggested name.
  EXPECT_EQ(Platform.Dialogs->Requests.front().DefaultName, u"Sunday");
}

TEST_F(Dialogs, SelectDirectoryAndAMissingService) {
  // Chosen works both ways: its old value goes out as the suggested name, and an accepted answer
  // overwrites it. A cancel leaves it as it was.
  String Chosen = P("songs");
  Answer({P("media")});
  EXPECT_TRUE(SelectDirectory(u"Media folder", P(""), Chosen));
  EXPECT_EQ(Chosen, P("media"));
  EXPECT_EQ(Platform.Dialogs->Requests.back().InitialDir, P(""));
  EXPECT_EQ(Platform.Dialogs->Requests.back().DefaultName, P("songs"));
  Answer({}, false);
  EXPECT_FALSE(SelectDirectory(u"Media folder", P(""), Chosen));
  EXPECT_EQ(Chosen, P("media"));

  TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
  TOpenDialog D(nullptr);
  try {
    D.Execute();
    // Reached only if Execute returns normally, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const EUnsupportedPlatformService& E) {
    EXPECT_EQ(E.Message(), u"No dialog service");
  }
  // Puts the same fake service back, so the platform is complete again when the fixture is torn
  // down.
  TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Platform.Dialogs);
}

}  // namespace
