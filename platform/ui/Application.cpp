#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {
std::atomic<InterfaceOrientation> orientation{InterfaceOrientation::portrait};
}

InterfaceOrientation Application::statusBarOrientation() { return orientation.load(); }

void Application::setStatusBarOrientation(InterfaceOrientation value) { orientation.store(value); }

void Application::becomeActive() { NotificationCenter::defaultCenter().post(didBecomeActiveNotification); }

}  // namespace platform
