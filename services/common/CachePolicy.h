#pragma once

namespace plexa {

// How the scan service answers a tag: from the server only, or from the scan
// history first and then from the server.
enum class CachePolicy { fetchIgnoringCacheData, returnCacheDataAndFetch };

} // namespace plexa
