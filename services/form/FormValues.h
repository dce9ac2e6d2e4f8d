#pragma once
// Values moved between a form's engine components and the platform's
// component data (with pictures as upload parts), the data of a submitted
// form, and a stored draft (with pictures as files). Components are matched
// by their id, the template's "name"; the first component of an id wins.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/api/FormAPI.h"

namespace tindra {
class Component;
class Form;
} // namespace tindra

namespace plexa {

class FormDraftData;
class MultipartData;

using SubmittedDatum = FormAPI::GetFormDataQuery::Data::FormDatum::Datum;

// The form's values in form order, one record per component that has an id
// and a value, and one JPEG part per picture; the form is not changed.
std::pair<std::vector<FormAPI::ComponentDataInput>, std::vector<std::shared_ptr<MultipartData>>>
formComponentValues(const tindra::Form& form);

// A submitted form's data written into its read-only form; pictures are
// downloaded and set later, on the main queue.
void fillSubmittedValues(const std::vector<SubmittedDatum>& data, const tindra::Form& form);

// A stored draft's values written into a fresh form; pictures are read from
// the draft's files here and set later, on the main queue. Values of secure
// text fields are never applied.
void applyDraftValues(const std::vector<std::shared_ptr<FormDraftData>>& values, const tindra::Form& form);

// The first component of the form, in form order, whose id is `id`.
std::shared_ptr<tindra::Component> componentWithId(const tindra::Form& form, const std::optional<std::string>& id);
// True for a text field shown masked (a password): its value stays out of drafts.
bool isSecureComponent(const tindra::Component& component);

// "form/attachments" under the documents folder: the pictures of drafts.
std::filesystem::path attachmentsDirectory();
// Attachment names are upper-case UUID texts; a name read back from a draft
// is used only when it is a UUID text, so it cannot reach another folder.
bool isAttachmentName(std::string_view name);
// The draft file of an attachment: its name followed by "jpg".
std::filesystem::path attachmentFile(std::string_view name);

// Where a downloaded picture of a submitted form is kept: caches
// "form-pictures", named by a stable hash of the whole address in hex, "-",
// then the address's last path component without separators. None for an
// address that is not an http or https URL.
std::optional<std::filesystem::path> downloadedPicturePath(const std::string& address);

} // namespace plexa
