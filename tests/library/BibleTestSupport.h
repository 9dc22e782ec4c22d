// Test support of the Bible tests: a plug-in folder and a local data folder below the test
// root, and the process-wide installed translations over them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "BibleFixture.h"
#include "LM.BibleTranslations.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace lmrtest {

class BibleFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const String Dir = UTF8ToUTF16(MakeTempDir("bibles"));
    Plugins = Dir + u"/Bibles/";
    Local = Dir + u"/Local/";
    Settings = Dir + u"/Settings/BibleSettings.ini";
    ForceDirectories(Plugins);
    ForceDirectories(Local);
    ForceDirectories(Dir + u"/Settings");
  }
  void TearDown() override { TkvBibleTranslations::FreeBibleTranslations(); }

  TBibleFixtureContent Write(const String& Name, const TBibleFixture& F) { return WriteBibleFile(Plugins + Name, F); }
  // The process-wide table over the folders.
  TkvBibleTranslations& Init() {
    TkvBibleTranslations::InitBibleTranslations(Plugins, Local, Settings);
    return *BibleTranslations();
  }
  static std::string SettingsText(const String& File) { return ReadFileBytes(UTF16ToUTF8(File)); }

  String Plugins, Local, Settings;
};

}  // namespace lmrtest
