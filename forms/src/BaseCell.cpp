/*
 * Finds the form screen that shows a cell by walking up the responder chain, returning the first
 * FormViewController met as a shared pointer, or null.
 */
#include "tindra/BaseCell.h"

#include "tindra/FormViewController.h"

namespace tindra {

std::shared_ptr<FormViewController> BaseCell::formViewController() const {
  for (const platform::Responder* current = this; current; current = current->nextResponder())
    if (const auto* screen = dynamic_cast<const FormViewController*>(current))
      return std::static_pointer_cast<FormViewController>(const_cast<FormViewController*>(screen)->weak_from_this().lock());
  return nullptr;
}

}  // namespace tindra
