#pragma once
// The folder browser's scene (with its done button), shared by the
// storyboards "Folder" and "Servicebook".

#include <memory>

#include "platform/ui/ViewController.h"

namespace halvane {

std::shared_ptr<platform::ViewController> makeFolderScene();

}  // namespace halvane
