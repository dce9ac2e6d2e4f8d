/*
 * Tests the text form of the options record. sx_options_sprint writes one key=value line per
 * option, returns the full text length whatever the capacity, and never writes past the capacity
 * it is given. lines_of splits the text on newlines so that single lines can be compared by index.
 */
#include "ombrix/sx_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// The defaults print 1207 characters in 34 lines. The per-scale flags are not printed, so the last
// check reads them from the record: scale 0 off and scales 1 to 4 on.
TEST(Options, DefaultRecordPrintsEveryKeyButTheScaleFlags) {
    const sx_options o = sx_options_make_default();
    char buffer[2048];
    const int32_t n = sx_options_sprint(&o, buffer, sizeof buffer);
    EXPECT_EQ(n, 1207);
    const std::string text(buffer);
    EXPECT_EQ(static_cast<int32_t>(text.size()), n);
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"do_timings=1", "multi_quorbs=0", "quorb_type=0", "grad.n_threads=2",
                                        "grad.threshold=4"}));
    EXPECT_EQ(lines[10], "stage2.propafit.thres_sim_ell=15.000000");
    EXPECT_EQ(lines[11], "stage2.propa_fit.propa.do_forward=1");
    EXPECT_EQ(lines[27], "stage2.demodulation.min_delta_inter_class=0.010000");
    EXPECT_EQ(lines[31], "stage2.pose.variant=1");
    EXPECT_EQ(lines.back(), "stage3.use_tracking_logic=0");
    EXPECT_EQ((std::vector<int32_t>{o.scales, o.scales + SX_N_SCALES}), (std::vector<int32_t>{0, 1, 1, 1, 1}));
}

TEST(Options, PrintingNeverWritesPastTheCapacity) {
    const sx_options o = sx_options_make_default();
    for (const size_t capacity : {size_t{0}, size_t{1}, size_t{20}, size_t{1207}, size_t{1208}}) {
        std::vector<char> buffer(capacity + 8, '#');
        // The return value is always the full 1207. Guard bytes past the capacity stay '#'. A
        // nonzero capacity holds a terminated prefix of at most capacity - 1 characters: 20 gives
        // 19, and 1208 holds all 1207.
        EXPECT_EQ(sx_options_sprint(&o, buffer.data(), capacity), 1207) << capacity;
        for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << capacity << " at " << i;
        if (capacity > 0) {
            const std::string text(buffer.data());
            EXPECT_EQ(text.size(), std::min<size_t>(capacity - 1, 1207)) << capacity;
        }
    }
    // A null buffer with capacity 0 only measures the length.
    EXPECT_EQ(sx_options_sprint(&o, nullptr, 0), 1207);
}

// Changed fields show up on their own fixed lines, and floats print with six decimals.
TEST(Options, ChangedValuesPrint) {
    sx_options o = sx_options_make_default();
    o.multi_quorbs = 1;
    o.demodulation.max_delta_intra_class = 0.5f;
    o.pose.do_refinement = 0;
    char buffer[2048];
    sx_options_sprint(&o, buffer, sizeof buffer);
    const auto lines = lines_of(buffer);
    EXPECT_EQ(lines[1], "multi_quorbs=1");
    EXPECT_EQ(lines[28], "stage2.demodulation.max_delta_intra_class=0.500000");
    EXPECT_EQ(lines[32], "stage2.pose.do_refinement=0");
}
