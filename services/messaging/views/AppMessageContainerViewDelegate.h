#pragma once
// What an in-app message container tells its owner. The container holds its
// delegate weakly.

#include <memory>

#include "platform/foundation/URLComponents.h"

namespace plexa {

class AppMessageContainerView;
class AppMessageView;
struct AppMessage;

class AppMessageContainerViewDelegate {
public:
    virtual ~AppMessageContainerViewDelegate() = default;

    // A banner finished sliding out; its message.
    virtual void appMessageContainerView(AppMessageContainerView& view, const AppMessage& didClose) = 0;
    // A banner was made, before it joins the container.
    virtual void appMessageContainerView(AppMessageContainerView& view, const std::shared_ptr<AppMessageView>& didDisplay) = 0;
    // Whether the tapped message's action link is opened.
    virtual bool appMessageContainerView(AppMessageContainerView& view, const platform::URLComponents& shouldOpen,
                                         const AppMessage& for_) = 0;
};

} // namespace plexa
