#pragma once
// What a scan's answer should carry, as the scan service asks the scenario
// service for it.

#include <cstdint>

#include "services/common/OptionSet.h"

namespace plexa {

struct ScenarioResponseOptions : OptionSet<ScenarioResponseOptions, std::int64_t> {
    using OptionSet::OptionSet;

    static const ScenarioResponseOptions withThingMetadata;
    static const ScenarioResponseOptions withQuorbNode;
    // Both contain withQuorbNode.
    static const ScenarioResponseOptions withQuorbImage;
    static const ScenarioResponseOptions withQuorbExternalId;
    static const ScenarioResponseOptions all;
};

inline constexpr ScenarioResponseOptions ScenarioResponseOptions::withThingMetadata{std::int64_t{1}};
inline constexpr ScenarioResponseOptions ScenarioResponseOptions::withQuorbNode{std::int64_t{2}};
inline constexpr ScenarioResponseOptions ScenarioResponseOptions::withQuorbImage{std::int64_t{6}};
inline constexpr ScenarioResponseOptions ScenarioResponseOptions::withQuorbExternalId{std::int64_t{10}};
inline constexpr ScenarioResponseOptions ScenarioResponseOptions::all{std::int64_t{15}};

} // namespace plexa
