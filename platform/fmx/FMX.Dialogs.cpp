/*
 * Runs the open, save and folder dialogs through the platform's dialog service and turns its
 * answer into the dialog's state. Execute is the one path for both file dialogs: DoExecute, which
 * the save dialog overrides, fetches the names, AcceptFiles checks them against the options, and
 * only then are Files and FileName replaced. A cancelled, refused or failed dialog therefore
 * leaves the earlier choice in place.
 */
#include "FMX.Dialogs.h"

#include <vector>

#include "FMX.Platform.h"
#include "System.IOUtils.h"
#include "System.TypInfo.h"

namespace {

const char16_t* const SAllFilesFilter = u"All files|*";

// Looks the service up anew on each call and raises when there is none, so callers use the result
// without a null check.
Ref<IFMXDialogService> DialogService() {
  Ref<IFMXDialogService> S = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
  if (!S) throw EUnsupportedPlatformService(u"No dialog service");
  return S;
}

// Keeps empty pieces: an empty text gives one empty part and "A|*|" gives three, which lets
// ServiceFilter detect an incomplete pair by the odd count.
std::vector<String> SplitBars(const String& S) {
  std::vector<String> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t Bar = S.find(u'|', Start);
    Parts.push_back(S.substr(Start, Bar == String::npos ? String::npos : Bar - Start));
    if (Bar == String::npos) break;
    Start = Bar + 1;
  }
  return Parts;
}

// Control characters count as blank too, and so does an empty text.
bool IsBlank(const String& S) {
  for (char16_t C : S)
    if (C > u' ') return false;
  return true;
}

}  // namespace

// ===========================================================================
// TOpenDialog
// ===========================================================================

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetDefaultExt(const String& Value) {
  // Kept without its dot.
  FDefaultExt = !Value.empty() && Value[0] == u'.' ? Value.substr(1) : Value;
}

// One pair without patterns, or a name without a partner, discards the whole filter in favour of
// the all-files one. With FilterIndex 2, "Text|*.txt|Images|*.png" becomes
// "Images|*.png|Text|*.txt"; the other pairs keep their order.
String TOpenDialog::ServiceFilter() const {
  if (IsBlank(FFilter)) return SAllFilesFilter;
  const std::vector<String> Parts = SplitBars(FFilter);
  if (Parts.size() % 2 != 0) return SAllFilesFilter;
  std::vector<std::pair<String, String>> Pairs;
  for (size_t K = 0; K < Parts.size(); K += 2) {
    if (IsBlank(Parts[K + 1])) return SAllFilesFilter;
    Pairs.emplace_back(Parts[K], Parts[K + 1]);
  }
  // Index 1 needs no move, and testing for more than 1 first keeps zero and negative values away
  // from the unsigned cast.
  if (FFilterIndex > 1 && size_t(FFilterIndex) <= Pairs.size()) {
    auto Chosen = Pairs[size_t(FFilterIndex - 1)];
    Pairs.erase(Pairs.begin() + (FFilterIndex - 1));
    Pairs.insert(Pairs.begin(), Chosen);
  }
  String R;
  for (const auto& P : Pairs) {
    if (!R.empty()) R += u'|';
    R += P.first + u'|' + P.second;
  }
  return R;
}

bool TOpenDialog::DoExecute(std::vector<String>& Chosen) {
  return DialogService()->DialogOpenFiles(FTitle, FInitialDir, ServiceFilter(), FOptions.Contains(ofAllowMultiSelect),
                                          Chosen);
}

// All or nothing: one name that fails refuses the whole answer. An empty list is refused as well,
// which Execute relies on when it takes the first name.
bool TOpenDialog::AcceptFiles(const std::vector<String>& Chosen) const {
  if (Chosen.empty()) return false;
  for (const String& F : Chosen) {
    if (F.empty()) return false;
    if (FOptions.Contains(ofPathMustExist)) {
      const String Dir = ExtractFileDir(F);
      // A bare file name has no folder part to check, so it passes.
      if (!Dir.empty() && !DirectoryExists(Dir)) return false;
    }
    if (FOptions.Contains(ofFileMustExist) && !FileExists(F)) return false;
  }
  return true;
}

// OnClose runs once DoShow has returned, whether the user chose, cancelled or the service raised;
// an exception goes on to the caller after it.
bool TOpenDialog::Execute() {
  DoShow();
  std::vector<String> Chosen;
  bool Ok;
  try {
    Ok = DoExecute(Chosen);
  } catch (...) {
    DoClose();
    throw;
  }
  // Extra names are cut before the check, so a name that would be dropped cannot cause a refusal.
  if (Ok && !FOptions.Contains(ofAllowMultiSelect) && Chosen.size() > 1) Chosen.resize(1);
  Ok = Ok && AcceptFiles(Chosen);
  if (Ok) {
    FFiles->BeginUpdate();
    FFiles->Clear();
    for (const String& F : Chosen) FFiles->Add(F);
    FFiles->EndUpdate();
    FFileName = Chosen.front();
  }
  DoClose();
  return Ok;
}

// ===========================================================================
// TSaveDialog
// ===========================================================================

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {
  SetOptions(DefaultOpenOptions + TOpenOptions{ofOverwritePrompt});
}

bool TSaveDialog::DoExecute(std::vector<String>& Chosen) {
  String Name = FileName();
  if (!DialogService()->DialogSaveFile(Title(), InitialDir(), ServiceFilter(), Name, Name)) return false;
  // Added before Execute calls AcceptFiles, so the options are checked against the final name:
  // "report" with DefaultExt "txt" is checked as "report.txt".
  if (!Name.empty() && !DefaultExt().empty() && ExtractFileExt(Name).empty()) Name += u"." + DefaultExt();
  Chosen = {Name};
  return true;
}

// ===========================================================================
// SelectDirectory, registration
// ===========================================================================

bool SelectDirectory(const String& Caption, const String& Root, String& Directory) {
  // The service works on a copy, so Directory stays as it was on a cancel or an empty answer.
  String Dir = Directory;
  if (!DialogService()->SelectDirectory(Caption, Root, Dir) || Dir.empty()) return false;
  Directory = Dir;
  return true;
}

void RegisterFmxDialogsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxTypesClasses();
  Publish<TCommonDialog, TFmxObject>()
      .Event(u"OnShow", &TCommonDialog::OnShow)
      .Event(u"OnClose", &TCommonDialog::OnClose);
  // The names stand in the declaration order of TOpenOption; a new option has to be added at the
  // same place in both lists.
  const TTypeInfo* Option = RegisterEnumTypeInfo(
      u"TOpenOption",
      {u"ofReadOnly",         u"ofOverwritePrompt",    u"ofHideReadOnly",        u"ofNoChangeDir",
       u"ofShowHelp",         u"ofNoValidate",         u"ofAllowMultiSelect",    u"ofExtensionDifferent",
       u"ofPathMustExist",    u"ofFileMustExist",      u"ofCreatePrompt",        u"ofShareAware",
       u"ofNoReadOnlyReturn", u"ofNoTestFileCreate",   u"ofNoNetworkButton",     u"ofNoLongNames",
       u"ofOldStyleDialog",   u"ofNoDereferenceLinks", u"ofEnableIncludeNotify", u"ofEnableSizing",
       u"ofDontAddToRecent",  u"ofForceShowHidden"});
  Publish<TOpenDialog, TCommonDialog>()
      .Enum(u"Options", RegisterSetTypeInfo(Option, u"TOpenOptions"), &TOpenDialog::Options, &TOpenDialog::SetOptions,
            DefaultOpenOptions)
      .Str(u"FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName)
      .Str(u"Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter)
      .Ordinal(u"FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex, 1)
      .Str(u"InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
      .Str(u"DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt)
      .Str(u"Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
  Publish<TSaveDialog, TOpenDialog>();
  RegisterClass<TOpenDialog>(u"TOpenDialog");
  RegisterClass<TSaveDialog>(u"TSaveDialog");
}
