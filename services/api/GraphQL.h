#pragma once
// Everything a generated GraphQL unit builds on.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/api/Enumeration.h"
#include "services/api/InputMap.h"
#include "services/api/InputObject.h"
#include "services/api/Nullable.h"
#include "services/api/Operation.h"
#include "services/api/ResultView.h"
#include "services/api/Scalars.h"
#include "services/api/Selection.h"
#include "services/common/Date.h"
#include "services/common/JSON.h"
