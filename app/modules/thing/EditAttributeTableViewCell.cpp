/*
 * Builds one row of the attribute editor: a label above a text field. configure picks one of three
 * layouts (key, value, or onlyKey, which shows the key as the label with the field empty and
 * disabled). It stores the attribute and type and makes the cell its field's delegate. Field
 * events go to the weak delegate: editing started, each change as the full new text with the type,
 * and return.
 */
#include "modules/thing/EditAttributeTableViewCell.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"

namespace halvane {

EditAttributeTableViewCell::EditAttributeTableViewCell(std::string reuseIdentifier)
    : platform::TableViewCell(std::move(reuseIdentifier)) {
  auto label = std::make_shared<platform::Label>(platform::Rect(16, 4, 288, 18));
  label->setAccessibilityIdentifier("keyLabel");
  contentView().addSubview(label);
  auto field = std::make_shared<platform::TextField>(platform::Rect(16, 24, 288, 30));
  field->setAccessibilityIdentifier("valueTextField");
  contentView().addSubview(field);
  keyLabel = label;
  valueTextField = field;
}

void EditAttributeTableViewCell::configure(const std::optional<ThingTable::Attribute>& attribute_, AttributeType type) {
  // The attribute and type are stored even when the views are gone and the rest is skipped.
  attribute = attribute_;
  attributeType = type;
  auto label = keyLabel.lock();
  auto field = valueTextField.lock();
  if (!label || !field) return;
  const auto bundle = platform::Bundle::main();
  switch (type) {
    case AttributeType::key:
      label->setText(bundle->localizedString("KEY"));
      field->setPlaceholder(bundle->localizedString("KEY"));
      // With no attribute, the field starts empty.
      field->setText(attribute ? attribute->key() : std::string());
      field->setEnabled(true);
      break;
    case AttributeType::value:
      label->setText(bundle->localizedString("VALUE"));
      field->setPlaceholder(bundle->localizedString("VALUE"));
      field->setText(attribute ? attribute->value() : std::string());
      field->setEnabled(true);
      break;
    // Here the key is shown only as the label's text, and the field is blank and cannot be edited.
    case AttributeType::onlyKey:
      label->setText(attribute ? attribute->key() : std::string());
      field->setPlaceholder({});
      field->setText({});
      field->setEnabled(false);
      break;
  }
  // The delegate is set again on each configure, so a reused cell reports to itself.
  // shared_from_this needs the cell to be owned by a shared_ptr.
  field->setDelegate(std::static_pointer_cast<EditAttributeTableViewCell>(shared_from_this()));
}

void EditAttributeTableViewCell::textFieldDidBeginEditing(platform::TextField&) {
  if (auto receiver = delegate.lock()) receiver->didBeginEditing(*this);
}

bool EditAttributeTableViewCell::shouldChangeCharactersIn(platform::TextField& field, platform::TextRange range,
                                                          const std::string& replacement) {
  // Builds the text as it will be after the edit, so the delegate sees the whole new value: "ab"
  // with "c" added at the end gives "abc". When no text comes back, the delegate is not told.
  const auto text = platform::replacingCodePoints(field.text(), range, replacement);
  if (auto receiver = delegate.lock(); receiver && text) receiver->didChange(attributeType, *text);
  // Every edit is allowed; the delegate is only informed of it.
  return true;
}

bool EditAttributeTableViewCell::textFieldShouldReturn(platform::TextField&) {
  auto receiver = delegate.lock();
  // Without a delegate, Return is accepted.
  return receiver ? receiver->shouldReturn(*this) : true;
}

}  // namespace halvane
