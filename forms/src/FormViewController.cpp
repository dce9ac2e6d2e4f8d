/*
 * Screen that shows a form as a grouped table: each section of the form is a table section, and
 * each component is a row whose cell is dequeued by the component's reuse identifier and linked to
 * it both ways. Row selection, the return key and validation move focus through the components in
 * form order. Keyboard notifications widen the table's bottom inset so the focused row stays
 * visible, and validation scrolls to and focuses the first failing row, optionally after an alert.
 * The controller must be owned by a shared pointer, since it hands weak references to itself to
 * the table, the notification center and alerts.
 */
#include "tindra/FormViewController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "tindra/BaseCell.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/ViewExtensions.h"

#include <any>
#include <array>
#include <chrono>

namespace tindra {

namespace {

// The engine's cell nibs, in the order the screen registers them.
constexpr std::array<const char*, 14> kFormCellNames = {
    "LabelCell",     "FieldCell",       "NumericFieldCell",        "DecimalFieldCell", "DateFieldCell",
    "BarcodeFieldCell", "ImageCell",    "ImagePickerCell",         "MultipleImagePickerCell",
    "DatePickerCell", "SwitchCell",     "SelectCell",              "SignatureCell",    "TextAreaCell"};

// A stand-in row for a programming error: a cell with nothing in it.
std::shared_ptr<platform::TableViewCell> emptyCell() { return std::make_shared<BaseCell>(); }

template <class T>
std::optional<T> userInfoValue(const platform::Notification& notification, const char* key) {
  // Gives nothing for a missing key or for a stored value of another type, since any_cast needs
  // the exact type: an int stored under a key that is read as double gives nothing.
  const auto entry = notification.userInfo.find(key);
  if (entry == notification.userInfo.end()) return std::nullopt;
  if (const auto* value = std::any_cast<T>(&entry->second)) return *value;
  return std::nullopt;
}

// The bottom of the content and scroll-indicator insets; other edges kept.
void setBottomInsets(platform::TableView& table, double bottom) {
  auto content = table.contentInset();
  content.bottom = bottom;
  table.setContentInset(content);
  auto indicators = table.scrollIndicatorInsets();
  indicators.bottom = bottom;
  table.setScrollIndicatorInsets(indicators);
}

}  // namespace

FormViewController::FormViewController() : FormViewController(Form::make()) {}

// A null form is replaced by an empty one; setForm does the same, and the table methods read form_
// without a null check.
FormViewController::FormViewController(std::shared_ptr<Form> form)
    : tableView_(std::make_shared<platform::TableView>(platform::Rect{}, platform::TableViewStyle::grouped)),
      form_(form ? std::move(form) : Form::make()) {}

FormViewController::~FormViewController() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Observers still registered when the screen goes away without viewWillDisappear are removed
  // here.
  if (showToken_) center.removeObserver(*showToken_);
  if (hideToken_) center.removeObserver(*hideToken_);
}

void FormViewController::missingTable(const char* operation) {
  platform::SystemLog::error(std::string("Form screen: no table view for ") + operation);
}

void FormViewController::retitle() { setTitle(form_->title().value_or(std::string())); }

void FormViewController::setForm(std::shared_ptr<Form> form) {
  form_ = form ? std::move(form) : Form::make();
  retitle();
  if (tableView_) tableView_->reloadData();
}

void FormViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  retitle();
  if (auto* navigation = navigationController()) navigation->navigationBar().setPrefersLargeTitles(true);
  if (!tableView_) return missingTable("viewDidLoad");
  // Each nib is registered under its own name, so a component's reuse identifier must be one of
  // these names for cellForRowAt to get a form cell.
  for (const char* name : kFormCellNames) tableView_->register_(formNib(name), name);
  auto self = std::static_pointer_cast<FormViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  auto root = view();
  tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(tableView_);
  platform::LayoutConstraint::activate({
      tableView_->leftAnchor().constraintEqualTo(root->leftAnchor()),
      tableView_->topAnchor().constraintEqualTo(root->topAnchor()),
      tableView_->rightAnchor().constraintEqualTo(root->rightAnchor()),
      tableView_->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
  });
  // An estimated height combined with automatic height lets each cell size itself from its
  // constraints.
  tableView_->setEstimatedRowHeight(44);
  tableView_->setRowHeight(platform::TableView::automaticDimension);
}

void FormViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::weak_ptr<FormViewController> weak = std::static_pointer_cast<FormViewController>(shared_from_this());
  // The tokens keep repeated appearances from adding a second observer; the weak capture lets the
  // screen be freed while it is still registered.
  if (!showToken_)
    showToken_ = center.addObserver(platform::Keyboard::willShowNotification, [weak](const platform::Notification& n) {
      if (auto self = weak.lock()) self->keyboardWillShow(n);
    });
  if (!hideToken_)
    hideToken_ = center.addObserver(platform::Keyboard::willHideNotification, [weak](const platform::Notification& n) {
      if (auto self = weak.lock()) self->keyboardWillHide(n);
    });
}

void FormViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  auto& center = platform::NotificationCenter::defaultCenter();
  if (showToken_) center.removeObserver(*showToken_);
  if (hideToken_) center.removeObserver(*hideToken_);
  // Cleared so that the next appearance registers again.
  showToken_.reset();
  hideToken_.reset();
}

// --- Table content

int FormViewController::numberOfSections(platform::TableView&) { return static_cast<int>(form_->count()); }

int FormViewController::numberOfRowsInSection(platform::TableView&, int section) {
  // A section out of range gives no rows rather than reading past the end of the form.
  if (section < 0 || static_cast<std::size_t>(section) >= form_->count()) return 0;
  return static_cast<int>((*form_)[static_cast<std::size_t>(section)]->count());
}

std::optional<std::string> FormViewController::titleForHeaderInSection(platform::TableView&, int section) {
  if (section < 0 || static_cast<std::size_t>(section) >= form_->count()) return std::nullopt;
  return (*form_)[static_cast<std::size_t>(section)]->name();
}

std::shared_ptr<Component> FormViewController::componentAt(platform::IndexPath indexPath) const {
  // Both section and row are bounds-checked, so any stray index path yields nullptr instead of an
  // out-of-range read.
  if (indexPath.section < 0 || static_cast<std::size_t>(indexPath.section) >= form_->count()) return nullptr;
  const auto& section = (*form_)[static_cast<std::size_t>(indexPath.section)];
  if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= section->count()) return nullptr;
  return (*section)[static_cast<std::size_t>(indexPath.row)];
}

std::shared_ptr<platform::TableViewCell> FormViewController::cellForRowAt(platform::TableView& tableView,
                                                                          platform::IndexPath indexPath) {
  const auto component = componentAt(indexPath);
  if (!component) {
    platform::SystemLog::error("Form screen: no component for row " + std::to_string(indexPath.section) + "-" +
                               std::to_string(indexPath.row));
    return emptyCell();
  }
  const auto dequeued = tableView.dequeueReusableCell(component->reuseIdentifier(), indexPath);
  const auto cell = std::dynamic_pointer_cast<BaseCell>(dequeued);
  if (!cell) {
    platform::SystemLog::error("Form screen: the cell for " + component->reuseIdentifier() + " is not a form cell");
    return emptyCell();
  }
  // The component and cell are linked before setup and update run, so both see the new component;
  // a reused cell is relinked to its new component on every dequeue.
  component->setBaseCell(cell);
  cell->setBaseComponant(component);
  cell->setup();
  cell->update();
  return cell;
}

void FormViewController::didSelectRowAt(platform::TableView&, platform::IndexPath indexPath) {
  const auto component = componentAt(indexPath);
  if (!component) {
    platform::SystemLog::error("Form screen: a selected row is outside the form");
    return;
  }
  const auto cell = component->baseCell();
  if (!cell) {
    platform::SystemLog::error("Form screen: the selected row of " + component->label() + " has no cell");
    return;
  }
  // A row that can take focus gets it; any other row closes whatever editor is open. The
  // component's own selection handling runs in both cases.
  if (cell->cellCanBecomeFirstResponder())
    cell->cellBecomeFirstResponder();
  else
    endEditing();
  component->didSelect();
}

void FormViewController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
  // Only drags of the form's own table end editing.
  if (&scrollView == tableView_.get()) endEditing();
}

void FormViewController::endEditing() {
  if (!tableView_) return;
  if (auto* focused = findFirstResponder(*tableView_)) focused->resignFirstResponder();
}

// --- Focus chain

std::shared_ptr<Component> FormViewController::nextComponent(const Component& component) const {
  // The next component is the one after this one in the form's flat component order, matched by
  // identity: for a, b, c, b gives c and c gives nullptr, as does a component that is not in the
  // form.
  const auto all = form_->components();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].get() == &component) return i + 1 < all.size() ? all[i + 1] : nullptr;
  return nullptr;
}

void FormViewController::textInputDidBeginEditing(platform::View& input, BaseCell& cell) {
  const auto component = cell.baseComponant();
  if (!component) return;
  // The last component gets a Done key and every other a Next key; text fields and text views are
  // both handled.
  const auto key = nextComponent(*component) ? platform::ReturnKeyType::next : platform::ReturnKeyType::done;
  if (auto* field = dynamic_cast<platform::TextField*>(&input)) field->setReturnKeyType(key);
  if (auto* text = dynamic_cast<platform::TextView*>(&input)) text->setReturnKeyType(key);
}

bool FormViewController::textInputShouldReturn(platform::View&, BaseCell& cell) {
  const auto component = cell.baseComponant();
  if (!component) return true;
  // Focus moves only to the immediately next component; if its cell is gone or cannot take focus,
  // editing ends instead of skipping ahead. True is returned in every case.
  if (const auto next = nextComponent(*component)) {
    if (const auto nextCell = next->baseCell(); nextCell && nextCell->cellCanBecomeFirstResponder()) {
      nextCell->cellBecomeFirstResponder();
      return true;
    }
  }
  endEditing();
  return true;
}

// --- Validation

std::vector<ValidationError> FormViewController::validate(bool displayAlert) {
  // Without a table the form is still validated, but nothing is scrolled, focused or shown.
  if (!tableView_) {
    missingTable("validate");
    return form_->validate();
  }
  // Editing ends before the check, so the field being edited resigns first.
  endEditing();
  auto errors = form_->validate();
  std::shared_ptr<Component> failing;
  // The first component in form order that reports errors is the one scrolled to, and its first
  // error is the one shown.
  for (const auto& component : form_->components())
    if (!component->validationErrors().empty()) {
      failing = component;
      break;
    }
  if (!failing) return errors;
  const auto error = failing->validationErrors().front();
  const auto indexPath = failing->indexPath();
  // Without an alert the failing row is scrolled to at once; a component with no index path is not
  // scrolled to.
  if (!displayAlert) {
    if (indexPath) scrollTo(*indexPath);
    return errors;
  }
  auto alert = std::make_shared<platform::AlertController>(formLocalizedString("FORM_PICTURE_SELECT_ERROR"), error.message(),
                                                           platform::AlertControllerStyle::alert);
  const std::weak_ptr<FormViewController> weak = std::static_pointer_cast<FormViewController>(shared_from_this());
  const std::weak_ptr<Component> weakComponent = failing;
  // The alert's action holds the screen and the component weakly, and it reads the index path
  // again only when the action is tapped.
  alert->addAction(std::make_shared<platform::AlertAction>(
      formLocalizedString("FORM_PICTURE_SELECT_OK"), platform::AlertActionStyle::default_, [weak, weakComponent](platform::AlertAction&) {
        const auto self = weak.lock();
        const auto component = weakComponent.lock();
        if (!self || !component) return;
        if (const auto path = component->indexPath()) self->scrollTo(*path);
      }));
  present(alert, true);
  // The errors are returned while the alert is still showing; the scroll happens later, from the
  // action.
  return errors;
}

void FormViewController::scrollTo(platform::IndexPath indexPath) {
  if (!tableView_) return missingTable("scrollTo");
  const std::weak_ptr<FormViewController> weak = std::static_pointer_cast<FormViewController>(shared_from_this());
  // The scroll runs in a 0.3-second animation; when it completes, the row's cell is asked to take
  // focus, if the table has a cell there and it is a form cell.
  platform::View::animate(
      std::chrono::duration<double>(0.3),
      [this, indexPath] { tableView_->scrollToRow(indexPath, platform::TableViewScrollPosition::top, true); },
      [weak, indexPath](bool) {
        const auto self = weak.lock();
        if (!self || !self->tableView_) return;
        if (const auto cell = std::dynamic_pointer_cast<BaseCell>(self->tableView_->cellForRow(indexPath)))
          cell->cellBecomeFirstResponder();
      });
}

// --- Keyboard

void FormViewController::keyboardWillShow(const platform::Notification& notification) {
  // Acts only when a text input inside a form cell is focused, the notification carries the
  // keyboard's end frame, duration and curve, and the table is in a window.
  if (!tableView_) return;
  auto* focused = findFirstResponder(*tableView_);
  if (!focused) return;
  const auto cell = enclosingCell(*focused);
  if (!cell) return;
  const auto frame = userInfoValue<platform::Rect>(notification, platform::Keyboard::frameEndUserInfoKey);
  const auto duration = userInfoValue<double>(notification, platform::Keyboard::animationDurationUserInfoKey);
  const auto curve = userInfoValue<int>(notification, platform::Keyboard::animationCurveUserInfoKey);
  if (!frame || !duration || !curve || !tableView_->window()) return;
  // From the window's coordinates to those of the table's superview.
  platform::Rect keyboard = *frame;
  if (const auto* superview = tableView_->superview()) {
    // Subtracting the superview's origin in window coordinates moves the keyboard frame into the
    // coordinates of the table's superview.
    const auto origin = superview->convert(platform::Point{0, 0}, nullptr);
    keyboard.origin.x -= origin.x;
    keyboard.origin.y -= origin.y;
  }
  const auto table = tableView_->frame();
  // The overlap is how far the keyboard reaches into the table from its bottom: a table at y 0
  // that is 800 high and a keyboard at y 500 give 300.
  const double overlap = table.origin.y + table.height() - keyboard.origin.y;
  // The inset from before the first keyboard is kept across repeated show notifications, so hiding
  // restores the original inset rather than an enlarged one.
  const double saved = oldBottomInset_.value_or(tableView_->contentInset().bottom);
  oldBottomInset_ = saved;
  // When the existing bottom inset already covers the overlap, nothing changes.
  if (overlap <= saved) return;
  const auto indexPath = tableView_->indexPath(*cell);
  // The animation uses the keyboard's duration with an ease-in-out curve.
  platform::View::animate(std::chrono::duration<double>(*duration), std::chrono::duration<double>(0),
                          platform::AnimationOptions::curveEaseInOut, [this, overlap, indexPath] {
                            setBottomInsets(*tableView_, overlap);
                            if (indexPath) tableView_->scrollToRow(*indexPath, platform::TableViewScrollPosition::none, true);
                          });
}

void FormViewController::keyboardWillHide(const platform::Notification& notification) {
  // Nothing is restored unless a show notification saved an inset; the saved inset is cleared
  // before the animation, so the next show saves afresh.
  if (!tableView_ || !oldBottomInset_) return;
  const auto duration = userInfoValue<double>(notification, platform::Keyboard::animationDurationUserInfoKey);
  // A notification without user info or a duration leaves the saved inset in place for a later
  // hide.
  if (notification.userInfo.empty() || !duration) return;
  const double saved = *oldBottomInset_;
  oldBottomInset_.reset();
  platform::View::animate(std::chrono::duration<double>(*duration), std::chrono::duration<double>(0),
                          platform::AnimationOptions::curveEaseInOut, [this, saved] { setBottomInsets(*tableView_, saved); });
}

// --- Navigation wrapper

TindraViewController::TindraViewController(std::shared_ptr<Form> form)
    : platform::NavigationController(std::make_shared<FormViewController>(std::move(form))),
      formViewController_(std::static_pointer_cast<FormViewController>(viewControllers().front())) {}

const std::shared_ptr<Form>& TindraViewController::form() const { return formViewController_->form(); }

void TindraViewController::setForm(std::shared_ptr<Form> form) { formViewController_->setForm(std::move(form)); }

std::vector<ValidationError> TindraViewController::validate(bool displayAlert) {
  // Validation goes to the root form screen even when other screens are pushed above it; a wrapper
  // whose root is not a form screen returns no errors.
  if (viewControllers().empty()) return {};
  if (auto* first = dynamic_cast<FormViewController*>(viewControllers().front().get())) return first->validate(displayAlert);
  return {};
}

}  // namespace tindra
