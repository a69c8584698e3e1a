/*
 * Runs the two commands that build an archive, one from an original and a folder, the other from a
 * folder alone. Both copy the request into members, check the output, plan every entry, lay the
 * result out and only then write. Each stage returns early on failure, leaving the reason in the
 * shared summary and in lines sent to the host. The order matters, as each stage reads the members
 * the one before it filled.
 */
#include "archive/repack/repacker.h"

#include "archive/repack/repacker_p.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/plural.h"

namespace tamwick::repack {

void Repacker::Error(const std::string& text) {
  ++summary_.errors;
  host_.Line(RepackLine::kError, text);
}

std::string Repacker::EntryText(std::int32_t index, std::string_view name) const {
  return DisplayText(original_) + ": entry " + std::to_string(index) + " \"" + DisplayText(name) +
         "\"";
}

std::string Repacker::FolderPath(std::string_view path) const {
  std::string full = folderPath_;
  if (!full.empty() && full.back() != '/' && full.back() != kHostRules.separator) {
    full += kHostRules.separator;
  }
  full += ToRuleSeparators(path);
  return DisplayText(full);
}

// Once the host has asked to stop, the answer stays and the host is not asked again.
bool Repacker::Stopped() {
  if (!summary_.stopped && host_.Stop()) summary_.stopped = true;
  return summary_.stopped;
}

// ---- the two commands

void Repacker::Take(const RepackRequest& request) {
  original_ = request.original;
  folderPath_ = request.folder;
  // In place the request's own output is ignored.
  output_ = request.inPlace ? request.original : request.output;
  inPlace_ = request.inPlace;
  add_ = request.add;
  replace_ = request.replace;
  hardLinks_ = request.hardLinks;
  patch_ = request.patch;
}

RepackSummary Repacker::Repack(const RepackRequest& request) {
  Take(request);
  if (!CheckOutput() || !OpenOriginal() || !OpenFolder()) return summary_;
  WalkFolder();
  if (!ReadDirectory() || Stopped()) return summary_;
  PlanExtras();
  // Planning goes on past single errors so that all are told together; this is where they end the
  // repack.
  if (summary_.errors > 0) return summary_;
  if (patch_) {
    KeepOnlyChanged();
  } else {
    NoteNormalised();
  }
  if (!LayOut() || Stopped()) return summary_;
  summary_.entries = static_cast<std::int32_t>(plan_.size() + added_.size());
  summary_.written = Write();
  return summary_;
}

RepackSummary Repacker::Create(const RepackRequest& request) {
  RepackRequest created = request;
  // Without an original and with inPlace off, Take uses the requested output rather than an empty
  // name.
  created.original.clear();
  created.inPlace = false;
  Take(created);
  header_.assign(tgck::kMagic, tgck::kMagicSize);
  // Zeros fill the header after the magic.
  header_.resize(tgck::kHeaderSize, '\0');
  if (!CheckOutput() || !OpenFolder()) return summary_;
  WalkFolder();
  for (const Walked& walked : walked_) {
    // A file that AddFile refuses gets no line here; back() is the entry just added.
    if (AddFile(walked)) {
      host_.Line(RepackLine::kEntry, "added: " + DisplayText(ToRuleSeparators(added_.back().path)));
    }
  }
  if (summary_.errors > 0 || !LayOut() || Stopped()) return summary_;
  summary_.entries = static_cast<std::int32_t>(added_.size());
  summary_.written = Write();
  return summary_;
}

}  // namespace tamwick::repack

namespace tamwick {

using repack::Repacker;

// Each call gets a Repacker of its own, so no plan or count carries over to the next.
RepackSummary RepackArchive(const RepackRequest& request, RepackHost& host, Disk& disk) {
  return Repacker(host, disk).Repack(request);
}

RepackSummary CreateArchive(const RepackRequest& request, RepackHost& host, Disk& disk) {
  return Repacker(host, disk).Create(request);
}

std::string RepackWrittenLine(const RepackSummary& summary, const std::string& output) {
  return Counted(
      "Wrote {2}: {1} entry ({3} unchanged, {4} changed, {5} kept, {6} added)",
      "Wrote {2}: {1} entries ({3} unchanged, {4} changed, {5} kept, {6} added)",
      static_cast<std::uint64_t>(summary.entries),
      {DisplayText(output), std::to_string(summary.unchanged), std::to_string(summary.changed),
       std::to_string(summary.kept), std::to_string(summary.added)});
}

std::string NothingWrittenLine(const std::string& output, const std::string& how) {
  const std::string shown = DisplayText(output);
  if (how.empty()) return Fill(Tr("Nothing written: {1} is as it was."), {shown});
  // The known words have whole sentences of their own to translate, so they must arrive in exactly
  // this English form; anything else is put into the general sentence as it stands.
  if (how == "Interrupted")
    return Fill(Tr("Interrupted: nothing written, {1} is as it was."), {shown});
  if (how == "Stopped") return Fill(Tr("Stopped: nothing written, {1} is as it was."), {shown});
  return Fill(Tr("{1}: nothing written, {2} is as it was."), {how, shown});
}

}  // namespace tamwick
