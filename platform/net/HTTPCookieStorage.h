#pragma once
// Cookies held in memory for the life of the process (never written to
// disk): one shared store, looked up by the address a request goes to.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform {

class HTTPCookie {
public:
    struct Properties {
        std::string name;
        std::string value;
        std::string path;
        std::string domain;
        // None: a cookie for the session.
        std::optional<std::chrono::system_clock::time_point> expires;
        bool secure = false;

        friend bool operator==(const Properties&, const Properties&) = default;
    };

    // Nothing unless the name is a token (no blank, control character or
    // separator), the value holds no blank, control character, ";" or ",",
    // the domain is a host name and the path starts with "/".
    static std::optional<HTTPCookie> make(Properties properties);

    const std::string& name() const { return properties_.name; }
    const std::string& value() const { return properties_.value; }
    const std::string& path() const { return properties_.path; }
    // In lower case, without a leading ".".
    const std::string& domain() const { return properties_.domain; }
    const std::optional<std::chrono::system_clock::time_point>& expiresDate() const { return properties_.expires; }
    bool isSecure() const { return properties_.secure; }

    // Sent with a request to the address: its host is the domain or below
    // it, its path is the cookie's path or below it, the cookie has not
    // expired by the clock in force, and a secure cookie goes over https only.
    bool matches(const URL& url) const;

    friend bool operator==(const HTTPCookie&, const HTTPCookie&) = default;

private:
    explicit HTTPCookie(Properties properties) : properties_(std::move(properties)) {}
    Properties properties_;
};

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& shared();

    // Replaces a cookie of the same name, domain and path.
    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    // Every cookie held, in the order set.
    std::vector<HTTPCookie> cookies() const;
    // The cookies a request to the address carries.
    std::vector<HTTPCookie> cookies(const URL& url) const;
    void removeAll();

private:
    mutable std::mutex mutex_;
    std::vector<HTTPCookie> cookies_;
};

}  // namespace platform
