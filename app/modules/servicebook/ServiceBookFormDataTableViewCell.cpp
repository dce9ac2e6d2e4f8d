/*
 * Builds a report row in code from an icon and two labels, and fills the labels from a report's
 * details. The helpers produce the text apart from the views, so the text can be built without a
 * cell.
 */
#include "modules/servicebook/ServiceBookFormDataTableViewCell.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace halvane {

namespace servicebook {

std::string reportTitle(const plexa::FormDataDetails& report) { return report.title.value_or(report.formTemplate.name); }

std::string dateLine(const plexa::FormDataDetails& report, std::optional<std::string> localeIdentifier,
                     std::optional<std::string> timeZone) {
  // Uses the short date and time styles; when the locale or time zone is none, the formatter's
  // defaults apply.
  const platform::DateFormatter formatter(platform::DateFormatter::Style::short_, platform::DateFormatter::Style::short_,
                                          std::move(localeIdentifier), std::move(timeZone));
  // A missing name leaves its blank in place: a first name "Ana" with no last name gives "… - Ana
  // " with a trailing blank.
  return formatter.string(report.creationDate) + " - " + report.user.firstName.value_or("") + " " +
         report.user.lastName.value_or("");
}

}  // namespace servicebook

// The row uses reuse identifier "FormDataCell", and its three views have fixed frames: the icon at
// the left, the title above the date line.
ServiceBookFormDataTableViewCell::ServiceBookFormDataTableViewCell() : platform::TableViewCell("FormDataCell") {
  auto icon = std::make_shared<platform::ImageView>(platform::Rect(15, 10, 40, 40));
  icon->setImageNamed("servicebook_report_icon");
  auto name = std::make_shared<platform::Label>(platform::Rect(70, 8, 250, 22));
  auto date = std::make_shared<platform::Label>(platform::Rect(70, 32, 250, 18));
  name->setAccessibilityIdentifier("report_name");
  date->setAccessibilityIdentifier("report_date");
  contentView().addSubview(icon);
  contentView().addSubview(name);
  contentView().addSubview(date);
  // The content view holds the views; the members only point at them weakly.
  actionIconImageView = icon;
  actionNameLabel = name;
  dateLabel = date;
}

void ServiceBookFormDataTableViewCell::configure(const plexa::FormDataDetails& with) {
  // The row keeps its own copy of the report; labels that are already gone are skipped.
  formData = with;
  if (auto name = actionNameLabel.lock()) name->setText(servicebook::reportTitle(with));
  if (auto date = dateLabel.lock()) date->setText(servicebook::dateLine(with));
}

}  // namespace halvane
