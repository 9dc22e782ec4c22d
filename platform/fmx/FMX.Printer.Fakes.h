// A recording printer for tests: while a TFakePrinter lives, the printing service's printer
// device records what is printed instead of printing it (the other devices stay the host's),
// and the print and page set-up dialogs answer with scripted settings.
//   Jobs()       one entry per document: its name, the settings and the pages, each page its
//                size and one line per drawing call ("text 40,38 DejaVu Sans 10 b: Title",
//                "line ...", "rect ...", "picture ...", "picture undecodable ...").
//   PrintAnswer / PageSetupAnswer   what the dialogs return (nullopt: cancelled), and how
//                often each was shown.
// The recording canvas measures with the service's measurer.
#pragma once

#include <optional>
#include <vector>

#include "FMX.Printer.h"

class TFakePrinter {
 public:
  struct TPage {
    float Width = 0;
    float Height = 0;
    std::vector<std::string> Calls;
  };
  struct TJob {
    String DocumentName;
    TPrintSettings Settings;
    std::vector<TPage> Pages;
    bool Ended = false;
    bool Aborted = false;
  };

  TFakePrinter();
  ~TFakePrinter();
  TFakePrinter(const TFakePrinter&) = delete;
  TFakePrinter& operator=(const TFakePrinter&) = delete;

  const std::vector<TJob>& Jobs() const noexcept { return FJobs; }
  std::optional<TPrintSettings> PrintAnswer = TPrintSettings{};
  std::optional<TPrintSettings> PageSetupAnswer;
  int32_t PrintDialogs = 0;
  int32_t PageSetupDialogs = 0;

 private:
  class TDevice;
  TPrinterService::THooks FSaved;
  std::vector<TJob> FJobs;
};
