/*
 * Searches the open archive in the background and lists the hits in a pane of the browser. Start
 * builds the query and runs SearchArchive in task_; a Gatherer collects hits on that thread and
 * hands them over in batches, which Take adds to hits_ and to the totals, and Finished takes the
 * last batch with the summary. The list draws its cells from hits_ through CellText, and choosing
 * a hit passes it to OnChoose. ShowCount builds the status text from these shared fields, so it is
 * called after they change.
 */
#include "app/browser_find.h"

#include <chrono>
#include <memory>
#include <utility>

#include "sysutils/display_text.h"
#include "sysutils/plural.h"

namespace tamwick {
namespace {

// The values are positions in kFindColumns, and CellText switches on them; both must keep the same
// order.
enum FindColumn { kFileColumn, kWhereColumn, kFoundColumn };

const std::vector<TListColumn> kFindColumns = {
    {.Caption = "File", .Width = 180},
    {.Caption = "Where", .Width = 90},
    {.Caption = "Found", .Width = 360},
};

// A batch goes to the window once it holds this many hits, or this long after the last one.
constexpr std::size_t kBatchHits = 256;
constexpr auto kBatchPause = std::chrono::milliseconds(100);

// The line with its hit in brackets.
std::string MarkedLine(const SearchHit& hit) {
  // For "hello world" marked at 6 with length 5 this gives "hello [world]". Start and length are
  // cut to the line, so a mark reaching past its end cannot make substr throw.
  if (!hit.text) return "binary";
  const std::string& line = hit.lineText;
  const std::size_t start = std::min(hit.markStart, line.size());
  const std::size_t length = std::min(hit.markLength, line.size() - start);
  return line.substr(0, start) + "[" + line.substr(start, length) + "]" +
         line.substr(start + length);
}

}  // namespace

// What the search thread hands the window at a time.
struct FoundBatch {
  std::vector<SearchHit> hits;  // those still to be listed
  std::uint64_t hitCount = 0;   // every hit of the batch, listed or not
  // A file is counted in the batch that holds its first hit, so adding up batches does not count
  // it twice.
  std::uint64_t filesWithHits = 0;
  std::uint64_t refused = 0;
};

namespace {

// Gathers the hits on the search's thread and reports them in batches.
class Gatherer : public SearchListener {
 public:
  using Send = std::function<void(std::unique_ptr<FoundBatch>)>;
  Gatherer(std::stop_token stop, Send send) : stop_(std::move(stop)), send_(std::move(send)) {}

  bool Found(const SearchHit& hit) override {
    // Counts a file when the index changes, which relies on the hits of one file arriving
    // together.
    if (hit.index != lastIndex_) {
      lastIndex_ = hit.index;
      ++batch_->filesWithHits;
    }
    ++batch_->hitCount;
    // Past the limit hits are still counted but no longer copied, so memory stays bounded while
    // the totals go on rising.
    if (listed_ < kMostHitsListed) {
      batch_->hits.push_back(hit);
      ++listed_;
    }
    if (batch_->hits.size() >= kBatchHits) SendBatch();
    return true;
  }
  void Notice(const SearchNotice& notice) override {
    // A refusal sends nothing by itself; it travels with the next batch or with the rest.
    if (notice.kind == SearchNotice::Kind::kRefused) ++batch_->refused;
  }
  void Searched(std::int32_t, const std::string&) override {
    // Tests hitCount and not hits, so that totals still reach the window once the listing limit is
    // met.
    if (batch_->hitCount > 0 && std::chrono::steady_clock::now() - sent_ >= kBatchPause)
      SendBatch();
  }
  bool StopRequested() override { return stop_.stop_requested(); }

  // Leaves batch_ null, so this must be the last call, after the search has returned.
  std::unique_ptr<FoundBatch> Rest() { return std::exchange(batch_, nullptr); }

 private:
  void SendBatch() {
    send_(std::exchange(batch_, std::make_unique<FoundBatch>()));
    sent_ = std::chrono::steady_clock::now();
  }

  std::stop_token stop_;
  Send send_;
  std::unique_ptr<FoundBatch> batch_ = std::make_unique<FoundBatch>();
  std::int32_t lastIndex_ = 0;
  std::size_t listed_ = 0;
  std::chrono::steady_clock::time_point sent_{};  // the first hit goes at once
};

}  // namespace

BrowserFind::BrowserFind(TForm& form, const browser::ArchiveIndex& index)
    : FindText(form.Control<TEdit>("FindText")),
      FindCase(form.Control<TCheckBox>("FindCase")),
      FindWord(form.Control<TCheckBox>("FindWord")),
      FindHex(form.Control<TCheckBox>("FindHex")),
      FindStart(form.Control<TButton>("FindStart")),
      FindStop(form.Control<TButton>("FindStop")),
      FindClose(form.Control<TButton>("FindClose")),
      FindCount(form.Control<TLabel>("FindCount")),
      FindResults(form.Control<TListView>("FindResults")),
      index_(index) {
  FindResults->SetColumns(kFindColumns);
  FindResults->OnData = [this](int item, int column) { return CellText(item, column); };
  FindResults->OnSelectItem = [this](TObject*) {
    const std::vector<int> selected = FindResults->Selected();
    // Moves on a single selected row; an empty or multiple selection chooses nothing.
    if (selected.size() == 1) Choose(selected.front());
  };
  FindResults->OnActivate = [this](int item) { Choose(item); };
  FindText->OnReturn = [this](TObject*) { Returned(); };
  FindStart->OnClick = [this](TObject*) { Start(); };
  FindStop->OnClick = [this](TObject*) { Stop(); };
  FindClose->OnClick = [this](TObject*) { Close(); };
  ShowPane(false);
}

void BrowserFind::ShowPane(bool shown) {
  for (TControl* control :
       std::initializer_list<TControl*>{FindText, FindCase, FindWord, FindHex, FindStart, FindStop,
                                        FindClose, FindCount, FindResults})
    control->SetVisible(shown);
}

void BrowserFind::Open() {
  // When the pane is already shown, opening it again just returns the focus to the text box.
  if (!shown_) {
    shown_ = true;
    ShowPane(true);
    FindStop->SetEnabled(task_.Busy());
    if (OnShown) OnShown(true);
  }
  FindText->SetFocus();
}

void BrowserFind::Close() {
  // The search is stopped even if the pane is hidden. The hits found so far are kept for the next
  // opening.
  Stop();
  if (!shown_) return;
  shown_ = false;
  ShowPane(false);
  if (OnShown) OnShown(false);
}

// Enter searches; pressed again for the same search, it goes on to the next hit.
void BrowserFind::Returned() {
  if (!task_.Busy() && !hits_.empty() && FindText->Text() == searched_) return Next();
  Start();
}

void BrowserFind::Start() {
  // The old search is cancelled before its results are cleared and a new one begins.
  task_.Cancel();
  hits_.clear();
  hitCount_ = filesWithHits_ = refused_ = 0;
  ended_.clear();
  problem_.clear();
  stopped_ = false;
  chosen_ = -1;
  FindResults->SetItemCount(0);
  SearchQuery query{.text = FindText->Text(),
                    .ignoreCase = FindCase->Checked(),
                    .wholeWord = FindWord->Checked(),
                    .hex = FindHex->Checked()};
  searched_ = query.text;
  // An unusable query ends here with no search running, and problem_ takes the place of the count.
  if (const std::string problem = QueryProblem(query); !problem.empty()) {
    problem_ = "Cannot search for that: " + problem + ".";
    return ShowCount();
  }
  FindStop->SetEnabled(true);
  // The query, the path and disk_ are copied into the closure, so the search does not read those
  // from this object while it runs.
  task_.Start(
      [this, query, archive = index_.path(), disk = disk_](
          std::stop_token stop, const TBackgroundTask::Report& report) -> TBackgroundTask::Finish {
        Gatherer gatherer(stop, [this, &report](std::unique_ptr<FoundBatch> batch) {
          // The batch moves into a shared_ptr because a closure holding a unique_ptr could not be
          // copied.
          report([this, batch = std::shared_ptr<FoundBatch>(std::move(batch))] { Take(*batch); });
        });
        const SearchSummary summary = SearchArchive(archive, query, gatherer, nullptr, *disk);
        // What is left in the gatherer comes back with the summary, so hits short of a full batch
        // are not lost.
        return [this, batch = std::shared_ptr<FoundBatch>(gatherer.Rest()), summary] {
          Finished(*batch, summary);
        };
      });
  ShowCount();
}

void BrowserFind::Stop() {
  if (!task_.Busy()) return;
  task_.Cancel();
  // Keeps the hits already listed and makes the caption begin with "Stopped:".
  stopped_ = true;
  FindStop->SetEnabled(false);
  ShowCount();
}

void BrowserFind::Take(const FoundBatch& batch) {
  hitCount_ += batch.hitCount;
  filesWithHits_ += batch.filesWithHits;
  refused_ += batch.refused;
  if (batch.hits.empty()) return ShowCount();
  hits_.insert(hits_.end(), batch.hits.begin(), batch.hits.end());
  // Passes the new total of rows, not the number just added.
  FindResults->AddItems(static_cast<int>(hits_.size()));
  ShowCount();
}

void BrowserFind::Finished(const FoundBatch& batch, const SearchSummary& summary) {
  Take(batch);
  FindStop->SetEnabled(false);
  if (!summary.unusable.empty()) {
    problem_ = "Cannot search: " + summary.unusable + ".";
  } else if (!summary.malformed.empty()) {
    ended_ = "the directory breaks off: " + summary.malformed;
  }
  ShowCount();
}

// "37 hits in 12 files; 2 refused files skipped."
void BrowserFind::ShowCount() {
  // A problem replaces the whole caption, as a count would mean nothing then.
  if (!problem_.empty()) return FindCount->SetCaption(problem_);
  std::string text = hitCount_ == 0 ? std::string("no hits")
                                    : Plural(hitCount_, "hit", "hits") + " in " +
                                          Plural(filesWithHits_, "file", "files");
  if (task_.Busy()) {
    text = "Searching\u2026 " + text + " so far";
  } else if (stopped_) {
    text = "Stopped: " + text;
  } else if (hitCount_ == 0) {
    text = "No hits";
  }
  // With 5000 hits counted and 2000 held, for example, it adds "; the first 2000 listed".
  if (hitCount_ > hits_.size()) text += "; the first " + std::to_string(hits_.size()) + " listed";
  if (refused_ > 0) text += "; " + Plural(refused_, "refused file", "refused files") + " skipped";
  if (!ended_.empty()) text += "; " + ended_;
  FindCount->SetCaption(text + ".");
}

void BrowserFind::Choose(int item) {
  // choosing_ stops a second pass: Select may report back through OnSelectItem, which calls this
  // method, and OnChoose would then run twice for one choice.
  if (choosing_ || item < 0 || static_cast<std::size_t>(item) >= hits_.size()) return;
  chosen_ = item;
  if (FindResults->Selected() != std::vector<int>{item}) {
    choosing_ = true;
    FindResults->Select(item);
    choosing_ = false;
  }
  if (OnChoose) OnChoose(hits_[static_cast<std::size_t>(item)]);
}

void BrowserFind::Next() {
  if (hits_.empty()) return;
  // Wraps at the end: with 3 hits, 2 leads to (2 + 1) % 3 = 0. With none chosen yet it starts at
  // the first.
  Choose(chosen_ < 0 ? 0 : (chosen_ + 1) % static_cast<int>(hits_.size()));
}

void BrowserFind::Previous() {
  if (hits_.empty()) return;
  const int count = static_cast<int>(hits_.size());
  // Adding count before the remainder keeps it from going negative: with 3 hits, 0 leads to (0 + 3
  // - 1) % 3 = 2.
  Choose(chosen_ < 0 ? count - 1 : (chosen_ + count - 1) % count);
}

std::string BrowserFind::CellText(int item, int column) const {
  if (item < 0 || static_cast<std::size_t>(item) >= hits_.size()) return {};
  const SearchHit& hit = hits_[static_cast<std::size_t>(item)];
  switch (column) {
    case kFileColumn:
      // Hit indexes count from 1 and entry ids from 0, so hit index 1 is entry 0. An index outside
      // the browser's entries falls back to the name carried by the hit.
      return hit.index >= 1 && std::uint32_t(hit.index) <= index_.entryCount()
                 ? index_.ShownPath(static_cast<browser::EntryId>(hit.index - 1))
                 : DisplayText(hit.name);
    case kWhereColumn:
      return hit.text ? "line " + std::to_string(hit.line) : "@" + std::to_string(hit.offset);
    case kFoundColumn:
      return MarkedLine(hit) + (hit.incomplete ? " (incomplete file)" : "");
    default:
      return {};
  }
}

}  // namespace tamwick
