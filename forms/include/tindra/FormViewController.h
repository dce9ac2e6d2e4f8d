#pragma once
// The form screen: a grouped table with one section per form section and
// one row per component, each row the cell of its component's nib. It binds
// components to cells, moves keyboard focus from field to field, keeps the
// focused row above the keyboard and validates the whole form.
//
// TindraViewController is a navigation stack built around one form screen.
//
// Archive and nib constructions are not offered: nothing is archived here.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tindra/FormResources.h"
#include "tindra/ValidationError.h"

#include <memory>
#include <optional>
#include <vector>

namespace tindra {

class BaseCell;
class Component;
class Form;

class FormViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
 public:
  // init(): an empty form (no title, editing, no sections).
  FormViewController();
  // init(with:)
  explicit FormViewController(std::shared_ptr<Form> form);
  ~FormViewController() override;

  std::shared_ptr<platform::TableView> tableView() const { return tableView_; }
  void setTableView(std::shared_ptr<platform::TableView> tableView) { tableView_ = std::move(tableView); }
  const std::shared_ptr<Form>& form() const { return form_; }
  // Stores the form, retitles the screen and reloads the table.
  void setForm(std::shared_ptr<Form> form);

  // The errors of the whole form; the first failing component's first error
  // is shown in an alert, or its row scrolled to and focused.
  virtual std::vector<ValidationError> validate(bool displayAlert);

  // register(component:) and register(components:): the cell nib of each
  // component type, in order. The screen registers the engine's own nibs
  // when its view loads.
  template <ComponentXibRegistrable... T>
  void register_() {
    if (!tableView_) return missingTable("register");
    (tableView_->register_(T::nib(), T::cellReuseIdentifier()), ...);
  }

  virtual void scrollTo(platform::IndexPath indexPath);

  std::optional<double> oldBottomInset() const { return oldBottomInset_; }
  void setOldBottomInset(std::optional<double> inset) { oldBottomInset_ = inset; }

  virtual void keyboardWillShow(const platform::Notification& notification);
  virtual void keyboardWillHide(const platform::Notification& notification);
  // A text field or text view of `cell` started editing: next or done on
  // its return key.
  virtual void textInputDidBeginEditing(platform::View& input, BaseCell& cell);
  // The return key in a text input of `cell`: focus moves to the next
  // component's cell when it can take it, else editing ends.
  virtual bool textInputShouldReturn(platform::View& input, BaseCell& cell);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  int numberOfSections(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  std::optional<std::string> titleForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int) override { return nullptr; }
  void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

  // Ends editing in the table: the focused view in it resigns.
  void endEditing();

 protected:
  static void missingTable(const char* operation);

 private:
  std::shared_ptr<Component> componentAt(platform::IndexPath indexPath) const;
  std::shared_ptr<Component> nextComponent(const Component& component) const;
  void retitle();

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<Form> form_;
  std::optional<double> oldBottomInset_;
  std::optional<platform::NotificationCenter::Token> showToken_;
  std::optional<platform::NotificationCenter::Token> hideToken_;
};

class TindraViewController : public platform::NavigationController {
 public:
  // init(with:): the stack starts with a new form screen of the form.
  explicit TindraViewController(std::shared_ptr<Form> form);

  const std::shared_ptr<FormViewController>& formViewController() const { return formViewController_; }
  const std::shared_ptr<Form>& form() const;
  void setForm(std::shared_ptr<Form> form);
  // The first screen of the stack's answer when it is a form screen, else [].
  virtual std::vector<ValidationError> validate(bool displayAlert);

 private:
  std::shared_ptr<FormViewController> formViewController_;
};

}  // namespace tindra
