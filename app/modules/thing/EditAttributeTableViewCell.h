#pragma once
// A row of the attribute editor: a label and a text field that edits the
// working attribute's key or value, or shows a key that cannot be edited.
// Keystrokes, focus and Return go to the cell's delegate (the editor).

#include <memory>
#include <optional>
#include <string>

#include "modules/thing/ThingTable.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace platform {
class Label;
}

namespace halvane {

class EditAttributeTableViewCell;

class EditAttributeDelegate {
 public:
  enum class AttributeType { key, value, onlyKey };
  virtual ~EditAttributeDelegate() = default;
  virtual void didBeginEditing(EditAttributeTableViewCell& cell) = 0;
  virtual bool shouldReturn(EditAttributeTableViewCell& cell) = 0;
  // The field's text is about to become `text`.
  virtual void didChange(AttributeType type, const std::string& text) = 0;
};

class EditAttributeTableViewCell : public platform::TableViewCell, public platform::TextFieldDelegate {
 public:
  static constexpr const char* reuseIdentifier = "EditAttributeCell";
  using AttributeType = EditAttributeDelegate::AttributeType;

  explicit EditAttributeTableViewCell(std::string reuseIdentifier = "EditAttributeCell");

  std::weak_ptr<platform::Label> keyLabel;
  std::weak_ptr<platform::TextField> valueTextField;
  std::optional<ThingTable::Attribute> attribute;
  AttributeType attributeType = AttributeType::key;
  std::weak_ptr<EditAttributeDelegate> delegate;

  void configure(const std::optional<ThingTable::Attribute>& attribute, AttributeType type);

  // Text field delegate.
  void textFieldDidBeginEditing(platform::TextField&) override;
  bool shouldChangeCharactersIn(platform::TextField& field, platform::TextRange range, const std::string& replacement) override;
  bool textFieldShouldReturn(platform::TextField&) override;
};

}  // namespace halvane
