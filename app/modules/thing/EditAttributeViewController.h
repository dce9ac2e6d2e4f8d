#pragma once
// The attribute editor: adds an attribute to a thing, edits the key or the
// value of one, sets the value of the unique id, name or picture, chooses
// which attribute serves as one of those, or deletes an attribute. It
// writes through the thing service, tells its opener what changed, and pops
// itself after a successful write. Main thread only.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/thing/ButtonTableViewCell.h"
#include "modules/thing/EditAttributeTableViewCell.h"
#include "modules/thing/ThingTable.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "services/thing/ThingError.h"

namespace platform {
class BarButtonItem;
class ProgressHUD;
}  // namespace platform
namespace plexa {
class Thing;
class ThingService;
}  // namespace plexa

namespace halvane {

class EditAttributeViewControllerDelegate;

class EditAttributeViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public ButtonTableViewCellDelegate,
                                    public EditAttributeDelegate {
 public:
  using LocalizedText = ThingTable::Attribute;

  // The kinds of attribute; each reserved kind has the key under which a
  // new attribute of that kind is made.
  enum class Attribute { uniqueId, name, picture, other };
  static std::string reservedKey(Attribute type);

  struct Mode {
    enum class Kind { edit, select, create };
    Kind kind = Kind::create;
    std::optional<LocalizedText> attribute;
    Attribute type = Attribute::other;
    std::vector<LocalizedText> attributes;

    static Mode edit(std::optional<LocalizedText> attribute, Attribute type) { return {Kind::edit, std::move(attribute), type, {}}; }
    static Mode select(std::optional<LocalizedText> attribute, Attribute type, std::vector<LocalizedText> attributes) {
      return {Kind::select, std::move(attribute), type, std::move(attributes)};
    }
    static Mode create() { return {}; }
  };

  EditAttributeViewController();

  std::shared_ptr<plexa::ThingService> thingService;
  std::weak_ptr<platform::TableView> tableView;
  std::shared_ptr<plexa::Thing> thing;
  Mode mode;
  std::optional<LocalizedText> attribute;
  std::weak_ptr<EditAttributeViewControllerDelegate> delegate;
  std::shared_ptr<platform::BarButtonItem> saveBarButtonItem;

  virtual void saveButtonDidTouch();
  virtual void putAttribute(const std::string& thingId, const LocalizedText& attribute);
  virtual void removeAttribute(const std::string& thingId, const std::string& key);
  // False, after an alert naming the key, when the thing has that key.
  virtual bool isKeyUnused(const std::string& key);

  // Whether the attribute may be renamed and deleted here.
  bool isAttributeEditable() const;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  std::string className() const override { return "EditAttributeViewController"; }

  int numberOfSections(platform::TableView&) override;
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView&, platform::IndexPath indexPath) override;
  void didSelectRowAt(platform::TableView&, platform::IndexPath indexPath) override;

  void buttonTableViewCellDidTouch(ButtonTableViewCell& cell) override;
  void didBeginEditing(EditAttributeTableViewCell& cell) override;
  bool shouldReturn(EditAttributeTableViewCell& cell) override;
  void didChange(AttributeType type, const std::string& text) override;

 private:
  std::shared_ptr<EditAttributeViewController> self();
  // The overlay over the navigation screen while a write runs; each write's
  // answer hides its own, even when this screen is gone by then.
  std::shared_ptr<platform::ProgressHUD> showOverlay();
  void popSelf();
  void reportUpdate(const LocalizedText& attribute, Attribute type);
  void alert(const std::string& message);
  void sendReserved(Attribute type, const std::string& thingId, std::optional<std::string> key, std::optional<std::string> value,
                    const LocalizedText& reported);
  void reservedWritten(const std::expected<void, plexa::ThingError>& result, const LocalizedText& reported, Attribute type);
};

class EditAttributeViewControllerDelegate {
 public:
  virtual ~EditAttributeViewControllerDelegate() = default;
  virtual void didUpdate(const ThingTable::Attribute& attribute, EditAttributeViewController::Attribute type) = 0;
  virtual void didRemove(const std::string& attributeKey) = 0;
};

}  // namespace halvane
