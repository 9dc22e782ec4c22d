#include "OS.KnownFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An environment variable holding an absolute path; relative values are ignored as
// the XDG rules require.
std::string AbsoluteEnv(const char* Name) {
  const char* v = std::getenv(Name);
  if (!v || v[0] != '/') return {};
  return v;
}

std::string WithSlash(std::string P) {
  if (!P.empty() && P.back() != '/') P.push_back('/');
  return P;
}

std::string Home8() {
  std::string h = AbsoluteEnv("HOME");
  if (!h.empty()) return h;
  long n = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) : 16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && res->pw_dir[0] == '/')
    return res->pw_dir;
  return {};
}

// $XDG_<Var>, else $HOME/<Default>; empty when neither is usable.
std::string XdgBase(const char* Var, const char* Default) {
  std::string v = AbsoluteEnv(Var);
  if (!v.empty()) return WithSlash(v);
  std::string h = Home8();
  if (h.empty()) return {};
  return WithSlash(WithSlash(h) + Default);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/..." or an absolute path), else
// $HOME/Documents.
std::string XdgDocuments() {
  std::string home = Home8();
  std::string config = XdgBase("XDG_CONFIG_HOME", ".config");
  if (!config.empty()) {
    std::ifstream f(config + "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(f, line)) {
      size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line.compare(b, key.size(), key) != 0) continue;
      std::string v = line.substr(b + key.size());
      while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
      if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
      v = v.substr(1, v.size() - 2);
      if (v.rfind("$HOME", 0) == 0) {
        if (home.empty()) continue;
        v = home + v.substr(5);
      }
      if (!v.empty() && v[0] == '/') return WithSlash(v);
    }
  }
  if (home.empty()) return {};
  return WithSlash(home) + "Documents/";
}

// Creates Dir (mode 0700) when missing and checks that it is a directory of ours,
// narrowing a too-open mode. False when it cannot be made safe.
bool EnsurePrivateDir(const std::string& Dir) {
  if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

}  // namespace

String OSKnownFolder(TOSKnownFolder Folder) {
  std::string root = AbsoluteEnv("LUMORASCENE_ROOT");
  if (!root.empty()) {
    root = WithSlash(root);
    switch (Folder) {
      case TOSKnownFolder::ComputerData: return UTF8ToUTF16(root + "computer/");
      case TOSKnownFolder::UserData: return UTF8ToUTF16(root + "user/");
      case TOSKnownFolder::SharedDocuments: return UTF8ToUTF16(root + "shared/");
      case TOSKnownFolder::Temp: return UTF8ToUTF16(root + "temp/");
    }
    return {};
  }
  switch (Folder) {
    case TOSKnownFolder::ComputerData: return UTF8ToUTF16(XdgBase("XDG_DATA_HOME", ".local/share"));
    case TOSKnownFolder::UserData: return UTF8ToUTF16(XdgBase("XDG_CONFIG_HOME", ".config"));
    case TOSKnownFolder::SharedDocuments: return UTF8ToUTF16(XdgDocuments());
    case TOSKnownFolder::Temp: return UTF8ToUTF16(XdgBase("XDG_CACHE_HOME", ".cache"));
  }
  return {};
}

String OSHomeFolder() {
  std::string h = Home8();
  return h.empty() ? String() : UTF8ToUTF16(WithSlash(h));
}

String OSRuntimeFolder() {
  std::string dir;
  std::string root = AbsoluteEnv("LUMORASCENE_ROOT");
  if (!root.empty()) {
    dir = WithSlash(root) + "run";
  } else {
    std::string xdg = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!xdg.empty())
      dir = WithSlash(xdg) + "lumorascene";
    else
      dir = "/tmp/lumorascene-" + std::to_string(static_cast<unsigned long>(geteuid()));
  }
  if (!EnsurePrivateDir(dir)) return {};
  return UTF8ToUTF16(dir + "/");
}

String OSProgramFileName() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return UTF8ToUTF16(std::string_view(buf.data(), static_cast<size_t>(n)));
    buf.resize(buf.size() * 2);
  }
}
