#pragma once
// A user service for tests: `me` answers a fixed user the way the real one
// does on the main queue (with the stored session: update the current user
// or make one, save it; with a sign-in's token: a new user, not stored);
// `logout` clears the current user and posts "user-logged-out"; the rest
// does nothing.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/api/ResultView.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthStatus.h"

namespace plexa::testing {

class StandInUserService final : public UserService {
public:
    void authenticate(const std::string&, const std::string&, const Tenant&, bool, UserCompletion) override {}
    void register_(const std::shared_ptr<User>&, const std::string&, const Tenant&, UserCompletion) override {}
    std::shared_ptr<Cancellable> assign(const Workspace&, UserCompletion) override { return nullptr; }
    std::shared_ptr<Cancellable> assign(const std::shared_ptr<User>&, const Workspace&, UserCompletion) override
    {
        return nullptr;
    }
    std::shared_ptr<Cancellable> me(const Tenant& tenant, UserCompletion completion) override
    {
        tenants.push_back(tenant);
        if (!AuthStatus::current()) return nullptr;
        platform::DispatchQueue::main().async([this, completion] {
            if (failure) return completion(std::unexpected(*failure));
            auto user = *User::currentUpdated(ResultView{ResultMap(answer)});
            user->save();
            completion(user);
        });
        return std::make_shared<EmptyCancellable>();
    }
    std::shared_ptr<Cancellable> me(const Tenant& tenant, const std::string& accessToken, UserCompletion completion) override
    {
        tenants.push_back(tenant);
        bearers.push_back(accessToken);
        platform::DispatchQueue::main().async([this, completion] {
            if (failure) return completion(std::unexpected(*failure));
            completion(*User::make(ResultView{ResultMap(answer)}));
        });
        return std::make_shared<EmptyCancellable>();
    }
    void update(const std::shared_ptr<User>&, UserCompletion) override {}
    void update(std::shared_ptr<const platform::Image>, const std::shared_ptr<User>&, ServerCompletion) override {}
    void resetForgottenPassword(const std::string&, const Tenant&, ServerCompletion) override {}
    void changePassword(const std::string&, const std::string&, AuthCompletion) override {}
    void changeEmail(const std::string&, AuthCompletion) override {}
    void logout() override
    {
        if (auto user = User::current()) user->clear();
        platform::NotificationCenter::defaultCenter().post(Notifications::userLoggedOut);
    }

    nlohmann::json answer = nlohmann::json::parse(R"({"__typename": "User", "id": "rq:user:halvane#42",
        "email": "user@halvane.test", "disabled": false, "verified": true,
        "organization": {"__typename": "Organization", "name": "Halvane"}, "labels": []})");
    std::optional<AuthError> failure;
    std::vector<Tenant> tenants;
    // The access token each sign-in's read of its new user carried.
    std::vector<std::string> bearers;
};

} // namespace plexa::testing
