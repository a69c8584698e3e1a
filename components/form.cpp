#include "components/form.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "components/application.h"
#include "components/native_hooks.h"
#include "sysutils/catalogue.h"

namespace tamwick {
namespace {

// The least a control that stretches with its window keeps, and the gap between controls that
// keep to opposite edges, in design units.
constexpr int kLeastStretch = 40;
constexpr int kLeastGap = 8;

}  // namespace

// ---- TControl

TControl::TControl() = default;
TControl::~TControl() = default;

TForm* TControl::Form() const {
  const TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

// What screen readers call a control: its AccessibleName, else its caption by itself (which it
// follows when it changes), else its Name.
void TControl::Create(TWinControl* parent, const TControlRow& row) {
  name_ = row.Name;
  parent_ = parent;
  native_ = MakeNative(row);
  if (row.AccessibleName != nullptr)
    native_->SetAccessibleName(row.AccessibleName);
  else if (*row.Caption == '\0')
    native_->SetAccessibleName(row.Name);
  native_->SetBounds(Form()->Scaled(TRect{row.Left, row.Top, row.Width, row.Height}));
  Load(row);
}

void TControl::Adopt(std::unique_ptr<native::Control> native) {
  native_ = std::move(native);
}

TRect TControl::Bounds() const {
  return native_->Bounds();
}

void TControl::SetBounds(const TRect& bounds) {
  native_->SetBounds(bounds);
}

bool TControl::Visible() const {
  return native_->Visible();
}

bool TControl::Enabled() const {
  return native_->Enabled();
}

void TControl::SetEnabled(bool enabled) {
  native_->SetEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
  native_->SetVisible(visible);
}

void TControl::SetFocus() {
  native_->SetFocus();
}

bool TControl::Focused() const {
  return native_->HasFocus();
}

int TWinControl::ClientWidth() const {
  return Native().ClientWidth();
}

int TWinControl::ClientHeight() const {
  return Native().ClientHeight();
}

TRect TWinControl::ClientArea() const {
  return {0, 0, ClientWidth(), ClientHeight()};
}

// ---- TForm

namespace {

// A table's captions in the user's language; the table itself keeps the English.
std::vector<TControlRow> InLanguage(std::span<const TControlRow> controls) {
  std::vector<TControlRow> rows(controls.begin(), controls.end());
  for (TControlRow& row : rows) {
    if (row.Caption != nullptr && *row.Caption != '\0') row.Caption = Tr(row.Caption);
    if (row.AccessibleName != nullptr) row.AccessibleName = Tr(row.AccessibleName);
  }
  return rows;
}

TFormLayout InLanguage(TFormLayout form) {
  if (form.Caption != nullptr && *form.Caption != '\0') form.Caption = Tr(form.Caption);
  return form;
}

}  // namespace

TForm::TForm(const TFormLayout& designed, std::span<const TControlRow> designedControls)
    : borderStyle_(designed.BorderStyle),
      position_(designed.Position),
      ownWindow_(designed.OwnWindow),
      rows_(InLanguage(designedControls)) {
  const TFormLayout form = InLanguage(designed);
  const std::span<const TControlRow> controls(rows_);
  scale_ = native::LayoutScale(controls);
  std::unique_ptr<native::Window> window = native::MakeWindow(*this, form);
  window_ = window.get();
  Adopt(std::move(window));
  // The client area the table is laid out for, which the window system may not have given the
  // window (Windows makes no window larger than the screen).
  const bool client = form.ClientWidth > 0 && form.ClientHeight > 0;
  designedWidth_ = client ? Scaled(form.ClientWidth) : ClientWidth();
  designedHeight_ = client ? Scaled(form.ClientHeight) : ClientHeight();
  BuildControls(controls);
  SetLeastSize();
  if (ClientWidth() != designedWidth_ || ClientHeight() != designedHeight_) PlaceChildrenOf(this);
}

// The controls go before the form's window, the last made first, so that a panel outlives
// what it holds.
TForm::~TForm() {
  owned_.clear();
  while (!controls_.empty()) controls_.pop_back();
}

// A form makes its window itself, not from a row.
std::unique_ptr<native::Control> TForm::MakeNative(const TControlRow&) {
  return nullptr;
}

int TForm::Scaled(int designUnits) const {
  return static_cast<int>(std::lround(designUnits * scale_));
}

TRect TForm::Scaled(const TRect& designed) const {
  const int left = Scaled(designed.Left), top = Scaled(designed.Top);
  return {left, top, Scaled(designed.Right()) - left, Scaled(designed.Bottom()) - top};
}

void TForm::BuildControls(std::span<const TControlRow> controls) {
  std::vector<std::pair<int, TControl*>> ordered;  // (tab order, control)
  std::vector<TControl*> unordered;
  for (const TControlRow& row : controls) {
    TWinControl* parent = row.Parent != nullptr ? Control<TWinControl>(row.Parent) : this;
    controls_.emplace_back(row.Kind(parent, row));
    TControl* control = controls_.back().get();
    if (row.Align == alClient)
      control->SetBounds(parent == this ? TRect{0, 0, designedWidth_, designedHeight_}
                                        : parent->ClientArea());
    const bool own = parent == this;
    placements_.push_back({control, control->Bounds(), own ? designedWidth_ : parent->ClientWidth(),
                           own ? designedHeight_ : parent->ClientHeight(), row.Anchors, row.Align});
    if (row.Default) defaultButton_ = control;
    if (row.TabOrder >= 0)
      ordered.emplace_back(row.TabOrder, control);
    else if (control->TabStop())
      unordered.push_back(control);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, control] : ordered) tabOrder_.push_back(control);
  tabOrder_.insert(tabOrder_.end(), unordered.begin(), unordered.end());
  window_->SetTabOrder(tabOrder_);
}

// A resizable window can shrink only so far that no control comes to lie on another (see
// LeastClientSize). Captions are left out: they may run on past the edge. Where a screen has no
// room even for that, its panes give up room (SqueezeIntoClient), down to the squeezed least.
// A window whose panes were moved keeps its size (`keepSize`).
void TForm::SetLeastSize(bool keepSize) {
  if (borderStyle_ != bsSizeable) return;
  std::vector<TAnchoredBox> boxes;
  for (const Placement& p : placements_) {
    if (p.control->Parent() != this || !p.control->KeepsRoom()) continue;
    boxes.push_back({p.designed, p.parentDesignedWidth, p.parentDesignedHeight, p.anchors});
  }
  const auto [width, height] = LeastClientSize(boxes, Scaled(kLeastGap), Scaled(kLeastStretch),
                                               designedWidth_, designedHeight_);
  leastWidth_ = keepSize ? std::min(width, ClientWidth()) : width;
  leastHeight_ = keepSize ? std::min(height, ClientHeight()) : height;
  const std::vector<TSqueezedBox> laid = SqueezedBoxes(width, height);
  squeezedWidth_ = std::min(width, SqueezedLeast(laid, 0, width, Scaled(kLeastGap)));
  squeezedHeight_ = std::min(height, SqueezedLeast(laid, 1, height, Scaled(kLeastGap)));
  window_->SetLeastClientSize(leastWidth_, leastHeight_);
}

// The form's own controls (those that fill it aside) as its anchors place them in a client of
// `width` x `height`.
std::vector<TSqueezedBox> TForm::SqueezedBoxes(int width, int height) const {
  std::vector<TSqueezedBox> boxes;
  for (const Placement& p : placements_) {
    if (p.control->Parent() != this || p.align == alClient) continue;
    const TRect current = p.control->Bounds();
    const auto [x, w] =
        AnchorAxis(p.designed.Left, p.designed.Width, current.Width, p.parentDesignedWidth,
                   width - p.parentDesignedWidth, p.anchors & akLeft, p.anchors & akRight);
    const auto [y, h] =
        AnchorAxis(p.designed.Top, p.designed.Height, current.Height, p.parentDesignedHeight,
                   height - p.parentDesignedHeight, p.anchors & akTop, p.anchors & akBottom);
    const bool gives = p.control->Gives();
    boxes.push_back({{x, y, w, h}, p.control->KeepsRoom() || gives, gives});
  }
  return boxes;
}

void TForm::PlaceChildrenOf(const TWinControl* parent) {
  const TRect area = parent->ClientArea();
  const int width = parent->ClientWidth(), height = parent->ClientHeight();
  const bool squeezed = parent == this && (width < leastWidth_ || height < leastHeight_);
  if (squeezed) {
    const int laidWidth = std::max(width, leastWidth_), laidHeight = std::max(height, leastHeight_);
    const std::vector<TRect> placed =
        SqueezeIntoClient(SqueezedBoxes(laidWidth, laidHeight), laidWidth, laidHeight, width,
                          height, Scaled(kLeastGap));
    std::size_t next = 0;
    for (const Placement& p : placements_) {
      if (p.control->Parent() != this) continue;
      p.control->SetBounds(p.align == alClient ? area : placed[next++]);
    }
  }
  for (const Placement& p : placements_) {
    if (squeezed || p.control->Parent() != parent) continue;
    if (p.align == alClient) {
      p.control->SetBounds(area);
      continue;
    }
    const TRect current = p.control->Bounds();
    const auto [x, w] =
        AnchorAxis(p.designed.Left, p.designed.Width, current.Width, p.parentDesignedWidth,
                   width - p.parentDesignedWidth, p.anchors & akLeft, p.anchors & akRight);
    const auto [y, h] =
        AnchorAxis(p.designed.Top, p.designed.Height, current.Height, p.parentDesignedHeight,
                   height - p.parentDesignedHeight, p.anchors & akTop, p.anchors & akBottom);
    p.control->SetBounds({x, y, w, h});
  }
  // A hidden window may hear of its controls' new sizes only when shown; place nested ones now.
  for (const Placement& p : placements_) {
    const TWinControl* holder = p.control->Parent();
    if (holder != parent && holder != nullptr && holder->Parent() == parent)
      PlaceChildrenOf(holder);
  }
  if (parent == this && OnResize) OnResize(this);
}

std::vector<TControl*> TForm::ChildrenOf(const TWinControl* parent) const {
  std::vector<TControl*> children;
  for (const Placement& p : placements_)
    if (p.control->Parent() == parent) children.push_back(p.control);
  return children;
}

TRect TForm::Designed(const TControl& control) const {
  for (const Placement& p : placements_)
    if (p.control == &control) return p.designed;
  return control.Bounds();
}

TRect TForm::Anchored(const TControl& control) const {
  for (const Placement& p : placements_) {
    if (p.control != &control) continue;
    const TWinControl* parent = control.Parent();
    const TRect current = control.Bounds();
    const auto [x, w] = AnchorAxis(
        p.designed.Left, p.designed.Width, current.Width, p.parentDesignedWidth,
        parent->ClientWidth() - p.parentDesignedWidth, p.anchors & akLeft, p.anchors & akRight);
    const auto [y, h] = AnchorAxis(
        p.designed.Top, p.designed.Height, current.Height, p.parentDesignedHeight,
        parent->ClientHeight() - p.parentDesignedHeight, p.anchors & akTop, p.anchors & akBottom);
    return {x, y, w, h};
  }
  return control.Bounds();
}

TAnchors TForm::AnchorsOf(const TControl& control) const {
  for (const Placement& p : placements_)
    if (p.control == &control) return p.anchors;
  return akLeft | akTop;
}

void TForm::MoveControls(const std::vector<std::pair<TControl*, TRect>>& changes) {
  if (changes.empty()) return;
  // A squeezed window's controls lie where the squeeze put them: that is what is moved from, and
  // where their anchors place them from now on.
  if (ClientWidth() < leastWidth_ || ClientHeight() < leastHeight_) {
    for (Placement& p : placements_) {
      if (p.control->Parent() != this || p.align == alClient) continue;
      p.designed = p.control->Bounds();
      p.parentDesignedWidth = ClientWidth();
      p.parentDesignedHeight = ClientHeight();
    }
  }
  for (const auto& [control, by] : changes) {
    for (Placement& p : placements_) {
      if (p.control != control) continue;
      const auto add = [&by](TRect r) {
        return TRect{r.Left + by.Left, r.Top + by.Top, r.Width + by.Width, r.Height + by.Height};
      };
      p.designed = add(p.designed);
      control->SetBounds(add(control->Bounds()));
    }
  }
  SetLeastSize(true);
  PlaceChildrenOf(changes.front().first->Parent());
}

TControl* TForm::FindControl(const std::string& name) const {
  for (const auto& control : controls_)
    if (control->Name() == name) return control.get();
  return nullptr;
}

std::string TForm::Caption() const {
  return window_->Caption();
}

void TForm::SetCaption(const std::string& caption) {
  window_->SetCaption(caption);
}

void TForm::SetClientSize(int width, int height) {
  if (!shownBefore_ && borderStyle_ == bsSizeable) askedClientSize_ = std::pair{width, height};
  window_->SetClientSize(width, height);
  PlaceChildrenOf(this);
}

// The first showing puts the form where its table says, or centred over the main form; every
// showing then fits it into the available area of the screen it opens on (see FitIntoArea), so
// that a place the user chose stays unless it has come to lie off the screen.
void TForm::PlaceOnScreen() {
  TRect outer = window_->OuterFrame();
  const TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  const bool centred = !shownBefore_ && position_ == poMainFormCenter && main != nullptr &&
                       main != this && main->Visible();
  if (centred) {
    const TRect over = main->window_->OuterFrame();
    outer.Left = over.Left + (over.Width - 1) / 2 - outer.Width / 2;
    outer.Top = over.Top + (over.Height - 1) / 2 - outer.Height / 2;
  }
  shownBefore_ = true;
  FitOnScreen(outer, centred ? *main->window_ : *window_);
}

// A screen too small for the least size the table asks lowers it to what the screen holds, no
// further than the panes can give.
bool TForm::FitOnScreen(TRect outer, const native::Window& near) {
  const std::optional<TRect> area = window_->AvailableArea(outer, &near);
  if (!area) return true;
  int leastWidth = leastWidth_, leastHeight = leastHeight_;
  if (borderStyle_ == bsSizeable) {
    const auto [frameWidth, frameHeight] = window_->OuterSize(0, 0);
    leastWidth = std::clamp(area->Width - frameWidth, squeezedWidth_, leastWidth_);
    leastHeight = std::clamp(area->Height - frameHeight, squeezedHeight_, leastHeight_);
    window_->SetLeastClientSize(leastWidth, leastHeight);
  }
  const auto [outerWidth, outerHeight] = window_->OuterSize(leastWidth, leastHeight);
  const TRect fitted =
      FitIntoArea(outer, outerWidth, outerHeight, borderStyle_ == bsSizeable, *area);
  window_->SetOuterFrame(fitted);
  return fitted == outer;
}

bool TForm::FrameChanged() {
  return !Visible() || FitOnScreen(window_->OuterFrame(), *window_);
}

TControl* TForm::FirstInTabOrder() const {
  for (TControl* control : tabOrder_)
    if (control->Enabled() && control->Visible()) return control;
  return nullptr;
}

void TForm::Show() {
  if (!ownWindow_) window_->StayAboveMainForm();
  PlaceOnScreen();
  if (askedClientSize_) {
    const auto [width, height] = *askedClientSize_;
    askedClientSize_.reset();
    SetClientSize(width, height);
    FitOnScreen(window_->OuterFrame(), *window_);
  }
  window_->Show(FirstInTabOrder());
}

void TForm::Hide() {
  window_->Hide();
}

void TForm::CascadeFrom(const TForm& previous) {
  // About a title bar's height at the design's font, so that the one behind shows.
  constexpr int kCascadeStep = 26;
  const TRect before = previous.window_->OuterFrame();
  const TRect own = window_->OuterFrame();
  const int step = Scaled(kCascadeStep);
  const std::optional<TRect> area = window_->AvailableArea(before, previous.window_);
  if (!area) {
    window_->SetOuterFrame({before.Left + step, before.Top + step, own.Width, own.Height});
    return;
  }
  // As small as FitOnScreen would let it become on that screen.
  int leastWidth = own.Width, leastHeight = own.Height;
  if (borderStyle_ == bsSizeable) {
    const auto [frameWidth, frameHeight] = window_->OuterSize(0, 0);
    std::tie(leastWidth, leastHeight) =
        window_->OuterSize(std::clamp(area->Width - frameWidth, squeezedWidth_, leastWidth_),
                           std::clamp(area->Height - frameHeight, squeezedHeight_, leastHeight_));
  }
  window_->SetOuterFrame(
      CascadedFrame(before, own.Width, own.Height, leastWidth, leastHeight, step, *area));
}

void TForm::Close() {
  window_->RequestClose();
}

void TForm::Repaint() {
  window_->Repaint();
}

void TForm::WaitUntilOnScreen(int limitMs) {
  window_->WaitUntilOnScreen(limitMs);
}

int TForm::ShowModal() {
  if (Application != nullptr && Application->Terminated()) {
    modalResult_ = mrCancel;
    return modalResult_;
  }
  modalResult_ = mrNone;
  if (!ownWindow_) window_->StayAboveMainForm();
  PlaceOnScreen();
  inModalLoop_ = true;
  const bool quit = window_->RunModal(FirstInTabOrder());
  inModalLoop_ = false;
  // A request to end the application leaves the loop without an answer, or with the Cancel that
  // it made of this form's close.
  const bool ending =
      quit || modalResult_ == mrNone || (Application != nullptr && Application->Terminated());
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  // The request that this form held up goes through now, or once the running handler returns.
  if (ending && Application != nullptr) Application->Terminate();
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (inModalLoop_ && result != mrNone) window_->EndModalLoop();
}

bool TForm::CloseRequested() {
  if (inModalLoop_) {
    SetModalResult(mrCancel);  // ShowModal hides the form once its loop has ended
    return false;
  }
  if (OnCloseQuery && !OnCloseQuery()) return false;
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    if (Application->InEventHandler()) return false;  // on screen until the handler returns
    return true;
  }
  if (OnClose && Application != nullptr) {
    // After the backend has hidden the window, and outside its close event: the handler may
    // destroy the form.
    Application->Post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.expired() || !OnClose) return;
      const TNotifyEvent handler = OnClose;
      HandleEvent([this, &handler] { handler(this); });
    });
  }
  return true;
}

void TForm::AddShortCut(const TShortCut& key, TNotifyEvent handler) {
  shortCuts_.emplace_back(key, std::move(handler));
  window_->AddShortCut(key);
}

bool TForm::ShortCutPressed(const TShortCut& key) {
  for (const auto& [shortCut, handler] : shortCuts_) {
    if (!(shortCut == key) || !handler) continue;
    const TNotifyEvent run = handler;
    HandleEvent([this, &run] { run(this); });
    return true;
  }
  return false;
}

void TForm::SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler) {
  onDropFiles_ = std::move(handler);
  window_->AcceptDrops(static_cast<bool>(onDropFiles_));
}

void TForm::FilesDropped(const std::vector<std::string>& files) {
  if (!onDropFiles_ || files.empty()) return;
  const auto handler = onDropFiles_;
  HandleEvent([&handler, &files] { handler(files); });
}

TColor TForm::SystemColor(TSystemColor which) const {
  return window_->SystemColor(which);
}

void TForm::MissingControl(const char* name) {
  throw std::logic_error(std::string("form layout has no control '") + name +
                         "' of the requested class");
}

}  // namespace tamwick
