// The main window: the help text, the log of the latest batch, and the Extract batch that hands
// every chosen archive to the extraction engine.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "archive/extractor.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/open_dialog.h"

namespace tamwick {

class TTamwickMainForm : public TForm {
  Q_OBJECT

 public:
  TTamwickMainForm();
  ~TTamwickMainForm() override;

  TOpenDialog* SelectFiles;
  TMemo* Memo1;
  TButton* Extract;
  TButton* Exit;

  void ExtractClick(QObject* Sender);
  void ExitClick(QObject* Sender);

  // Unpacks one archive into `targetDir` (which ends with the separator), reporting to the
  // window's extraction host.
  void ExtractArchive(const std::string& archivePath, const std::string& targetDir);

  // The host the engine reports to. Tests wrap the window's own host to inject faults; null puts
  // the window's own host back.
  void SetExtractHost(std::unique_ptr<ExtractHost> host);

 private:
  void WriteHelpText();

  std::unique_ptr<ExtractHost> host_;
  bool batchRunning_ = false;
};

extern TTamwickMainForm* TamwickMainForm;

}  // namespace tamwick
