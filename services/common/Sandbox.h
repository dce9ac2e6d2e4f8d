#pragma once
// The application's folders as the services library uses them.

#include <filesystem>

namespace plexa {

// The application's documents folder.
std::filesystem::path documentsFolder();

} // namespace plexa
