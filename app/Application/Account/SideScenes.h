#pragma once
// The side scenes of storyboard "Main", added to it as its "side" part
// (after the "account" and "scan" parts, whose welcome screen and pager it
// extends).

namespace platform {
struct StoryboardDefinition;
}

namespace halvane {

void addSideScenes(platform::StoryboardDefinition& main);

}  // namespace halvane
