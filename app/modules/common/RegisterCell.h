#pragma once
// Registers a table's cell class under its reuse identifier: each new cell
// is the storyboard's prototype of that identifier when the storyboard
// still exists and has one of that class, else a plain instance of the
// class.

#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"

#include <memory>

namespace halvane {

template <class Cell>
void registerCell(platform::TableView& table, const std::shared_ptr<platform::Storyboard>& storyboard) {
  std::weak_ptr<platform::Storyboard> weakBoard = storyboard;
  table.register_(
      [weakBoard]() -> std::shared_ptr<platform::TableViewCell> {
        if (auto board = weakBoard.lock())
          if (auto cell = std::dynamic_pointer_cast<Cell>(board->instantiatePrototypeCell(Cell::reuseIdentifier))) return cell;
        return std::make_shared<Cell>();
      },
      Cell::reuseIdentifier);
}

}  // namespace halvane
