#pragma once
// Every row of a form. `Component` is the interface; `BaseComponent` holds
// its fields. A component lives in a std::shared_ptr: its section and its
// cell point back to it weakly, and the callbacks the builder methods
// install refer to it weakly, so dropping a form frees all of it.
//
// Ownership runs downward only: form to sections to components, cell to the
// component it shows. `section` and `baseCell` are weak back-references.

#include "platform/ui/CellReuse.h"
#include "tindra/ValidationError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
enum class TableViewRowAnimation;
}

namespace tindra {

class BaseCell;
class Section;

using ComponentCallback = std::function<void()>;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The reuse identifier of the cell that shows the component.
  virtual std::string reuseIdentifier() const = 0;

  virtual std::shared_ptr<Section> section() const = 0;
  virtual void setSection(const std::shared_ptr<Section>& section) = 0;
  virtual std::shared_ptr<BaseCell> baseCell() const = 0;
  virtual void setBaseCell(const std::shared_ptr<BaseCell>& cell) = 0;
  virtual const std::optional<std::string>& id() const = 0;
  virtual void setId(std::optional<std::string> id) = 0;
  virtual const std::string& label() const = 0;
  virtual void setLabel(std::string label) = 0;

  virtual const ComponentCallback& blockOnChange() const = 0;
  virtual void setBlockOnChange(ComponentCallback block) = 0;
  virtual const ComponentCallback& blockOnCellSelected() const = 0;
  virtual void setBlockOnCellSelected(ComponentCallback block) = 0;
  virtual const ComponentCallback& blockOnCellUpdated() const = 0;
  virtual void setBlockOnCellUpdated(ComponentCallback block) = 0;
  virtual const ComponentCallback& blockOnValidationChanged() const = 0;
  virtual void setBlockOnValidationChanged(ComponentCallback block) = 0;

  virtual const std::vector<ValidationError>& validationErrors() const = 0;
  virtual void setValidationErrors(std::vector<ValidationError> errors) = 0;

  virtual std::vector<ValidationError> validate() = 0;
  virtual void reset() = 0;
  virtual bool hasChanges() const = 0;
  virtual void setHasChanges(bool hasChanges) = 0;

  // The row of the component: its section's position in the section's form
  // and its own position in its section. None when a link or a position is
  // missing.
  std::optional<platform::IndexPath> indexPath() const;
  // The row was selected: the cell's didSelect() when there is a cell, then
  // blockOnCellSelected.
  void didSelect();
  // The row in the table of the form screen that shows the cell: deselected,
  // or reloaded. Nothing without a cell, a screen or a row.
  void deselect(bool animated);
  void reload(platform::TableViewRowAnimation with);
};

class BaseComponent : public virtual Component {
 public:
  // init(withLabel:)
  explicit BaseComponent(std::string label) : label_(std::move(label)) {}

  // "None": component types with a cell nib answer their cell's name.
  std::string reuseIdentifier() const override { return "None"; }

  std::shared_ptr<Section> section() const override { return section_.lock(); }
  void setSection(const std::shared_ptr<Section>& section) override { section_ = section; }
  std::shared_ptr<BaseCell> baseCell() const override { return baseCell_.lock(); }
  void setBaseCell(const std::shared_ptr<BaseCell>& cell) override { baseCell_ = cell; }
  const std::optional<std::string>& id() const override { return id_; }
  void setId(std::optional<std::string> id) override { id_ = std::move(id); }
  const std::string& label() const override { return label_; }
  void setLabel(std::string label) override { label_ = std::move(label); }

  const ComponentCallback& blockOnChange() const override { return blockOnChange_; }
  void setBlockOnChange(ComponentCallback block) override { blockOnChange_ = std::move(block); }
  const ComponentCallback& blockOnCellSelected() const override { return blockOnCellSelected_; }
  void setBlockOnCellSelected(ComponentCallback block) override { blockOnCellSelected_ = std::move(block); }
  const ComponentCallback& blockOnCellUpdated() const override { return blockOnCellUpdated_; }
  void setBlockOnCellUpdated(ComponentCallback block) override { blockOnCellUpdated_ = std::move(block); }
  const ComponentCallback& blockOnValidationChanged() const override { return blockOnValidationChanged_; }
  void setBlockOnValidationChanged(ComponentCallback block) override { blockOnValidationChanged_ = std::move(block); }

  const std::vector<ValidationError>& validationErrors() const override { return validationErrors_; }
  void setValidationErrors(std::vector<ValidationError> errors) override { validationErrors_ = std::move(errors); }

  // A component without a value has nothing to validate or reset.
  std::vector<ValidationError> validate() override { return {}; }
  void reset() override {}
  bool hasChanges() const override { return hasChanges_; }
  void setHasChanges(bool hasChanges) override { hasChanges_ = hasChanges; }

 private:
  std::weak_ptr<Section> section_;
  std::weak_ptr<BaseCell> baseCell_;
  std::optional<std::string> id_;
  std::string label_;
  ComponentCallback blockOnChange_;
  ComponentCallback blockOnCellSelected_;
  ComponentCallback blockOnCellUpdated_;
  ComponentCallback blockOnValidationChanged_;
  std::vector<ValidationError> validationErrors_;
  bool hasChanges_ = false;
};

// Runs a callback from a copy, so the callback may replace itself.
inline void callComponentCallback(const ComponentCallback& callback) {
  if (!callback) return;
  const ComponentCallback running = callback;
  running();
}

}  // namespace tindra
