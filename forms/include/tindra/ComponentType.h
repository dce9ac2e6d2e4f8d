#pragma once
// What every concrete component type gets: factories that return it in a
// std::shared_ptr, and builder methods that return the same pointer so that
// calls chain. A concrete type derives from ComponentType<Itself, Base>,
// Base being BaseComponent or a BaseEditable, and has the constructors of
// its base:
//
//   class NameField : public ComponentType<NameField, BaseEditable<std::string>> {
//    public:
//     using ComponentType::ComponentType;
//   };
//   auto field = NameField::make("Name", [](NameField& f) { f.setId("name"); })
//                    ->onChange([](NameField& f) { ... });
// (Allocated apart from their control block: g++ 12 misreads the virtual
// base of an in-place allocation and warns falsely.)
//
// A callback installed by a builder method holds its component weakly.

#include "tindra/Component.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tindra {

template <class Self, class Base>
class ComponentType : public Base {
 public:
  using Base::Base;
  using Configure = std::function<void(Self&)>;
  using Block = std::function<void(Self&)>;

  // init(withLabel:)
  static std::shared_ptr<Self> make(std::string label) { return adopt(new Self(std::move(label))); }
  // init(withLabel:_:): `configure` runs once, at once, and is not kept.
  static std::shared_ptr<Self> make(std::string label, const Configure& configure) {
    auto component = make(std::move(label));
    if (configure) configure(*component);
    return component;
  }
  // init(withLabel:andDefaultValue:_:)
  template <class B = Base>
    requires requires { typename B::Value; }
  static std::shared_ptr<Self> make(std::string label, std::optional<typename B::Value> defaultValue, const Configure& configure) {
    auto component = adopt(new Self(std::move(label), std::move(defaultValue)));
    if (configure) configure(*component);
    return component;
  }

  std::shared_ptr<Self> onChange(Block block) {
    this->setBlockOnChange(weakCallback(std::move(block)));
    return self();
  }
  std::shared_ptr<Self> onCellSelected(Block block) {
    this->setBlockOnCellSelected(weakCallback(std::move(block)));
    return self();
  }
  std::shared_ptr<Self> onCellUpdated(Block block) {
    this->setBlockOnCellUpdated(weakCallback(std::move(block)));
    return self();
  }
  std::shared_ptr<Self> onValidationChanged(Block block) {
    this->setBlockOnValidationChanged(weakCallback(std::move(block)));
    return self();
  }

 private:
  // Owned as a Component, so the shared-from-this link is made once for
  // every type (through the virtual base, g++ 12 folds the per-type links
  // together and then warns falsely about their sizes).
  static std::shared_ptr<Self> adopt(Self* raw) {
    std::shared_ptr<Component> owner(static_cast<Component*>(raw));
    return std::shared_ptr<Self>(std::move(owner), raw);
  }
  std::shared_ptr<Self> self() { return std::shared_ptr<Self>(this->shared_from_this(), static_cast<Self*>(this)); }
  ComponentCallback weakCallback(Block block) {
    if (!block) return {};
    return [component = std::weak_ptr<Self>(self()), block = std::move(block)] {
      if (auto strong = component.lock()) block(*strong);
    };
  }
};

}  // namespace tindra
