#pragma once
// Which platform service a request goes to, and for which tenant.
//
// A service's raw value is its URL path word; two services are equal when
// their raw values are. The endpoint of a service is the base URL template
// with the tenant as the first label of the host (in place of "%@")
// followed by the path word and "/graphql/".

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plexa {

class Service {
public:
    enum class Case { user, store, thing, scenario, form, installation, appmessage, application, custom };

    // A named case; `custom` gives an empty path word.
    Service(Case kind) : case_(kind) {}
    static Service custom(std::string service) { return Service(Case::custom, std::move(service)); }
    // Always a custom service holding the text, even for a named case's word.
    static Service init(std::string rawValue) { return custom(std::move(rawValue)); }

    Case kind() const { return case_; }
    std::string rawValue() const;

    // The endpoint, or nothing when the tenant is not a plain host label
    // (letters, digits, inner hyphens), the path word is not a service word
    // (letters, digits, "-" and "_"), the base does not end in "/", or the
    // endpoint's host would be anything but the base's host, with the
    // tenant as its first label when the base has "%@". "%@" is replaced as
    // literal text.
    std::optional<std::string> url(std::string_view baseURL, const std::optional<std::string>& tenant) const;

    friend bool operator==(const Service& a, const Service& b) { return a.rawValue() == b.rawValue(); }

private:
    Service(Case kind, std::string custom) : case_(kind), custom_(std::move(custom)) {}
    Case case_;
    std::string custom_;
};

// True for a plain host label: 1 to 63 letters, digits and hyphens, with no
// hyphen first or last. The sign-in screen checks tenant words the same way.
bool isHostLabel(std::string_view text);

// True for a service path word: letters, digits, "-" and "_" only.
bool isServiceWord(std::string_view text);

// Replaces every "%@" in the template by the text, literally.
std::string replacingPlaceholder(std::string_view templateText, std::string_view value);

class Tenant {
public:
    enum class Case { custom, none, automatic, actual };

    Tenant(Case kind) : case_(kind) {}
    static Tenant custom(std::string name) { return Tenant(Case::custom, std::move(name)); }

    Case kind() const { return case_; }
    // custom's name.
    const std::string& name() const { return name_; }

    // none: nothing; automatic: the signed-in user's tenant, else the default;
    // actual: the signed-in user's tenant, else nothing; custom: the name.
    std::optional<std::string> resolved(std::string_view defaultTenant) const;

    friend bool operator==(const Tenant&, const Tenant&) = default;

private:
    Tenant(Case kind, std::string name) : case_(kind), name_(std::move(name)) {}
    Case case_;
    std::string name_;
};

} // namespace plexa

template <>
struct std::hash<plexa::Service> {
    std::size_t operator()(const plexa::Service& service) const { return std::hash<std::string>()(service.rawValue()); }
};
