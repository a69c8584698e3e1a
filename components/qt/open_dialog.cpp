#include "components/open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace tamwick {
namespace {

// One choice of a filter: the caption the user sees and the patterns it shows.
struct FilterChoice {
  QString caption;
  QStringList patterns;
};

std::vector<FilterChoice> ParseFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(u'|');
  std::vector<FilterChoice> choices;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    FilterChoice choice{parts[i], {}};
    for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      // Here "*.*" would hide every name without a dot; it is meant to show every file.
      choice.patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    choices.push_back(choice);
  }
  return choices;
}

// Qt takes the patterns from the last parenthesised group and, with HideNameFilterDetails, shows
// only the text before it: the caption, exactly as the filter spells it.
QString NameFilter(const FilterChoice& choice) {
  return choice.caption + QStringLiteral(" (") + choice.patterns.join(u' ') + u')';
}

QFileDialog::FileMode ModeFor(TOpenOptions options) {
  if (options & ofAllowMultiSelect) return QFileDialog::ExistingFiles;
  if (options & ofFileMustExist) return QFileDialog::ExistingFile;
  return QFileDialog::AnyFile;
}

}  // namespace

// Sizes and dates matter when picking game archives: the list shows them, in columns wide enough
// to read, in a dialog big enough for them at the font in use.
void ShowDetails(QFileDialog& dialog) {
  dialog.setViewMode(QFileDialog::Detail);
  if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  const int line = dialog.fontMetrics().height();
  dialog.resize(std::max(dialog.width(), 52 * line), std::max(dialog.height(), 30 * line));
}

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  files_.Clear();

  QFileDialog dialog(owner_ != nullptr ? owner_->window() : nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(ModeFor(options_));

  QStringList nameFilters, captions;
  for (const FilterChoice& choice : ParseFilter(filter_)) {
    nameFilters << NameFilter(choice);
    captions << choice.caption;
  }
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    const auto chosen = std::clamp<qsizetype>(filterIndex_, 1, nameFilters.size());
    dialog.selectNameFilter(nameFilters[chosen - 1]);
  }
  if (!defaultExt_.empty()) dialog.setDefaultSuffix(QString::fromStdString(defaultExt_));

  const QString name = QString::fromStdString(fileName_);
  if (!name.isEmpty()) {
    if (QFileInfo(name).isAbsolute()) dialog.setDirectory(QFileInfo(name).absolutePath());
    dialog.selectFile(name);
  }

  ShowDetails(dialog);

  // The list as the dialog hands it over on acceptance: asked for afterwards, the dialog may
  // already have rebuilt its selection from the view, in the view's order.
  QStringList selected;
  connect(&dialog, &QFileDialog::filesSelected, this,
          [&selected](const QStringList& files) { selected = files; });
  dialog_ = &dialog;
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  dialog_ = nullptr;
  if (!confirmed || selected.isEmpty()) return false;

  for (const QString& file : selected) files_.Add(file.toStdString());
  fileName_ = files_[0];
  // Depending on the Qt version the chosen filter comes back whole or as its caption alone.
  const QString chosenFilter = dialog.selectedNameFilter();
  auto index = nameFilters.indexOf(chosenFilter);
  if (index < 0) index = captions.indexOf(chosenFilter);
  if (index >= 0) filterIndex_ = static_cast<int>(index) + 1;
  return true;
}

}  // namespace tamwick
