/*
 * Builds the account-creation form when the view loads, in two sections: an account section with
 * e-mail and password, and a person section with names, company, phone and country. Each field
 * gets an id, a label and a matching placeholder from the customer's strings table. The host
 * screen reads the entered values back by those ids, so the ids here and there must stay the same.
 */
#include "HVSignInViewController.h"

#include "Application/Account/AccountTexts.h"
#include "Application/Account/SideScreenRules.h"
#include "platform/ui/ImageView.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Select.h"

namespace halvane {

namespace {

std::shared_ptr<tindra::FieldComponent> signUpField(std::string_view id, std::string_view labelKey,
                                                    const std::function<void(tindra::FieldComponent&)>& configure) {
  // The label is looked up once and used both as the field's title and as its placeholder.
  // configure runs after the id and placeholder are set, so it could override either.
  const std::string label = halvaneText(labelKey);
  return tindra::FieldComponent::make(label, [&](tindra::FieldComponent& field) {
    field.setId(std::string(id));
    field.setPlaceholder(label);
    if (configure) configure(field);
  });
}

}  // namespace

void HVSignInViewController::viewDidLoad() {
  FormViewController::viewDidLoad();
  setTitle("Sign in");
  auto logo = std::make_shared<platform::ImageView>();
  logo->setImageNamed("logo");
  navigationItem().titleView = logo;

  using tindra::PatternRule;
  using tindra::PatternType;
  using tindra::RequiredRule;
  auto account = tindra::Section::make();
  // "email" and "password" are the two ids the host requires before it sends anything.
  account << signUpField("email", "EMAIL", [](tindra::FieldComponent& field) {
    field.setKeyboardType(platform::KeyboardType::emailAddress);
    field.add(RequiredRule<std::string>("Email is mandatory"));
    field.add(PatternRule(PatternType::email{}, "Enter a valid email", false));
  });
  account << signUpField("password", "PASSWORD", [](tindra::FieldComponent& field) {
    field.setIsSecure(true);
    field.add(RequiredRule<std::string>("Password is required"));
  });
  auto person = tindra::Section::make();
  person << signUpField("firstname", "FIRSTNAME",
                        [](tindra::FieldComponent& field) { field.add(RequiredRule<std::string>("Firstname is mandatory")); });
  person << signUpField("lastname", "LASTNAME",
                        [](tindra::FieldComponent& field) { field.add(RequiredRule<std::string>("Lastname is mandatory")); });
  person << signUpField("company", "COMPANY",
                        [](tindra::FieldComponent& field) { field.add(RequiredRule<std::string>("Company is mandatory")); });
  // Phone is required and must also match the phone pattern, and it opens the phone keypad.
  person << signUpField("phone", "PHONE_NUMBER", [](tindra::FieldComponent& field) {
    field.setKeyboardType(platform::KeyboardType::phonePad);
    field.add(PatternRule(PatternType::phone{}, "Enter a valid phone number", false));
    field.add(RequiredRule<std::string>("Phone number is mandatory"));
  });
  // Country is a select component rather than a text field, so the host reads it through its own
  // cast instead of textOf.
  person << tindra::SelectComponent::make(halvaneText("COUNTRY"), [](tindra::SelectComponent& country) {
    country.setId(std::string("country"));
    tindra::Choices values;
    // Each choice shows its title and stores its code, which becomes the country value the host
    // sends.
    for (auto& choice : countryChoices())
      values.push_back(std::make_shared<tindra::StringSelectableValue>(std::move(choice.title), std::move(choice.code)));
    country.setValues(std::move(values));
    country.add(RequiredRule<std::string>("Country is mandatory"));
  });
  // Setting the form retitles the screen with the form's title.
  auto built = tindra::Form::make(std::string("Sign in"));
  built << account;
  built << person;
  // The form is set only after both sections are attached to it.
  setForm(built);
}

}  // namespace halvane
