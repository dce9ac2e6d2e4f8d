#pragma once
// A short local list of named links (a "list" link's title and values): one
// row per link with its title and an icon for its kind. A web address with
// "youtube" in it opens in the web page screen, any other web address in the
// document viewer; addresses of other schemes neither get an icon nor open.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "modules/common/PaginedTableViewController.h"
#include "modules/common/SectionPagined.h"
#include "platform/foundation/URL.h"
#include "platform/ui/TableView.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace plexa {
class HistoryService;
}

namespace halvane {

using DocumentLink = std::pair<std::string, std::string>;  // (title, address)

// The row of one link.
class DocumentTableViewCell : public platform::TableViewCell {
 public:
  DocumentTableViewCell();
  std::weak_ptr<platform::Label> documentTitleLabel;
  std::weak_ptr<platform::ImageView> documentTypeImageView;

  const std::optional<DocumentLink>& document() const { return document_; }
  // Shows the title and, for a web address, the icon of its kind.
  void setDocument(std::optional<DocumentLink> document);

 private:
  std::optional<DocumentLink> document_;
};

class DocumentListTableViewController : public PaginedTableViewController<SimplePaginedSection<DocumentLink>> {
 public:
  using PaginedTableViewController::tableView;

  // The entries to list: title to address.
  std::optional<std::map<std::string, std::string>> attributes;
  // Given by the container; the list does not use it.
  std::shared_ptr<plexa::HistoryService> historyService;

  bool isSearchEnabled() const override { return false; }
  void viewDidLoad() override;
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, FetchCompletion completion) override;
  std::string cellIdentifier(platform::IndexPath) override { return "DocumentCell"; }
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const DocumentLink& cellFor,
                                                     platform::IndexPath at) override;
  void didSelect(const DocumentLink& object, platform::IndexPath at) override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
  void doneButtonDidTouch() { dismiss(true); }
};

// Plain decisions of the list.
namespace documentlist {
// The address trimmed of surrounding white space and line breaks.
std::string trimmed(const std::string& address);
// The web address (http or https only) of a value; none for anything else.
std::optional<platform::URL> webAddress(const std::string& address);
// "document_pdf" for a path extension of exactly "pdf", else
// "document_youtube"; none for an address that is not a web address.
std::optional<std::string> iconName(const std::string& address);
// "WebviewSegue" when the address holds "youtube" (case-sensitive), else
// "DocumentSegue"; none for an address that is not a web address.
std::optional<std::string> segueIdentifier(const std::string& address);
// The name of the local copy: the address's last path component, decoded.
std::string localFileName(const platform::URL& address);
}  // namespace documentlist

}  // namespace halvane
