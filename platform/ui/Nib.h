#pragma once
// Nibs: JSON files "nibs/<Name>.nib" of the resources describing a view
// tree. Each view names its class, looked up in a registry of factories
// (View, Label, Button, ImageView and TextField are built in), and may set a
// frame, an accessibility identifier, a text, a title, an image name, an
// outlet name and its subviews:
//   {"class": "ErrorView", "frame": [0, 0, 300, 120], "subviews": [
//     {"class": "Label", "outlet": "messageLabel", "text": "..."}]}

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bundle;
class View;

struct NibContents {
  std::shared_ptr<View> root;
  std::map<std::string, std::shared_ptr<View>, std::less<>> outlets;
};

class Nib {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;

  static void registerClass(std::string name, Factory factory);
  // Nothing, and a log line, for a missing or malformed nib or an unknown
  // class.
  static std::optional<NibContents> instantiate(std::string_view name, const Bundle& bundle);
};

}  // namespace platform
