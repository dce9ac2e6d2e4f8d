// plexa: a look at the services library's foundation from the command line.
//
//   plexa log on|off [--level info|debug|warning|error] MESSAGE
//   plexa date SECONDS            seconds since 1970 as a platform date text
//   plexa parse-date TEXT         a platform date text as the same instant in GMT
//   plexa device-id               the device identifier kept in the keychain
//   plexa download URL PATH      "stored" with the file date, "notModified", or the error
//   plexa history                records a made-up scan (code ABCDEFGHI and a thing)
//                                 on every run, then lists the stored ones
//   plexa graphql --base TEMPLATE --tenant NAME --service WORD --document FILE
//                 [--variables JSON] [--token ACCESS_TOKEN]
//                                 sends the document to the service's endpoint
//                                 for the tenant and prints the endpoint, the
//                                 operation's type (query or mutation, read
//                                 from the document), the headers sent, then
//                                 the data or the error
//   plexa scenario CODE --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]
//                                 resolves a tag code and prints the scan, or
//                                 the error with its alert texts
//   plexa store list|get NAME|put FILE NAME|mv NAME NEW_NAME|rm NAME
//               --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN] [--bucket NAME]
//                                 the file store: the listing, a download into
//                                 the local cache (each answer: the local path
//                                 or the error), an upload (the link), a rename
//                                 or a delete
//   plexa thing get ID | thing list [--filter JSON] [--sort JSON]
//               --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]
//                                 one thing with its attributes, or a page of
//                                 things (the page figures, then each thing's
//                                 id, name, unique id and labels)
//   plexa user authenticate EMAIL PASSWORD --base TEMPLATE [--tenant NAME]
//                                 signs in through the user service, in place
//                                 of whoever the home has signed in, and prints
//                                 the user with its workspaces and the sign-in
//                                 cookie; it takes no --token (the session it
//                                 stores is the home's own)
//   plexa user me --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]
//                                 reads the signed-in user (or the token's) and
//                                 prints it the same way
//   plexa application --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]
//                                 fetches the application's record and prints
//                                 its ids, versions and the two version flags
//                                 (nil when unknown), or the error's name
//   plexa form show TEMPLATE THING | form draft TEMPLATE THING ID=TEXT...
//              --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]
//                                 resolves the form template for the thing with
//                                 the last local draft applied and prints each
//                                 section and component (class, id, label,
//                                 value, validation messages); draft sets the
//                                 given text values and saves a local draft
//
// A command that talks to the platform acts for whoever the home has signed
// in (nobody included), or with --token for the token's person alone, held
// in memory. When the home's session cannot be decided (the settings or the
// keychain cannot be read, another program holding it), the command fails
// with one line and does nothing: it never acts as nobody in place of the
// person signed in. What a command stores for that person (a draft, the
// person read again) is stored for them or not at all: when another program
// signs in or out on the home while the command works, and the command finds
// it, it says that the home's session changed and that nothing was stored,
// and fails. An end of a session a run makes (what is left of a
// session with no person stored, an ended session whose removal was still
// owed and that a sign-in replaces, a session granted to a sign-in that could
// not store it) is told to the identity server of its realm before the
// program ends. A live session a sign-in replaces is not told.

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/RunLoop.h"
#include "services/auth/NetworkInterceptorProvider.h"
#include "services/auth/SessionErrors.h"
#include "services/common/ApplicationIdentifier.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/services/ApplicationServiceImpl.h"
#include "services/common/CoreDataService.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "services/common/Date.h"
#include "services/common/LocalStoreError.h"
#include "services/common/DownloadService.h"
#include "services/common/DeviceService.h"
#include "services/common/Log.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/api/StoreAPI.h"
#include "services/form/FormServiceImpl.h"
#include "services/form/FormDraft.h"
#include "services/form/FormValues.h"
#include "services/location/LocationServiceCL.h"
#include "services/scan/ScenarioServiceImpl.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/ServiceRequestBounds.h"
#include "services/api/ThingAPI.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingServiceImpl.h"
#include "services/thing/ThingSort.h"
#include "services/user/UserServiceImpl.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/media/Image.h"
#include "tindra/Editable.h"
#include "tindra/Form.h"
#include "tindra/ValueDescription.h"
#include "tools/CommandLine.h"

namespace {

constexpr std::string_view kUsage =
    "usage: plexa log on|off [--level info|debug|warning|error] MESSAGE\n"
    "       plexa date SECONDS\n"
    "       plexa parse-date TEXT\n"
    "       plexa device-id\n"
    "       plexa download URL PATH\n"
    "       plexa history\n"
    "       plexa graphql --base TEMPLATE --tenant NAME --service WORD --document FILE\n"
    "                     [--variables JSON] [--token ACCESS_TOKEN]\n"
    "       plexa scenario CODE --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]\n"
    "       plexa store list|get NAME|put FILE NAME|mv NAME NEW_NAME|rm NAME\n"
    "                   --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN] [--bucket NAME]\n"
    "       plexa thing get ID|list [--filter JSON] [--sort JSON]\n"
    "                   --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]\n"
    "       plexa user authenticate EMAIL PASSWORD --base TEMPLATE [--tenant NAME]\n"
    "       plexa user me --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]\n"
    "       plexa application --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]\n"
    "       plexa form show TEMPLATE THING|draft TEMPLATE THING ID=TEXT...\n"
    "                  --base TEMPLATE [--tenant NAME] [--token ACCESS_TOKEN]\n"
    "history records a made-up scan (code ABCDEFGHI with a thing) in the local database on\n"
    "every run, then lists every stored scan with its thing. date takes SECONDS since 1970,\n"
    "from about -9.2e9 to 9.2e9 (the years 1677 to 2262). user authenticate signs the home in and\n"
    "takes no --token. Without --token, a command acts for the person the home has signed in and\n"
    "fails when that cannot be read.\n";

int usage(std::string_view problem)
{
    return tools::badUsage("plexa", problem);
}

// Without a token of its own, a command acts for whoever the home has signed
// in. The facade is pointed at the platform first, as the app points it, so
// that every end of a session this run makes (a leftover the restore
// removes, an ended session still owed its removal that a sign-in replaces,
// a grant a sign-in could not store) is told to the identity server of its
// realm there; then the stored session is decided. False, said in one
// line, when it cannot be (the settings or the keychain could not be read):
// the command then does nothing rather than act as nobody in place of the
// person signed in. With --token the stored session plays no part.
bool homeSessionDecided(const std::optional<std::string>& base, const std::optional<std::string>& tenant, bool ownToken)
{
    if (ownToken) return true;
    plexa::Plexa::configure(tenant, base);
    const auto decided = plexa::User::decided();
    if (decided) return true;
    std::printf("error: %s\n", decided.error().c_str());
    return false;
}

// The JSON value of an option, or why it is refused: what the services walk
// by recursion is never nested deeper than kMaxStoredJSONDepth.
std::expected<nlohmann::json, std::string> optionJSON(std::string_view option, std::string_view text)
{
    auto json = platform::parseBoundedJSON(text);
    if (json) return std::move(*json);
    if (json.error() == platform::JSONRefusal::tooDeep)
        return std::unexpected("--" + std::string(option) + " is nested deeper than "
                               + std::to_string(platform::kMaxStoredJSONDepth) + " levels");
    return std::unexpected("--" + std::string(option) + " is not JSON");
}

std::optional<plexa::LogLevel> level(std::string_view name)
{
    if (name == "info")
        return plexa::LogLevel::info;
    if (name == "debug")
        return plexa::LogLevel::debug;
    if (name == "warning")
        return plexa::LogLevel::warning;
    if (name == "error")
        return plexa::LogLevel::error;
    return std::nullopt;
}

int log(const std::vector<std::string_view>& args)
{
    if (args.empty() || (args[0] != "on" && args[0] != "off"))
        return usage("log takes on or off first");
    auto logLevel = plexa::LogLevel::info;
    size_t next = 1;
    if (args.size() > 2 && args[1] == "--level") {
        const auto chosen = level(args[2]);
        if (!chosen)
            return usage("unknown log level " + std::string(args[2]));
        logLevel = *chosen;
        next = 3;
    }
    if (args.size() != next + 1)
        return usage("log takes one MESSAGE");
    const auto config = plexa::LogConfig::default_();
    config->setWriteToFile(args[0] == "on");
    if (!config->writeToFile()) {
        plexa::Log(args[next], logLevel);
        return 0;
    }
    // The line goes to the system log as Log sends it; the file is told
    // apart, so that a line not written whole is said.
    const auto here = std::source_location::current();
    const auto line = plexa::logLine(args[next], logLevel, here.file_name(), static_cast<int>(here.line()),
                                     plexa::functionName(here.function_name()));
    if (const auto appended = config->append(line); !appended) {
        // The reason names the file.
        std::fprintf(stderr, "plexa: the message was not written: %s\n", appended.error().c_str());
        return 1;
    }
    return 0;
}

int date(std::string_view text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Whole milliseconds, counted without overflow within 1e13 seconds, of
    // which only those a time point holds (about 1677 to 2262) are a date.
    const bool counted = error == std::errc() && end == text.data() + text.size() && std::isfinite(seconds)
        && std::fabs(seconds) <= 1e13;
    const auto date = counted ? plexa::timePointWithinRange(std::chrono::sys_time<std::chrono::milliseconds>(
                                    std::chrono::milliseconds(std::llround(seconds * 1000))))
                              : std::nullopt;
    if (!date) {
        std::fprintf(stderr, "plexa: not a number of seconds: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    std::printf("%s\n", plexa::Date::rqFormat().string(*date).c_str());
    return 0;
}

int parseDate(std::string_view text)
{
    const auto parsed = plexa::Date::init(std::string(text));
    if (!parsed) {
        std::fprintf(stderr, "plexa: %s\n", parsed.error().description().c_str());
        return 1;
    }
    std::printf("%s\n", plexa::Date::rqFormat().string(*parsed).c_str());
    return 0;
}

int deviceId()
{
    // One the keychain did not keep would be another at the next run.
    const auto id = plexa::DeviceServiceImpl().keptDeviceId();
    if (!id) {
        std::fprintf(stderr, "plexa: the device identifier could not be kept in the keychain: %s\n", id.error().c_str());
        return 1;
    }
    std::printf("%s\n", id->c_str());
    return 0;
}

// The registry's request steps, with one more after the token step that
// keeps the headers as they leave.
class RecordingProvider final : public platform::graphql::InterceptorProvider {
public:
    explicit RecordingProvider(std::shared_ptr<platform::graphql::InterceptorProvider> inner) : inner_(std::move(inner)) {}

    std::vector<std::shared_ptr<platform::graphql::Interceptor>>
    interceptors(const platform::graphql::OperationRequest& operation) override
    {
        auto steps = inner_->interceptors(operation);
        steps.insert(steps.begin() + 3, std::make_shared<Recorder>(sent));
        return steps;
    }

    std::shared_ptr<platform::HTTPHeaders> sent = std::make_shared<platform::HTTPHeaders>();

private:
    struct Recorder final : platform::graphql::Interceptor {
        explicit Recorder(std::shared_ptr<platform::HTTPHeaders> sent) : sent(std::move(sent)) {}
        void intercept(const std::shared_ptr<platform::graphql::RequestChain>& chain) override
        {
            *sent = chain->request().headers;
            chain->proceed();
        }
        std::shared_ptr<platform::HTTPHeaders> sent;
    };
    std::shared_ptr<platform::graphql::InterceptorProvider> inner_;
};

// The type of the document's first operation: a query (also the shorthand
// "{ ... }") or a mutation; none when it has neither (only fragments, or a
// subscription). Comments, strings and whatever lies between brackets are no
// part of the document's shape; a definition ends where the brace that opened
// its selection set closes.
std::optional<platform::graphql::OperationType> operationType(std::string_view document)
{
    const auto isNameStart = [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto isNamePart = [&](char c) { return isNameStart(c) || (c >= '0' && c <= '9'); };
    std::size_t depth = 0;
    bool definitionStarts = true;
    for (std::size_t i = 0; i < document.size();) {
        const char c = document[i];
        if (c == '#') {
            while (i < document.size() && document[i] != '\n' && document[i] != '\r') ++i;
        } else if (document.substr(i, 3) == R"(""")") {
            // A block string ends at three quotes that are not escaped.
            for (i += 3; i < document.size() && document.substr(i, 3) != R"(""")"; ++i)
                if (document.substr(i, 4) == R"(\""")") i += 3;
            i += 3;
        } else if (c == '"') {
            for (++i; i < document.size() && document[i] != '"' && document[i] != '\n'; ++i)
                if (document[i] == '\\') ++i;
            ++i;
        } else if (isNameStart(c)) {
            const std::size_t start = i;
            while (i < document.size() && isNamePart(document[i])) ++i;
            if (depth == 0 && definitionStarts) {
                const std::string_view word = document.substr(start, i - start);
                if (word == "query") return platform::graphql::OperationType::query;
                if (word == "mutation") return platform::graphql::OperationType::mutation;
                if (word == "subscription") return std::nullopt;
                definitionStarts = false;
            }
        } else {
            if (c == '{' && depth == 0 && definitionStarts) return platform::graphql::OperationType::query;
            if (c == '{' || c == '(' || c == '[') ++depth;
            if ((c == '}' || c == ')' || c == ']') && depth > 0 && --depth == 0 && c == '}') definitionStarts = true;
            ++i;
        }
    }
    return std::nullopt;
}

int graphqlCommand(const std::vector<std::string_view>& args)
{
    std::map<std::string_view, std::string> options;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (!args[i].starts_with("--"))
            return usage("graphql takes options, not " + std::string(args[i]));
        options[args[i].substr(2)] = std::string(args[i + 1]);
    }
    if (args.size() % 2 != 0)
        return usage("every graphql option takes a value");
    for (const auto& [name, value] : options) {
        if (name != "base" && name != "tenant" && name != "service" && name != "document" && name != "variables"
            && name != "token")
            return usage("unknown graphql option --" + std::string(name));
    }
    if (!options.contains("base") || !options.contains("service") || !options.contains("document"))
        return usage("graphql needs --base, --service and --document");

    // Only a regular file, and no more of it than the platform reads whole.
    auto document = platform::readWholeFile(options["document"]);
    if (!document) {
        std::fprintf(stderr, "plexa: %s\n", document.error().c_str());
        return 1;
    }
    platform::graphql::OperationRequest operation;
    operation.document = std::move(*document);
    // A mutation is sent once: the transport never sends it again by itself.
    const auto type = operationType(operation.document);
    if (!type) {
        std::fprintf(stderr, "plexa: %s holds no query or mutation\n", options["document"].c_str());
        return 1;
    }
    operation.type = *type;
    auto variables = optionJSON("variables", options.contains("variables") ? options["variables"] : "null");
    if (variables && !(variables->is_object() || variables->is_null()))
        variables = std::unexpected(std::string("--variables is not a JSON object"));
    if (!variables) {
        std::fprintf(stderr, "plexa: %s\n", variables.error().c_str());
        return 1;
    }
    operation.variables = std::move(*variables);

    const std::optional<std::string> tenant = options.contains("tenant") ? std::optional(options["tenant"]) : std::nullopt;
    const auto service = plexa::Service::init(options["service"]);
    const auto endpoint = service.url(options["base"], tenant);
    if (!endpoint) {
        std::printf("endpoint: none for tenant \"%s\" and service \"%s\"\nerror: %s\n", tenant.value_or("").c_str(),
                    options["service"].c_str(),
                    std::string(plexa::ServerError::statusName(plexa::ServerError::ServerErrorStatus::notFound)).c_str());
        return 1;
    }

    if (!homeSessionDecided(options["base"], tenant, options.contains("token"))) return 1;
    plexa::Clients clients(tenant.value_or(""), options["base"]);
    auto provider = std::make_shared<RecordingProvider>(clients.interceptorProvider());
    // A token given goes as the request's own bearer, in place of the stored
    // session's: it is for this request alone.
    platform::HTTPHeaders headers{{"X-Application", plexa::applicationIdentifier()}};
    if (options.contains("token")) headers.set("Authorization", "Bearer " + options["token"]);
    // The bounds of the services' own GraphQL requests: the answer cap, the
    // deadline and the idle time-out.
    auto transport = std::make_shared<platform::graphql::RequestChainNetworkTransport>(
        provider, *endpoint, std::move(headers), platform::applyServiceRequestBounds);
    platform::graphql::GraphQLClient client(transport, clients.store());

    std::optional<std::expected<platform::graphql::GraphQLResult, platform::graphql::ClientError>> answer;
    client.fetch(operation, platform::graphql::CachePolicy::fetchIgnoringCacheCompletely, platform::DispatchQueue::main(),
                 [&](auto result) { answer = std::move(result); });
    platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(90));

    std::printf("endpoint: %s\n", endpoint->c_str());
    std::printf("operation: %s\n", operation.type == platform::graphql::OperationType::mutation ? "mutation" : "query");
    for (const auto& [name, value] : provider->sent->fields()) {
        std::printf("header: %s: %s\n", name.c_str(),
                    platform::equalsIgnoringCase(name, "Authorization") ? "<redacted>" : value.c_str());
    }
    if (!answer) {
        std::puts("error: timedOut");
        return 1;
    }
    if (*answer && !(*answer)->errors && (*answer)->data) {
        std::printf("data: %s\n", (*answer)->data->dump().c_str());
        return 0;
    }
    plexa::RequestFailure failure = *answer ? plexa::RequestFailure((*answer)->errors.value_or(std::vector<platform::graphql::GraphQLError>{}))
                                            : plexa::RequestFailure(answer->error());
    if (*answer && !(*answer)->errors) failure = plexa::ServerError(plexa::ServerError::ServerErrorStatus::emptyResponse);
    std::printf("error: %s\n", std::string(plexa::ServerError::statusName(plexa::errorFrom<plexa::ServerError>(failure).status())).c_str());
    return 1;
}

// Positional arguments and "--name value" options.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;

    static std::optional<Arguments> parse(const std::vector<std::string_view>& args)
    {
        Arguments parsed;
        for (size_t i = 0; i < args.size(); ++i) {
            if (!args[i].starts_with("--")) {
                parsed.positional.emplace_back(args[i]);
                continue;
            }
            if (i + 1 == args.size()) return std::nullopt;
            parsed.options[std::string(args[i].substr(2))] = std::string(args[i + 1]);
            ++i;
        }
        return parsed;
    }
    std::optional<std::string> option(std::string_view name) const
    {
        const auto found = options.find(name);
        return found != options.end() ? std::optional(found->second) : std::nullopt;
    }
};

// Runs the main loop until the predicate holds (90 s at most).
bool runUntil(const std::function<bool()>& done)
{
    return platform::RunLoop::main().runUntil(done, std::chrono::seconds(90));
}

// The networking service for --base, --tenant and --token. A token is for
// this run's requests alone, held in memory: it signs in a user of the tenant
// ("public" without one) in place of whoever the home has signed in, whose
// stored tokens are neither sent nor changed. The library's own services (a
// form's pictures) go through the same networking.
std::shared_ptr<plexa::Network> network(const Arguments& arguments)
{
    const auto tenant = arguments.option("tenant");
    const auto token = arguments.option("token");
    auto networking = plexa::Network::make(*arguments.option("base"), tenant.value_or("vextra"), token);
    if (token) {
        // Nobody of the home is read, restored, written or ended in this run.
        plexa::User::actAs(nullptr);
        plexa::setSignedInUserLookup([tenant] { return plexa::SignedInUser{tenant.value_or("public")}; });
        plexa::Plexa::setNetworkingService(networking);
    }
    return networking;
}

// homeSessionDecided for the command's --base, --tenant and --token.
bool homeSessionDecided(const Arguments& arguments)
{
    return homeSessionDecided(arguments.option("base"), arguments.option("tenant"), arguments.option("token").has_value());
}

// With --token, what the command does for a person it does for the token's,
// asked of the platform with that token and held in memory for this run.
// False, said in one line, when that person cannot be read.
bool actAsTheTokensPerson(const Arguments& arguments, const std::shared_ptr<plexa::Network>& networking)
{
    const auto token = arguments.option("token");
    if (!token) return true;
    const auto named = arguments.option("tenant");
    auto users = std::make_shared<plexa::UserServiceImpl>(networking, nullptr, plexa::UserResponseOptions{});
    std::optional<std::expected<std::shared_ptr<plexa::User>, plexa::AuthError>> person;
    (void)users->me(named ? plexa::Tenant::custom(*named) : plexa::Tenant(plexa::Tenant::Case::automatic), *token,
                    [&](auto answer) { person = std::move(answer); });
    if (!runUntil([&] { return person.has_value(); }) || !*person) {
        std::fprintf(stderr, "plexa: the token's person could not be read: %s\n",
                     person ? person->error().description().c_str() : "no answer");
        return false;
    }
    plexa::User::actAs(**person);
    return true;
}

// Runs the main loop until a download or an upload has ended: it ends by
// itself when data stops moving, however long it takes while data moves.
bool runUntilTransferEnds(const std::function<bool()>& done)
{
    return platform::RunLoop::main().runUntil(done, std::chrono::hours(24 * 365));
}

// What an error that says in words what happened says, in place of its
// status: the local database that cannot be used, and why; the home's
// session changed while the command worked (another program signed in or
// out), so nothing was stored. None for any other error.
std::optional<std::string> saidInWords(const plexa::ServerError& error)
{
    const auto& underlying = error.underlyingError();
    if (const auto* local = dynamic_cast<const plexa::LocalStoreError*>(underlying.get()); local && local->reason())
        return local->description() + ": " + *local->reason();
    if (dynamic_cast<const plexa::SessionChangedError*>(underlying.get())) return underlying->description();
    return std::nullopt;
}

// Runs the main loop until the answer came; when none came or it is an
// error, prints that and gives false: in words when the error says what
// happened (saidInWords), else its status.
template <class T>
bool answered(const std::optional<std::expected<T, plexa::ServerError>>& answer)
{
    if (!runUntil([&] { return answer.has_value(); })) {
        std::puts("error: no answer");
        return false;
    }
    if (!*answer) {
        const auto words = saidInWords(answer->error());
        const auto status = std::string(plexa::ServerError::statusName(answer->error().status()));
        std::printf("error: %s\n", words ? words->c_str() : status.c_str());
        return false;
    }
    return true;
}

int scenarioCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    if (!arguments || arguments->positional.size() != 1 || !arguments->option("base")) return usage("scenario takes CODE and --base TEMPLATE");
    const auto networking = network(*arguments);
    if (!actAsTheTokensPerson(*arguments, networking) || !homeSessionDecided(*arguments)) return 1;
    plexa::ScenarioServiceImpl service(networking, std::make_shared<plexa::LocationServiceCL>(),
                                       std::make_shared<plexa::DeviceServiceImpl>());
    std::shared_ptr<plexa::Scan> scan;
    service.matchingScenario(arguments->positional[0], plexa::ScenarioResponseOptions::withQuorbImage,
                             [&](std::shared_ptr<plexa::Scan> answer) { scan = std::move(answer); });
    if (!runUntil([&] { return scan != nullptr; })) {
        std::fputs("no answer\n", stderr);
        return 1;
    }
    const auto text = [](const std::optional<std::string>& value) { return value ? value->c_str() : "none"; };
    const auto address = [](const std::optional<platform::URL>& url) {
        return url ? url->absoluteString() : std::string("none");
    };
    std::printf("code: %s\n", scan->quorb().vxcode().c_str());
    std::printf("tag picture: %s\n", text(scan->quorb().imageUrl()));
    std::printf("external id: %s\n", text(scan->quorb().externalId()));
    if (const auto& error = scan->error()) {
        const auto alert = error->localizedAlertMessages();
        std::printf("error: %s\nalert title: %s\nalert message: %s\n", error->description().c_str(), alert.title.c_str(),
                    alert.message.c_str());
        return 1;
    }
    if (const auto& thing = scan->thing())
        std::printf("thing: %s %s\n", thing->id().c_str(), thing->name().value().c_str());
    else
        std::puts("thing: none");
    std::printf("template: %s md5 %s\n", address(scan->coverTemplateUrl()).c_str(), text(scan->coverTemplateMd5()));
    std::printf("design: %s md5 %s\n", address(scan->coverDesignUrl()).c_str(), text(scan->coverDesignMd5()));
    std::printf("bindings: %s\nsources: %s\n", text(scan->bindings()), text(scan->coverSources()));
    return 0;
}

// The stored resource of that name, found in the bucket's listing.
std::expected<plexa::Resource, plexa::StoreError> findResource(plexa::StoreService& store, const plexa::Bucket& bucket,
                                                               const std::string& name)
{
    std::optional<std::expected<plexa::StoreService::Files, plexa::StoreError>> listing;
    store.find(bucket, std::nullopt, [&](auto answer) { listing = std::move(answer); });
    if (!runUntil([&] { return listing.has_value(); }))
        return std::unexpected(plexa::StoreError::server(plexa::ServerError(plexa::ServerError::ServerErrorStatus::timedOut)));
    if (!*listing) return std::unexpected(listing->error());
    for (const auto& item : (*listing)->items())
        if (const auto resource = std::dynamic_pointer_cast<const plexa::Resource>(item); resource && resource->name() == name)
            return *resource;
    return std::unexpected(plexa::StoreError::resourceNotFound(name));
}

int storeCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    if (!arguments || arguments->positional.empty() || !arguments->option("base")) return usage("store takes an action and --base TEMPLATE");
    const auto& action = arguments->positional[0];
    const auto& operands = arguments->positional;
    const bool known = (action == "list" && operands.size() == 1) || (action == "get" && operands.size() == 2)
                       || (action == "put" && operands.size() == 3) || (action == "mv" && operands.size() == 3)
                       || (action == "rm" && operands.size() == 2);
    if (!known) return usage("unknown store action " + std::string(action));
    const auto bucket = arguments->option("bucket") ? plexa::Bucket::custom(*arguments->option("bucket"))
                                                     : plexa::Bucket(plexa::Bucket::Case::documents);
    auto networking = network(*arguments);
    if (!homeSessionDecided(*arguments)) return 1;
    auto store = std::make_shared<plexa::StoreServiceImpl>(networking, plexa::DownloadService::init(networking));
    const auto fail = [](const plexa::StoreError& error) {
        std::printf("error: %s\n", error.description().c_str());
        return 1;
    };

    if (action == "list" && operands.size() == 1) {
        std::optional<std::expected<plexa::StoreService::Files, plexa::StoreError>> listing;
        store->find(bucket, std::nullopt, [&](auto answer) { listing = std::move(answer); });
        if (!runUntil([&] { return listing.has_value(); })) return fail(plexa::StoreError::server(plexa::ServerError::unknown()));
        if (!*listing) return fail(listing->error());
        for (const auto& item : (*listing)->items()) {
            const bool folder = std::dynamic_pointer_cast<const plexa::Folder>(item) != nullptr;
            std::printf("%s %s\n", folder ? "folder" : "file", item->name().c_str());
        }
        std::printf("total: %lld\n", static_cast<long long>((*listing)->total()));
        return 0;
    }
    if (action == "get" && operands.size() == 2) {
        // A cached copy is answered first, then the refresh. An error is the
        // last answer: one that comes before the download started (no
        // address, no place in the cache) is the only one.
        const auto cache = plexa::CacheStorage::temporary(operands[1]);
        const auto local = cache.localPath();
        std::error_code ignored;
        const size_t expected = local && std::filesystem::is_regular_file(*local, ignored) ? 2 : 1;
        std::vector<std::expected<std::filesystem::path, plexa::StoreError>> outcomes;
        store->downloadFile(operands[1], std::nullopt, std::nullopt, bucket, cache, nullptr,
                            [&](auto outcome) { outcomes.push_back(std::move(outcome)); });
        runUntilTransferEnds(
            [&] { return outcomes.size() >= expected || (!outcomes.empty() && !outcomes.back()); });
        int status = outcomes.empty() ? 1 : 0;
        for (const auto& outcome : outcomes) {
            if (outcome) {
                std::printf("%s\n", outcome->string().c_str());
            } else if (outcome.error().kind() == plexa::StoreError::Kind::notModified) {
                std::puts("notModified");
            } else {
                status = fail(outcome.error());
            }
        }
        return status;
    }
    if (action == "put" && operands.size() == 3) {
        // Only a regular file, and no more of it than the platform reads whole.
        const auto content = platform::readWholeFile(operands[1]);
        if (!content) {
            std::fprintf(stderr, "plexa: %s\n", content.error().c_str());
            return 1;
        }
        plexa::Bytes data(content->begin(), content->end());
        std::optional<std::expected<platform::URL, plexa::StoreError>> link;
        store->upload(std::move(data), operands[2], bucket, plexa::Tenant::Case::automatic, true, nullptr,
                      [&](auto answer) { link = std::move(answer); });
        if (!runUntilTransferEnds([&] { return link.has_value(); }))
            return fail(plexa::StoreError::server(plexa::ServerError::unknown()));
        if (!*link) return fail(link->error());
        std::printf("%s\n", (*link)->absoluteString().c_str());
        return 0;
    }
    if ((action == "mv" && operands.size() == 3) || (action == "rm" && operands.size() == 2)) {
        const auto resource = findResource(*store, bucket, operands[1]);
        if (!resource) return fail(resource.error());
        std::optional<std::expected<void, plexa::StoreError>> done;
        const auto completion = [&](auto answer) { done = answer; };
        if (action == "mv")
            store->moveResource(*resource, operands[2], plexa::Tenant::Case::automatic, completion);
        else
            store->deleteResource(*resource, plexa::Tenant::Case::automatic, completion);
        if (!runUntil([&] { return done.has_value(); })) return fail(plexa::StoreError::server(plexa::ServerError::unknown()));
        if (!*done) return fail(done->error());
        std::puts(action == "mv" ? "moved" : "deleted");
        return 0;
    }
    return usage("unknown store action " + std::string(action));
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const auto& piece : texts) text += (text.empty() ? "" : ",") + piece;
    return text;
}

// "default [language: value, ...]"
std::string localizedText(const plexa::LocalizedValue<std::string>& value)
{
    std::string text = value.defaultValue();
    for (const auto& [language, translated] : value) text += " [" + language + ": " + translated + "]";
    return text;
}

int thingCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    if (!arguments || arguments->positional.empty() || !arguments->option("base"))
        return usage("thing takes get ID or list, and --base TEMPLATE");
    const auto& action = arguments->positional[0];
    const auto tenant = arguments->option("tenant") ? plexa::Tenant::custom(*arguments->option("tenant"))
                                                    : plexa::Tenant(plexa::Tenant::Case::automatic);
    const auto networking = network(*arguments);
    plexa::ThingServiceImpl service(networking, std::make_shared<plexa::StoreServiceImpl>(networking, nullptr));
    const auto fail = [](const plexa::ServerError& error) {
        std::printf("error: %s\n", error.description().c_str());
        return 1;
    };
    if (action == "get" && arguments->positional.size() == 2) {
        if (!homeSessionDecided(*arguments)) return 1;
        std::optional<std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError>> found;
        service.getThing(arguments->positional[1], tenant, [&](auto answer) { found = std::move(answer); });
        if (!runUntil([&] { return found.has_value(); })) return fail(plexa::ServerError(plexa::ServerError::ServerErrorStatus::timedOut));
        if (!*found) return fail(found->error());
        const auto& thing = **found;
        std::printf("id: %s\nworkspace: %s\nname: %s\n", thing->id().c_str(), thing->workspace().value_or("none").c_str(),
                    localizedText(thing->name().localizedValue()).c_str());
        std::printf("unique id: %s\n", thing->uniqueId() ? localizedText(thing->uniqueId()->localizedValue()).c_str() : "none");
        std::printf("image: %s\n", thing->image() ? localizedText(thing->image()->localizedValue()).c_str() : "none");
        std::printf("labels: %s\n", joined(thing->labels()).c_str());
        for (const auto& [key, value] : thing->attributes().value_or(plexa::Thing::Attributes()))
            std::printf("attribute: %s = %s\n", key.c_str(), localizedText(value).c_str());
        return 0;
    }
    if (action != "list" || arguments->positional.size() != 1) return usage("unknown thing action " + action);
    std::optional<plexa::ThingAPI::ThingQuery> query;
    if (arguments->option("filter") || arguments->option("sort")) {
        plexa::Nullable<plexa::ThingAPI::ThingFilter> filter;
        if (const auto text = arguments->option("filter")) {
            const auto json = optionJSON("filter", *text);
            if (!json) return usage(json.error());
            const auto decoded = plexa::ThingFilter::fromJSON(*json);
            if (!decoded) return usage("--filter is not a thing filter: " + decoded.error().description());
            filter = decoded->queryFilter();
        }
        plexa::Nullable<std::vector<plexa::ThingAPI::ThingSort>> sorts;
        if (const auto text = arguments->option("sort")) {
            auto parsed = optionJSON("sort", *text);
            if (!parsed) return usage(parsed.error());
            auto json = std::move(*parsed);
            if (!json.is_array()) json = nlohmann::json::array({json});
            std::vector<plexa::ThingAPI::ThingSort> orders;
            for (const auto& entry : json) {
                const auto decoded = plexa::ThingSort::fromJSON(entry);
                if (!decoded) return usage("--sort is not a thing sort: " + entry.dump());
                orders.push_back(decoded->querySort());
            }
            sorts = std::move(orders);
        }
        query.emplace(plexa::absent, std::move(filter), std::move(sorts));
    }
    if (!homeSessionDecided(*arguments)) return 1;
    std::optional<std::expected<plexa::Pagined<std::shared_ptr<plexa::Thing>>, plexa::ServerError>> page;
    service.getThings(query, tenant, [&](auto answer) { page = std::move(answer); });
    if (!runUntil([&] { return page.has_value(); })) return fail(plexa::ServerError(plexa::ServerError::ServerErrorStatus::timedOut));
    if (!*page) return fail(page->error());
    std::printf("start: %ld\ntotal: %lld\ntotal pages: %ld\nhas next: %s\n", (*page)->start(),
                static_cast<long long>((*page)->total()), (*page)->totalPages().value_or(0), (*page)->hasNext() ? "yes" : "no");
    for (const auto& thing : (*page)->items()) {
        std::printf("thing: %s | %s | %s | %s\n", thing->id().c_str(), thing->name().value().c_str(),
                    thing->uniqueId() ? thing->uniqueId()->value().c_str() : "none", joined(thing->labels()).c_str());
    }
    return 0;
}

int userCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    if (!arguments || arguments->positional.empty() || !arguments->option("base"))
        return usage("user takes authenticate EMAIL PASSWORD or me, and --base TEMPLATE");
    const auto& action = arguments->positional[0];
    const auto named = arguments->option("tenant");
    const auto token = arguments->option("token");
    const bool authenticate = action == "authenticate" && arguments->positional.size() == 3;
    const bool me = action == "me" && arguments->positional.size() == 1;
    if (!authenticate && !me) return usage("unknown user action " + action);
    // A sign-in stores the home's own session: a token of another person's
    // would be written over the session of the person the home keeps.
    if (authenticate && token) return usage("user authenticate signs the home in with EMAIL and PASSWORD: it takes no --token");
    auto service = std::make_shared<plexa::UserServiceImpl>(
        network(*arguments), nullptr,
        plexa::UserResponseOptions{plexa::UserResponseOptions::withAdditionalProperties,
                                   plexa::UserResponseOptions::withWorkspaces, plexa::UserResponseOptions::withRoles});
    std::optional<std::expected<std::shared_ptr<plexa::User>, plexa::AuthError>> answer;
    const auto completion = [&](std::expected<std::shared_ptr<plexa::User>, plexa::AuthError> user) { answer = std::move(user); };
    if (!homeSessionDecided(*arguments)) return 1;
    if (authenticate) {
        service->authenticate(arguments->positional[1], arguments->positional[2],
                              named ? plexa::Tenant::custom(*named) : plexa::Tenant(plexa::Tenant::Case::none), true, completion);
    } else if (token) {
        // The token's user, read and not stored.
        (void)service->me(named ? plexa::Tenant::custom(*named) : plexa::Tenant(plexa::Tenant::Case::automatic), *token,
                          completion);
    } else {
        // Who is signed in was decided above.
        if (!service->me(named ? plexa::Tenant::custom(*named) : plexa::Tenant(plexa::Tenant::Case::automatic), completion)) {
            std::puts("error: not signed in (give --token)");
            return 1;
        }
    }
    if (!runUntil([&] { return answer.has_value(); })) {
        std::puts("error: no answer");
        return 1;
    }
    if (!*answer) {
        const auto server = answer->error().serverError();
        const auto words = server ? saidInWords(*server) : std::nullopt;
        std::printf("error: %s\n", words ? words->c_str() : answer->error().description().c_str());
        return 1;
    }
    const auto& user = **answer;
    std::printf("user: %s %s %s %s\n", user->id().value_or("none").c_str(), user->email().c_str(),
                user->firstName().value_or("").c_str(), user->lastName().value_or("").c_str());
    std::printf("tenant: %s\n", user->tenant().c_str());
    for (const auto& workspace : user->workspaces().value_or(std::vector<plexa::Workspace>{})) {
        std::vector<std::string> roles;
        for (const auto& role : workspace.roles.value_or(std::vector<plexa::Role>{})) roles.push_back(role.name);
        std::printf("workspace: %s %s (%s)\n", workspace.id.c_str(), workspace.name.c_str(), joined(roles).c_str());
    }
    for (const auto& cookie : platform::HTTPCookieStorage::shared().cookies()) {
        std::printf("cookie: %s domain %s expires %s\n", cookie.name().c_str(), cookie.domain().c_str(),
                    cookie.expiresDate() ? plexa::Date::rqFormat().string(*cookie.expiresDate()).c_str() : "never");
    }
    return 0;
}

} // namespace

// The signal that asks a download to stop (SIGINT or SIGTERM); 0 until one came.
static volatile std::sig_atomic_t stopSignal = 0;

// The folders a download makes on the way to its file (those not there
// before), the deepest first, as the HTTP client makes them.
static std::vector<std::filesystem::path>& foldersMade()
{
    static auto* folders = new std::vector<std::filesystem::path>;  // read at the program's end
    return *folders;
}

// Removes the folders made, the deepest first, each only while it is an
// empty folder: what another program put there stays, with the folders above
// it. Run at the program's end, after the HTTP client's own exit handler
// (registered later) has removed a partial file.
static void removeFoldersMade()
{
    for (const auto& folder : foldersMade()) {
        if (folder.filename() == "." || folder.filename() == "..") continue;
        std::error_code error;
        if (std::filesystem::symlink_status(folder, error).type() != std::filesystem::file_type::directory
            || !std::filesystem::remove(folder, error))
            return;
    }
}

int download(std::string_view url, std::string_view path)
{
    if (path.empty())
        return usage("download takes URL PATH, a path that is not empty");
    if (const auto problem = platform::downloadDestinationProblem(std::filesystem::path(path))) {
        std::fprintf(stderr, "plexa: %s\n", problem->c_str());
        return 1;
    }
    // Nothing stored, nothing left: the folders the download makes go at the
    // program's end unless the file is stored (or was there already).
    std::error_code unknown;
    for (auto at = std::filesystem::path(path).parent_path();
         !at.empty() && !std::filesystem::exists(at, unknown) && at != at.parent_path(); at = at.parent_path())
        foldersMade().push_back(at);
    if (!foldersMade().empty()) std::atexit(removeFoldersMade);
    // SIGINT or SIGTERM ends the download as the program's end does: its
    // partial file is removed on the way out (the HTTP client's exit handler).
    struct sigaction stop{};
    stop.sa_handler = [](int signal) { stopSignal = signal; };
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    std::optional<std::expected<std::filesystem::path, plexa::StoreError>> outcome;
    auto service = plexa::DownloadService::init(nullptr);
    service->download(std::string(url), std::filesystem::path(path), nullptr, [&](auto result) { outcome = std::move(result); });
    runUntilTransferEnds([&] { return outcome.has_value() || stopSignal != 0; });
    if (stopSignal != 0) {
        std::fprintf(stderr, "plexa: stopped by %s\n", stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + stopSignal;
    }
    if (!outcome) {
        std::fputs("plexa: no answer\n", stderr);
        return 1;
    }
    if (*outcome) {
        foldersMade().clear();
        // A time the file clock cannot give back (set by another program)
        // leaves the date out.
        std::error_code unreadable;
        const auto modified = std::filesystem::last_write_time(**outcome, unreadable);
        if (unreadable) {
            std::puts("stored");
            return 0;
        }
        const auto date = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(modified));
        std::printf("stored %s\n", plexa::httpDate(date).c_str());
        return 0;
    }
    if (outcome->error().kind() == plexa::StoreError::Kind::notModified) {
        foldersMade().clear();
        std::puts("notModified");
        return 0;
    }
    std::fprintf(stderr, "plexa: %s\n", outcome->error().description().c_str());
    return 1;
}

// Each run records one scan with its thing in the local database (the
// services' own file and model) and lists every stored scan with the name of
// its thing. When the database cannot be opened or read, or refuses the scan
// or its thing, it says so in one line and lists nothing; a scan whose thing
// was refused is taken back.
int history()
{
    const auto file = plexa::CoreDataService::defaultStoreURL();
    const auto failed = [](const std::string& what, const platform::StoreError& error) {
        std::fprintf(stderr, "plexa: %s: %s\n", what.c_str(), error.message.c_str());
        return 1;
    };
    const auto store = platform::PersistentStoreCoordinator::open(plexa::CoreDataService::managedObjectModel(), file);
    if (!store) {
        // Named once: most reasons name the file themselves.
        const bool named = store.error().message.find(file.string()) != std::string::npos;
        return failed("the local database " + (named ? std::string() : file.string() + " ") + "cannot be opened", store.error());
    }
    const auto context = platform::ManagedObjectContext::make(platform::ConcurrencyType::privateQueue, *store);
    const auto before = context->count(platform::FetchRequest("History"));
    if (!before) return failed("the local database cannot be read", before.error());

    auto scan = context->insertNewObject("History");
    scan->setValue("vxCode", std::string("ABCDEFGHI"));
    scan->setValue("createdDate", std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    if (auto saved = context->save(); !saved) return failed("the scan was not recorded", saved.error());
    auto thing = context->insertNewObject("HistoryThing");
    thing->setValue("name", "Thing " + std::to_string(*before + 1));
    thing->setValue("scan", scan->objectID());
    if (auto saved = context->save(); !saved) {
        context->deleteObject(thing);
        context->deleteObject(scan);
        if (auto removed = context->save(); !removed)
            return failed("the scan's thing was refused (" + saved.error().message + ") and the scan could not be taken back",
                          removed.error());
        return failed("the scan was not recorded, its thing was refused", saved.error());
    }

    const auto stored = context->fetch(platform::FetchRequest("History"));
    if (!stored) return failed("the local database cannot be read", stored.error());
    std::string listing;
    for (const auto& scanned : *stored) {
        const auto things = context->fetch(
            platform::FetchRequest("HistoryThing", platform::Predicate::equal("scan", scanned->objectID())));
        if (!things) return failed("the local database cannot be read", things.error());
        const auto name = things->empty() ? std::string() : things->front()->stringValue("name").value_or("");
        listing += std::to_string(scanned->objectID()) + " " + scanned->stringValue("vxCode").value_or("") + " " + name + "\n";
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}

int applicationCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    if (!arguments || !arguments->positional.empty() || !arguments->option("base"))
        return usage("application takes --base TEMPLATE");
    const auto networking = network(*arguments);
    if (!homeSessionDecided(*arguments)) return 1;
    plexa::ApplicationServiceImpl service(networking);
    std::optional<std::expected<std::shared_ptr<plexa::Application>, plexa::ServerError>> answer;
    (void)service.fetchApplication([&](auto result) { answer = std::move(result); });
    if (!answered(answer)) return 1;
    const auto& application = **answer;
    const auto version = [](const std::optional<plexa::Versionning>& value) {
        return value ? value->stringValue() : std::string("nil");
    };
    const auto flag = [](std::optional<bool> value) { return value ? (*value ? "true" : "false") : "nil"; };
    std::printf("id %s\nkeycloakId %s\nversion %s (%s)\n", application->id().c_str(), application->keycloakId().c_str(),
                application->version().stringValue().c_str(), application->build().c_str());
    std::printf("minVersion %s\nlatestVersion %s\n", version(application->minVersion()).c_str(),
                version(application->latestVersion()).c_str());
    std::printf("isObsolete %s\nisLatest %s\n", flag(application->isObsolete()), flag(application->isLatest()));
    return 0;
}

// A component's value as the validation trace writes it (a secret value
// hidden); "-" for a component without a value.
std::string formValueDescription(const std::shared_ptr<tindra::Component>& component)
{
    if (const auto text = std::dynamic_pointer_cast<tindra::Editable<std::string>>(component))
        return text->tracedValue();
    if (const auto number = std::dynamic_pointer_cast<tindra::Editable<float>>(component))
        return number->tracedValue();
    if (const auto flag = std::dynamic_pointer_cast<tindra::Editable<bool>>(component))
        return flag->tracedValue();
    if (const auto date = std::dynamic_pointer_cast<tindra::Editable<std::chrono::system_clock::time_point>>(component))
        return date->tracedValue();
    if (const auto pictures = std::dynamic_pointer_cast<tindra::Editable<std::vector<platform::Image>>>(component))
        return pictures->tracedValue();
    if (const auto picture = std::dynamic_pointer_cast<tindra::Editable<platform::Image>>(component))
        return picture->tracedValue();
    return "-";
}

// The component's class: every engine component shows in the cell of its name.
std::string formComponentClass(const tindra::Component& component)
{
    auto name = component.reuseIdentifier();
    if (name.ends_with("Cell")) name.resize(name.size() - 4);
    return name + "Component";
}

int formCommand(const std::vector<std::string_view>& args)
{
    const auto arguments = Arguments::parse(args);
    const bool show = arguments && arguments->positional.size() == 3 && arguments->positional[0] == "show";
    const bool draft = arguments && arguments->positional.size() >= 3 && arguments->positional[0] == "draft";
    if (!(show || draft) || !arguments->option("base"))
        return usage("form takes show TEMPLATE THING or draft TEMPLATE THING ID=TEXT..., and --base TEMPLATE");
    std::vector<std::pair<std::string, std::string>> texts;
    for (size_t i = 3; i < arguments->positional.size(); ++i) {
        const auto& assignment = arguments->positional[i];
        const auto equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) return usage("a draft value is ID=TEXT, not " + assignment);
        texts.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    const auto& templateId = arguments->positional[1];
    const auto& thingId = arguments->positional[2];
    const auto tenantName = arguments->option("tenant");
    const auto tenant = tenantName ? plexa::Tenant::custom(*tenantName) : plexa::Tenant(plexa::Tenant::Case::automatic);
    const auto networking = network(*arguments);
    if (!actAsTheTokensPerson(*arguments, networking) || !homeSessionDecided(*arguments)) return 1;
    auto service = std::make_shared<plexa::FormServiceImpl>(networking, nullptr,
                                                            std::make_shared<plexa::CoreDataService>());
    std::optional<std::expected<std::shared_ptr<tindra::Form>, plexa::ServerError>> answer;
    (void)service->resolvedFormTemplate(templateId, thingId, tenant, [&](auto result) { answer = std::move(result); });
    if (!answered(answer)) return 1;
    // Pictures of the draft arrive on the main queue.
    platform::RunLoop::main().runUntilIdle();
    const auto& form = **answer;

    if (draft) {
        for (const auto& [id, text] : texts) {
            const auto field = std::dynamic_pointer_cast<tindra::Editable<std::string>>(plexa::componentWithId(*form, id));
            if (!field) {
                std::fprintf(stderr, "plexa: the form has no text component %s\n", id.c_str());
                return 1;
            }
            field->setValue(text);
        }
        // Stored for the person the form was resolved for, or not at all.
        const auto saved = service->keepDraft(*form, templateId, thingId);
        if (!saved) {
            const auto& why = saved.error().underlyingError();
            const bool sessionChanged = dynamic_cast<const plexa::SessionChangedError*>(why.get()) != nullptr;
            std::printf("error: %s\n", sessionChanged ? why->description().c_str() : "no draft saved");
            return 1;
        }
        std::printf("draft %lld saved\n", static_cast<long long>((*saved)->objectID()));
        return 0;
    }

    std::printf("form: %s\n", form->title().value_or("").c_str());
    for (const auto& section : *form) {
        std::printf("section: %s\n", section->name() && !section->name()->empty() ? section->name()->c_str() : "(unnamed)");
        for (const auto& component : *section) {
            std::string messages;
            for (const auto& error : component->validate()) messages += (messages.empty() ? "" : "; ") + error.message();
            std::printf("  %s | %s | %s | %s | %s\n", formComponentClass(*component).c_str(),
                        component->id().value_or("-").c_str(), component->label().c_str(),
                        formValueDescription(component).c_str(), messages.empty() ? "valid" : messages.c_str());
        }
    }
    return 0;
}

static int run(int argc, char** argv)
{
    if (tools::printedHelp(argc, argv, kUsage))
        return 0;
    if (argc < 2)
        return usage("no command given");
    const std::string_view command = argv[1];
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (command == "log")
        return log(args);
    if (command == "date" && args.size() == 1)
        return date(args[0]);
    if (command == "parse-date" && args.size() == 1)
        return parseDate(args[0]);
    if (command == "graphql")
        return graphqlCommand(args);
    if (command == "scenario")
        return scenarioCommand(args);
    if (command == "store")
        return storeCommand(args);
    if (command == "thing")
        return thingCommand(args);
    if (command == "user")
        return userCommand(args);
    if (command == "application")
        return applicationCommand(args);
    if (command == "form")
        return formCommand(args);
    if (command == "download" && args.size() == 2)
        return download(args[0], args[1]);
    if (command == "history" && args.empty())
        return history();
    if (command == "device-id" && args.empty())
        return deviceId();
    const std::pair<std::string_view, std::string_view> arguments[] = {
        {"date", "SECONDS"}, {"parse-date", "TEXT"}, {"download", "URL PATH"}, {"history", "nothing"}, {"device-id", "nothing"}};
    for (const auto& [known, takes] : arguments) {
        if (command == known)
            return usage(std::string(command) + " takes " + std::string(takes));
    }
    return usage("unknown command " + std::string(command));
}

int main(int argc, char** argv)
{
    const int status = run(argc, argv);
    // The ends of sessions this run told the identity server are answered
    // before the program ends, or they would go unsent.
    platform::RunLoop::main().runUntil([] { return !plexa::Plexa::endedSessionNoticesPending(); }, std::chrono::seconds(90));
    return tools::finished("plexa", status);
}
