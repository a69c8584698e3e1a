// Find in files in the browser: a text (or bytes in hex) searched for in every stored file of the
// archive by the engine's search, on a thread of its own, its hits listed as they are found with
// their file, line or offset and the line with the hit in brackets; a count, Stop, and the hit
// chosen handed to the preview. The controls are rows of the browser's layout table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/search/search.h"
#include "browser/archive_index.h"
#include "components/background_task.h"
#include "components/check_box.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"

namespace tamwick {

struct FoundBatch;

// The hits listed at most; the count goes on past them.
inline constexpr std::size_t kMostHitsListed = 10000;

class BrowserFind {
 public:
  // The controls are `form`'s rows named Find*; `index` is the archive searched.
  BrowserFind(TForm& form, const browser::ArchiveIndex& index);
  BrowserFind(const BrowserFind&) = delete;
  BrowserFind& operator=(const BrowserFind&) = delete;

  TEdit* FindText;
  TCheckBox* FindCase;
  TCheckBox* FindWord;
  TCheckBox* FindHex;
  TButton* FindStart;
  TButton* FindStop;
  TButton* FindClose;
  TLabel* FindCount;
  TListView* FindResults;

  // Shows the pane (or hides it) and tells `OnShown`; Open puts the focus in the text box.
  void Open();
  void Close();
  bool Shown() const { return shown_; }
  // Searches for the text with the options ticked, the last search's hits dropped.
  void Start();
  // Ends the search in hand; the hits found so far stay.
  void Stop();
  bool Searching() const { return task_.Busy(); }
  // The next or the previous hit (wrapping round), chosen as a click on it would.
  void Next();
  void Previous();

  const std::vector<SearchHit>& Hits() const { return hits_; }
  // The file system the archive is read from: the host's, unless a test gives its own (which
  // must outlive the searches).
  void UseDisk(Disk& disk) { disk_ = &disk; }

  // The pane appears or goes: the browser makes room for it.
  std::function<void(bool shown)> OnShown;
  // A hit was chosen.
  std::function<void(const SearchHit& hit)> OnChoose;

 private:
  void Take(const FoundBatch& batch);
  void Finished(const FoundBatch& batch, const SearchSummary& summary);
  void ShowPane(bool shown);
  void ShowCount();
  void Choose(int item);
  void Returned();
  std::string CellText(int item, int column) const;

  const browser::ArchiveIndex& index_;
  Disk* disk_ = &HostDisk();
  std::vector<SearchHit> hits_;
  std::uint64_t hitCount_ = 0;
  std::uint64_t filesWithHits_ = 0;
  std::uint64_t refused_ = 0;
  std::string problem_;   // why nothing could be searched
  std::string ended_;     // what the search met on its way, for the count line
  std::string searched_;  // the text of the last search started
  int chosen_ = -1;
  bool shown_ = false;
  bool stopped_ = false;
  bool choosing_ = false;  // the list is told the hit chosen
  TBackgroundTask task_;   // last: its thread ends before the rest goes
};

}  // namespace tamwick
