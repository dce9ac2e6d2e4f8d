#pragma once
// The row of one submitted report: its title (else its template's name) and
// a line with its creation date and the name of who sent it.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "services/form/FormService.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace halvane {

class ServiceBookFormDataTableViewCell : public platform::TableViewCell {
 public:
  ServiceBookFormDataTableViewCell();

  std::weak_ptr<platform::ImageView> actionIconImageView;
  std::weak_ptr<platform::Label> actionNameLabel;
  std::weak_ptr<platform::Label> dateLabel;
  std::optional<plexa::FormDataDetails> formData;

  void configure(const plexa::FormDataDetails& with);
};

namespace servicebook {
// The report's title, else its template's name.
std::string reportTitle(const plexa::FormDataDetails& report);
// The creation date in the short date and time styles, " - ", the first
// name, a blank and the last name (missing names are empty).
std::string dateLine(const plexa::FormDataDetails& report, std::optional<std::string> localeIdentifier = std::nullopt,
                     std::optional<std::string> timeZone = std::nullopt);
}  // namespace servicebook

}  // namespace halvane
