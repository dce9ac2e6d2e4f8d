#include "requestqueue/Dossel.h"

#include <algorithm>

#include "platform/dispatch/RunLoop.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/Reachability.h"
#include "platform/store/ManagedObjectContext.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/SystemLog.h"

namespace dossel {

namespace {

// Watched for reachability; only the machine's interfaces are looked at.
constexpr const char* reachabilityHost = "www.example.com";

}  // namespace

const std::shared_ptr<Dossel>& Dossel::default_() {
  // Never destroyed: its operation threads, the reachability watcher and
  // main-queue work may still reach it while the process exits, and its
  // destructor would run the main queue in the middle of the exit.
  static const auto* queue =
      new std::shared_ptr<Dossel>(make(CoreData::shared(), std::make_unique<platform::Reachability>(reachabilityHost)));
  return *queue;
}

std::shared_ptr<Dossel> Dossel::make(std::expected<std::shared_ptr<CoreData>, DosselError> store,
                                     std::unique_ptr<platform::Reachability> reachabilityManager) {
  std::shared_ptr<Dossel> queue(new Dossel(std::move(store), std::move(reachabilityManager)));
  if (queue->reachabilityManager_) {
    queue->reachabilityManager_->startListening(
        [weak = std::weak_ptr<Dossel>(queue)](platform::ReachabilityStatus status) {
          if (status == platform::ReachabilityStatus::notReachable) return;
          if (auto queue = weak.lock()) queue->synchronize(Strategy::onInternetAvailable, platform::QueuePriority::normal);
        },
        platform::DispatchQueue::main());
  }
  return queue;
}

Dossel::Dossel(std::expected<std::shared_ptr<CoreData>, DosselError> store,
               std::unique_ptr<platform::Reachability> reachabilityManager)
    : reachabilityManager_(std::move(reachabilityManager)) {
  if (store) {
    store_ = std::move(*store);
  } else {
    disabledReason_ = store.error();
    systemLog("Request queue disabled: " + store.error().description());
  }
  synchronizationOnperationQueue_.setMaxConcurrentOperationCount(1);
}

Dossel::~Dossel() {
  if (reachabilityManager_) reachabilityManager_->stopListening();
  synchronizationOnperationQueue_.cancelAllOperations();
  // A running pass waits for sends that report on the main queue: keep that
  // queue running while it ends.
  if (platform::RunLoop::isMainThread()) {
    platform::RunLoop::main().runUntil([this] { return synchronizationOnperationQueue_.operationCount() == 0; },
                                       std::chrono::minutes(5));
  }
}

PrepareRequestBlock Dossel::onPrepareRequestBlock() const {
  std::lock_guard lock(hookMutex_);
  return onPrepareRequestBlock_;
}

void Dossel::setOnPrepareRequestBlock(PrepareRequestBlock block) {
  std::lock_guard lock(hookMutex_);
  onPrepareRequestBlock_ = std::move(block);
}

std::expected<std::shared_ptr<DataRequest>, DosselError> Dossel::request(RequestConvertible& nowWith) {
  auto converted = nowWith.asRequest();
  if (!converted) return std::unexpected(converted.error());
  return DataRequest::make(std::move(*converted));
}

std::expected<void, DosselError> Dossel::request(const std::string& laterWithTag, RequestConvertible& request,
                                                 Strategy andExecute, std::vector<int> withAcceptableStatusCode) {
  if (!store_) return std::unexpected(*disabledReason_);
  auto converted = request.asRequest();
  if (!converted) return std::unexpected(converted.error());
  // No stored request holds a token: a copy without "Authorization" is
  // stored (the caller's request keeps it), and the prepare hook adds the
  // token current when the request is sent.
  const auto isToken = [](const auto& header) { return platform::equalsIgnoringCase(header.first, "Authorization"); };
  if (const auto& headers = (*converted)->headers(); headers && std::ranges::any_of(*headers, isToken)) {
    auto stripped = Request::make((*converted)->url(), (*converted)->method(), (*converted)->params());
    stripped->setHeaders(headers);
    stripped->setBody((*converted)->body());
    std::erase_if(*stripped->headers(), isToken);
    *converted = std::move(stripped);
    systemLog("Authorization header not stored with a request of tag " + laterWithTag);
  }

  // Straight over the file, not a child of the main context: a save the file
  // refuses (a full disk) leaves the record in this context, which is dropped,
  // never in the main context, whose next save would store it after all while
  // the caller, told it failed, keeps it or tries again.
  auto context = platform::ManagedObjectContext::make(platform::ConcurrencyType::privateQueue,
                                                      store_->managedObjectContext()->coordinator());
  context->performAndWait([&] {
    auto record = RequestPersist::insert(laterWithTag, **converted, andExecute, *context);
    record->setAcceptableStatusCode(withAcceptableStatusCode);
  });
  if (auto saved = store_->save(*context); !saved) return saved;

  if (andExecute == Strategy::onInternetAvailable) synchronize(andExecute, platform::QueuePriority::normal);
  return {};
}

void Dossel::launchAllPersistedRequests(ProgressBlock progressBlock, ResponseBlock responseBlock, ErrorBlock errorBlock) {
  synchronize(std::nullopt, platform::QueuePriority::high, std::move(progressBlock), std::move(responseBlock),
              std::move(errorBlock));
}

int Dossel::requestsPending(std::optional<Strategy> for_) { return countRequestsPending(for_).value_or(0); }

std::expected<int, DosselError> Dossel::countRequestsPending(std::optional<Strategy> for_) {
  if (!store_) return std::unexpected(*disabledReason_);
  auto counted = store_->count(CoreData::fetchRequest(for_));
  if (!counted) return std::unexpected(counted.error());
  return static_cast<int>(*counted);
}

std::expected<void, DosselError> Dossel::removePendingRequests(std::optional<Strategy> for_) {
  if (!store_) return std::unexpected(*disabledReason_);
  return store_->deleteAll(CoreData::fetchRequest(for_));
}

void Dossel::synchronize(std::optional<Strategy> strategy, platform::QueuePriority priority, ProgressBlock progressBlock,
                         ResponseBlock responseBlock, ErrorBlock errorBlock) {
  auto operation = std::make_shared<SynchronizationOperation>(strategy, store_, settings_);
  operation->prepareRequestBlock = onPrepareRequestBlock();
  operation->progressBlock = std::move(progressBlock);
  operation->responseBlock = std::move(responseBlock);
  operation->errorBlock = std::move(errorBlock);
  operation->setQueuePriority(priority);
  synchronizationOnperationQueue_.addOperation(std::move(operation));
}

}  // namespace dossel
