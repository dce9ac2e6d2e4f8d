#pragma once
// The form engine's resources: the folder "Tindra.bundle" beside the
// library, holding the cell nibs and the "FORM_" texts. Without it, nibs
// come from the main bundle and texts are their keys.

#include "platform/ui/CellReuse.h"
#include "tindra/ComponentType.h"

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
}

namespace tindra {

// Looked for on first use and kept (a test folder set anew looks again);
// none when the folder is absent.
std::shared_ptr<const platform::Bundle> formResourceBundle();
// The cell nib `name`, from the resource bundle, else the main bundle.
platform::NibReference formNib(std::string name);
// The text of `key` in the resource bundle's default table; the key itself
// without a bundle or an entry.
std::string formLocalizedString(std::string_view key);

// Tests: look for "Tindra.bundle" in `folder` instead of the library's
// folder; none goes back to the library's folder. Either way the bundle is
// looked for again on next use.
void setFormResourceFolderForTesting(std::optional<std::filesystem::path> folder);

// Component types with a cell nib: the reuse identifier, which is also the
// nib's and the cell class's name, and the nib.
template <class T>
concept ComponentXibRegistrable = requires {
  { T::cellReuseIdentifier() } -> std::convertible_to<std::string>;
  { T::nib() } -> std::convertible_to<platform::NibReference>;
};

// A component type whose cell nib is named by `Self::cellName`: the reuse
// identifier, the nib's name and the cell class's name all at once.
template <class Self, class Base>
class XibComponentType : public ComponentType<Self, Base> {
 public:
  using ComponentType<Self, Base>::ComponentType;
  static std::string cellReuseIdentifier() { return Self::cellName; }
  static platform::NibReference nib() { return formNib(cellReuseIdentifier()); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
};

}  // namespace tindra
