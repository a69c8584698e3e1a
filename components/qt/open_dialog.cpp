#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>

#include "components/open_dialog.h"
#include "components/qt/widget.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {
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

// Moves a dialog that Qt centred over its owner back inside the screen once it is shown there.
class KeepOnScreen : public QObject {
 public:
  explicit KeepOnScreen(QWidget& dialog) : QObject(&dialog) { dialog.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      QTimer::singleShot(0, this, [widget = static_cast<QWidget*>(watched)] { Fit(*widget); });
    return false;
  }

 private:
  static void Fit(QWidget& dialog) {
    if (!dialog.isVisible() || dialog.screen() == nullptr) return;
    const QRect frame = dialog.frameGeometry();
    const TRect fitted = FitIntoArea(ToRect(frame), frame.width(), frame.height(), false,
                                     ToRect(dialog.screen()->availableGeometry()));
    if (fitted.Left != frame.x() || fitted.Top != frame.y()) dialog.move(fitted.Left, fitted.Top);
  }
};

}  // namespace

QStringList NameFilters(const std::string& filter, QStringList* captions) {
  QStringList nameFilters;
  for (const FilterChoice& choice : ParseFilter(filter)) {
    nameFilters << NameFilter(choice);
    if (captions != nullptr) *captions << choice.caption;
  }
  return nameFilters;
}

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
  QSize size(std::max(dialog.width(), 52 * line), std::max(dialog.height(), 30 * line));
  // No larger than the screen holds with its frame, which is taken to be its owner's.
  const QWidget* owner = dialog.parentWidget();
  const QScreen* screen = owner != nullptr ? owner->screen() : dialog.screen();
  if (screen != nullptr) {
    QMargins frame(4, 23, 4, 4);
    if (owner != nullptr && owner->windowHandle() != nullptr &&
        !owner->windowHandle()->frameMargins().isNull())
      frame = owner->windowHandle()->frameMargins();
    size = size.boundedTo(screen->availableGeometry().size().shrunkBy(frame));
  }
  dialog.resize(size);
  new KeepOnScreen(dialog);  // the dialog's child
}

namespace {

class OpenDialog : public native::OpenDialog {
 public:
  std::optional<native::OpenAnswer> Run(TForm* owner, const native::OpenRequest& request) override {
    QFileDialog dialog(owner != nullptr ? WidgetOf(owner)->window() : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(ModeFor(request.options));

    QStringList captions;
    const QStringList nameFilters = NameFilters(request.filter, &captions);
    if (!nameFilters.isEmpty()) {
      dialog.setNameFilters(nameFilters);
      const auto chosen = std::clamp<qsizetype>(request.filterIndex, 1, nameFilters.size());
      dialog.selectNameFilter(nameFilters[chosen - 1]);
    }
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Text(request.defaultExt));

    const QString name = Text(request.fileName);
    if (!name.isEmpty()) {
      if (QFileInfo(name).isAbsolute()) dialog.setDirectory(QFileInfo(name).absolutePath());
      dialog.selectFile(name);
    }

    ShowDetails(dialog);

    // The list as the dialog hands it over on acceptance: asked for afterwards, the dialog may
    // already have rebuilt its selection from the view, in the view's order.
    QStringList selected;
    QObject::connect(&dialog, &QFileDialog::filesSelected,
                     [&selected](const QStringList& files) { selected = files; });
    live_ = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    live_ = nullptr;
    if (!confirmed || selected.isEmpty()) return std::nullopt;

    native::OpenAnswer answer{{}, 0};
    for (const QString& file : selected) answer.files.push_back(file.toStdString());
    // Depending on the Qt version the chosen filter comes back whole or as its caption alone.
    const QString chosenFilter = dialog.selectedNameFilter();
    auto index = nameFilters.indexOf(chosenFilter);
    if (index < 0) index = captions.indexOf(chosenFilter);
    if (index >= 0) answer.filterIndex = static_cast<int>(index) + 1;
    return answer;
  }

  QFileDialog* live_ = nullptr;  // the dialog of the running Run
};

}  // namespace

QFileDialog* LiveDialog(const TOpenDialog& dialog) {
  return static_cast<const OpenDialog&>(dialog.Native()).live_;
}

}  // namespace tamwick::qt

std::unique_ptr<tamwick::native::OpenDialog> tamwick::native::MakeOpenDialog() {
  return std::make_unique<qt::OpenDialog>();
}
