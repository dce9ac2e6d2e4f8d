#pragma once
// Walks over views that the form screen needs.

#include <memory>

namespace platform {
class View;
}

namespace tindra {

class BaseCell;

// The view itself when it holds keyboard focus, else the first such view
// among its subviews, depth first; none when no view of the tree has focus.
platform::View* findFirstResponder(platform::View& view);
// From the view up through its superviews: the first table cell met, when
// it is a BaseCell; none otherwise.
std::shared_ptr<BaseCell> enclosingCell(platform::View& view);
// The round look of the buttons drawn over pictures and camera views: corner
// radius half the height, a soft black shadow 2 points down, no clipping.
void applyRoundButtonStyle(platform::View& button);

}  // namespace tindra
