/*
 * Lists a fixed map of titled addresses as a one-page table and opens the chosen one. The
 * addresses are trimmed once when the view loads. fetch then hands the whole map to the paginated
 * base as a single page. Each row shows its title and an icon chosen from its address. Selecting a
 * web address picks a segue from the address text, and prepare gives the destination the parsed
 * address.
 */
#include "modules/document/controller/DocumentListTableViewController.h"

#include <vector>

#include "modules/common/WebViewViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLComponents.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"

namespace halvane {

namespace documentlist {

// "  a.pdf\n" becomes "a.pdf"; an address made only of blanks, or an empty one, becomes an empty
// string.
std::string trimmed(const std::string& address) {
  constexpr const char* blanks = " \t\n\r\v\f";
  const auto first = address.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return address.substr(first, address.find_last_not_of(blanks) - first + 1);
}

// Any text that does not parse gives none. The scheme must equal "http" or "https" exactly.
std::optional<platform::URL> webAddress(const std::string& address) {
  auto url = platform::URL::parse(address);
  if (!url) return std::nullopt;
  const auto scheme = url->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return url;
}

std::optional<std::string> iconName(const std::string& address) {
  const auto url = webAddress(address);
  if (!url) return std::nullopt;
  const auto last = platform::lastPathComponent(url->path());
  // The extension is whatever follows the last dot of the last path component. ".../guide.pdf"
  // gives "pdf"; ".../Guide.PDF" gives "PDF" and so gets the other icon; a name without a dot
  // gives an empty extension.
  const auto dot = last.rfind('.');
  const auto extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  return extension == "pdf" ? "document_pdf" : "document_youtube";
}

std::optional<std::string> segueIdentifier(const std::string& address) {
  if (!webAddress(address)) return std::nullopt;
  return address.find("youtube") != std::string::npos ? "WebviewSegue" : "DocumentSegue";
}

std::string localFileName(const platform::URL& address) {
  return platform::percentDecoded(platform::lastPathComponent(address.path()));
}

}  // namespace documentlist

// The subviews get fixed frames, with the icon at x 10 and the title from x 60. The content view
// holds them, and the cell's fields refer to them only weakly.
DocumentTableViewCell::DocumentTableViewCell() : platform::TableViewCell("DocumentCell") {
  auto title = std::make_shared<platform::Label>(platform::Rect(60, 10, 280, 24));
  auto icon = std::make_shared<platform::ImageView>(platform::Rect(10, 7, 40, 30));
  contentView().addSubview(icon);
  contentView().addSubview(title);
  documentTitleLabel = title;
  documentTypeImageView = icon;
}

void DocumentTableViewCell::setDocument(std::optional<DocumentLink> document) {
  document_ = std::move(document);
  // With no link, the stored value is cleared and the views keep what they last showed.
  if (!document_) return;
  if (auto title = documentTitleLabel.lock()) title->setText(document_->first);
  if (const auto icon = documentlist::iconName(document_->second))
    if (auto image = documentTypeImageView.lock()) image->setImageNamed(*icon);
}

void DocumentListTableViewController::viewDidLoad() {
  PaginedTableViewController::viewDidLoad();
  // The factory is registered under "DocumentCell", the same identifier that cellIdentifier
  // returns and that dequeue asks for, so dequeued cells are DocumentTableViewCell.
  if (auto table = tableView()) table->register_([] { return std::make_shared<DocumentTableViewCell>(); }, "DocumentCell");
  if (!attributes) return;
  // Only the values are trimmed in place; the titles are map keys and stay as given.
  for (auto& [title, address] : *attributes) address = documentlist::trimmed(address);
}

std::shared_ptr<plexa::Cancellable> DocumentListTableViewController::fetch(plexa::Page, FetchCompletion completion) {
  if (!attributes) return nullptr;
  // std::map iterates by key, so the rows come out sorted by title. The page argument is ignored
  // because everything fits in one page.
  std::vector<DocumentLink> items(attributes->begin(), attributes->end());
  const auto total = static_cast<std::int64_t>(items.size());
  completion(std::make_shared<plexa::Pagined<DocumentLink>>(std::move(items), 0, 1, total, false));
  // Nothing runs in the background, so there is nothing to cancel. Without attributes, the
  // completion is never called.
  return nullptr;
}

std::shared_ptr<platform::TableViewCell> DocumentListTableViewController::tableView(platform::TableView& tableView,
                                                                                    const DocumentLink& cellFor,
                                                                                    platform::IndexPath at) {
  auto cell = std::dynamic_pointer_cast<DocumentTableViewCell>(tableView.dequeueReusableCell("DocumentCell", at));
  // If the dequeued cell is not a DocumentTableViewCell, a plain empty cell is used instead.
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->setDocument(cellFor);
  return cell;
}

void DocumentListTableViewController::didSelect(const DocumentLink& object, platform::IndexPath) {
  // Only web addresses open.
  if (const auto segue = documentlist::segueIdentifier(object.second)) performSegue(*segue, object);
}

void DocumentListTableViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) {
  // didSelect sends the link itself as the sender. Any other sender leaves url empty and the
  // destination unconfigured.
  const auto* link = std::any_cast<DocumentLink>(&sender);
  const auto url = link ? documentlist::webAddress(link->second) : std::nullopt;
  if (segue.identifier() == "DocumentSegue") {
    auto viewer = std::dynamic_pointer_cast<DocumentViewController>(segue.destination());
    // The viewer gets the address, with the decoded file name as the name of its local copy.
    if (viewer && url) viewer->origin = DocumentViewController::Origin::url(*url, documentlist::localFileName(*url));
  } else if (segue.identifier() == "WebviewSegue") {
    auto page = std::dynamic_pointer_cast<WebViewViewController>(segue.destination());
    if (page && url) page->setUrl(url->absoluteString());
  }
}

}  // namespace halvane
