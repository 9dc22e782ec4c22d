#include "TestDVDDisc.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "OS.FileLock.h"
#include "TestRoot.h"

#ifndef LMR_TESTS_BINARY_DIR
#error "LMR_TESTS_BINARY_DIR names the build folder's tests folder"
#endif

namespace lmrtest {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& S) {
  std::string Q = "'";
  for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

std::string LogTail(const std::string& Path) {
  const std::string Log = ReadFileBytes(Path);
  return Log.size() > 4000 ? Log.substr(Log.size() - 4000) : Log;
}

// Makes the disc in Folder + "/disc" unless Folder's recipe stamp equals Script's text.
// Runs under the lock, so that test processes of one build folder make it once.
void MakeDisc(const std::string& Folder, const std::string& Script) {
  const std::string Recipe = ReadFileBytes(Script);
  if (Recipe.empty()) throw std::runtime_error("cannot read " + Script);
  const std::string Stamp = Folder + "/recipe";
  if (ReadFileBytes(Stamp) == Recipe && fs::exists(Folder + "/disc/VIDEO_TS/VIDEO_TS.IFO")) return;
  std::error_code Ignored;
  fs::remove_all(Folder, Ignored);
  const std::string Work = Folder + ".work";
  fs::remove_all(Work, Ignored);
  fs::create_directories(Work);
  const std::string Log = Work + "/author.log";
  const std::string Command = "sh " + Quoted(Script) + " " + Quoted(Work) + " > " + Quoted(Log) + " 2>&1";
  const int Result = std::system(Command.c_str());
  if (Result != 0 || !fs::exists(Work + "/disc/VIDEO_TS/VIDEO_TS.IFO"))
    throw std::runtime_error("authoring the DVD fixture failed (" + std::to_string(Result) + "):\n" + LogTail(Log) +
                             "\n" + LogTail(Work + "/dvdauthor.log"));
  // Only the disc is kept; the clips and pictures it was made from go.
  fs::create_directories(Folder);
  fs::rename(Work + "/disc", Folder + "/disc");
  fs::remove_all(Work, Ignored);
  WriteFileBytes(Stamp, Recipe);
}

// Makes Folder + "/disc.iso" from the disc's folder unless it is there: UDF with the
// DVD-Video file order, which libdvdread needs.
void MakeImage(const std::string& Folder) {
  const std::string Image = Folder + "/disc.iso";
  if (fs::exists(Image)) return;
  const std::string Work = Image + ".work";
  const std::string Log = Folder + "/genisoimage.log";
  const std::string Command = "genisoimage -quiet -dvd-video -V MY_MOVIE_DISC_1 -o " + Quoted(Work) + " " +
                              Quoted(Folder + "/disc") + " > " + Quoted(Log) + " 2>&1";
  const int Result = std::system(Command.c_str());
  if (Result != 0 || !fs::exists(Work))
    throw std::runtime_error("making the DVD image failed (" + std::to_string(Result) + "):\n" + LogTail(Log));
  fs::rename(Work, Image);
}

// Runs Make under the build folder's fixture lock.
template <class F>
void UnderFixtureLock(const std::string& Folder, F Make) {
  const std::string LockPath = Folder + ".lock";
  // Authoring takes seconds; another test process of this build folder may hold the lock
  // meanwhile.
  TOSFd Lock = OSOpenLockFile(LockPath, true, true, 10 * 60 * 1000);
  if (!Lock) throw std::runtime_error("cannot lock " + LockPath + ": errno " + std::to_string(errno));
  try {
    Make();
  } catch (...) {
    OSReleaseLockFile(Lock, LockPath, true);
    throw;
  }
  OSReleaseLockFile(Lock, LockPath, true);
}

std::string FixtureFolder() { return std::string(LMR_TESTS_BINARY_DIR) + "/dvd-fixture"; }

}  // namespace

const std::string& AuthoredDVDDisc() {
  static const std::string Disc = [] {
    const std::string Folder = FixtureFolder();
    UnderFixtureLock(Folder, [&] { MakeDisc(Folder, TestsSourceDir() + "/common/AuthorDVDDisc.sh"); });
    return Folder + "/disc";
  }();
  return Disc;
}

std::string AuthoredVideoTS() { return AuthoredDVDDisc() + "/VIDEO_TS/"; }

const std::string& AuthoredDVDImage() {
  static const std::string Image = [] {
    AuthoredDVDDisc();
    const std::string Folder = FixtureFolder();
    UnderFixtureLock(Folder, [&] { MakeImage(Folder); });
    return Folder + "/disc.iso";
  }();
  return Image;
}

}  // namespace lmrtest
