/*
 * Checks the paging types and a few small value types. Page holds a start with a count fixed at
 * 50, and Pagined holds one loaded page of items with its start and the server's total.
 * MultiplePageArray joins such pages in order, answers positional reads across them and says which
 * Page to ask for next. MultipartData, Quorb and UserResponseOptions are checked for stored
 * values, equality and bit-set arithmetic.
 */
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/MultipartData.h"
#include "services/common/MultiplePageArray.h"
#include "services/common/Page.h"
#include "services/common/Quorb.h"
#include "services/common/UserResponseOptions.h"

namespace plexa {
namespace {

// Gives count consecutive integers starting at `from`, so range(50, 50) holds 50 to 99; count must
// not be negative, as it becomes a size.
std::vector<int> range(int from, int count)
{
    std::vector<int> items(static_cast<size_t>(count));
    std::iota(items.begin(), items.end(), from);
    return items;
}

// The third and fifth constructor arguments are held at std::nullopt and false in every test.
std::shared_ptr<Pagined<int>> pagined(std::vector<int> items, long start, std::int64_t total)
{
    return std::make_shared<Pagined<int>>(std::move(items), start, std::nullopt, total, false);
}

TEST(PageTest, PageCountIsAlwaysFifty)
{
    EXPECT_EQ(Page().start(), 0);
    EXPECT_EQ(Page().count(), 50);
    Page page(7);
    EXPECT_EQ(page.start(), 7);
    EXPECT_EQ(page.count(), 50);
    page.setStart(9);
    EXPECT_EQ(page, Page(9));
}

TEST(PageTest, PageNumberIsStartOverCountRoundedUp)
{
    struct Case {
        int items;
        long start;
        long page;
    };
    // The divisor is the number of items on the page, not 50. So 60 over 50 is 1.2, giving 2, and
    // 100 over 3 is 33.3, giving 34. A page with no items gives 0.
    const std::vector<Case> cases = {
        {0, 0, 0}, {0, 50, 0}, {50, 0, 0}, {50, 50, 1}, {50, 60, 2}, {50, 1, 1}, {20, 100, 5}, {3, 100, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items from " << c.start);
        EXPECT_EQ(pagined(range(0, c.items), c.start, 120)->page(), c.page);
    }
}

TEST(PageTest, RemoveTakesTheFirstEqualItemOnly)
{
    // Two 2s are present, and only the first goes while the total drops by one. Removing an absent
    // 7 touches neither items nor total.
    auto page = pagined({1, 2, 3, 2}, 0, 10);
    page->remove(2);
    EXPECT_EQ(page->items(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(page->total(), 9);
    page->remove(7);
    EXPECT_EQ(page->items(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(page->total(), 9);
}

TEST(PageTest, SortDirectionTexts)
{
    EXPECT_EQ(rawValue(SortableDirection::asc), "ASC");
    EXPECT_EQ(rawValue(SortableDirection::desc), "DESC");
    // Parsing is exact and case-sensitive: lower-case and empty text give std::nullopt.
    EXPECT_EQ(sortableDirection("ASC"), SortableDirection::asc);
    EXPECT_EQ(sortableDirection("DESC"), SortableDirection::desc);
    EXPECT_EQ(sortableDirection("asc"), std::nullopt);
    EXPECT_EQ(sortableDirection(""), std::nullopt);
}

TEST(MultiplePageArrayTest, PagesOfFiftyFiftyAndTwentyOf120)
{
    MultiplePageArray<int> array;
    EXPECT_EQ(array.nextPage(), Page());
    EXPECT_EQ(array.endIndex(), 0);
    EXPECT_TRUE(array.all().empty());
    EXPECT_EQ(array.last(), nullptr);

    // With a total of 120, the next Page is Page(1) after one page and Page(2) after two. It
    // becomes std::nullopt once the loaded items reach the total.
    array.insert(pagined(range(0, 50), 0, 120));
    EXPECT_EQ(array.nextPage(), Page(1));
    array.insert(pagined(range(50, 50), 50, 120));
    EXPECT_EQ(array.nextPage(), Page(2));
    EXPECT_EQ(array.nextPage()->count(), 50);
    array.insert(pagined(range(100, 20), 100, 120));
    EXPECT_EQ(array.nextPage(), std::nullopt);

    EXPECT_EQ(array.endIndex(), 120);
    EXPECT_EQ(array.all(), range(0, 120));
    EXPECT_EQ(array.last()->items().front(), 100);
    // Items equal their positions, so each read shows the right page and offset across page
    // borders. Reads at 120 or 500 give the last loaded item, and a negative position throws.
    for (long position : {0L, 49L, 50L, 99L, 100L, 119L})
        EXPECT_EQ(array[position], position);
    EXPECT_EQ(array[120], 119);
    EXPECT_EQ(array[500], 119);
    EXPECT_EQ(array.index(49), 50);
    EXPECT_THROW(array[-1], std::out_of_range);
}

TEST(MultiplePageArrayTest, EmptyAnswersAndRemoval)
{
    MultiplePageArray<int> empty;
    // A total of 0 leaves nothing to fetch, yet indexing throws because no item is loaded.
    empty.insert(pagined({}, 0, 0));
    EXPECT_EQ(empty.nextPage(), std::nullopt);
    EXPECT_THROW(empty[0], std::out_of_range);

    MultiplePageArray<int> array;
    array.insert(pagined(range(0, 50), 0, 120));
    array.insert(pagined({7, 50, 51}, 50, 120));
    array.insert(pagined({}, 100, 120));
    EXPECT_EQ(array[60], 51);  // Past the end: the last loaded item.

    array.remove(999);
    // Loaded items are 50 plus 3 plus 0, so the end index is 53, and removing an absent 999
    // changes nothing.
    EXPECT_EQ(array.endIndex(), 53);
    array.remove(7);  // On both pages: removed from each, totals lowered.
    // 7 sits in both the first and the second page, so two items go (53 to 51) and those two
    // totals fall from 120 to 119. The empty third page keeps 120, which shows totals are lowered
    // per page.
    EXPECT_EQ(array.endIndex(), 51);
    EXPECT_EQ(array.pages()[0]->total(), 119);
    EXPECT_EQ(array.pages()[1]->items(), (std::vector<int>{50, 51}));
    EXPECT_EQ(array.pages()[1]->total(), 119);
    EXPECT_EQ(array.pages()[2]->total(), 120);
}

TEST(MultipartDataTest, KeepsItsValuesUnchanged)
{
    // The bytes 0 and 255, a space in the file name and an empty MIME type all come back as given.
    const MultipartData part(Bytes{0, 255}, "file", "a b.pdf", "");
    EXPECT_EQ(part.data(), (Bytes{0, 255}));
    EXPECT_EQ(part.name(), "file");
    EXPECT_EQ(part.filename(), "a b.pdf");
    EXPECT_EQ(part.mime(), "");
}

TEST(QuorbTest, EqualityComparesAllFieldsExactly)
{
    EXPECT_EQ(Quorb("ABC123XYZ"), Quorb("ABC123XYZ"));
    // Comparison is case-sensitive, and an absent second value differs from a present one.
    EXPECT_NE(Quorb("ABC123XYZ"), Quorb("abc123xyz"));
    EXPECT_NE(Quorb("ABC123XYZ", "https://x/tag.png"), Quorb("ABC123XYZ"));
    EXPECT_EQ(Quorb("ABC123XYZ", "https://x/tag.png", "e1"), Quorb("ABC123XYZ", "https://x/tag.png", "e1"));
    EXPECT_NE(Quorb("ABC123XYZ", std::nullopt, "e1"), Quorb("ABC123XYZ", std::nullopt, "e2"));
}

TEST(UserResponseOptionsTest, SetOperationsKeepUnknownBits)
{
    using O = UserResponseOptions;
    EXPECT_TRUE(O().isEmpty());
    const O both{O::withWorkspaces, O::withRoles};
    // The checks below fix withAdditionalProperties at 1, withWorkspaces at 2 and withRoles at 4:
    // 6 XOR (4 | 1) is 3.
    EXPECT_EQ(both.rawValue, 6);
    EXPECT_TRUE(both.contains(O::withRoles));
    EXPECT_FALSE(both.contains(O::withAdditionalProperties));
    EXPECT_TRUE(O(O::withRoles).isSubset(both));
    EXPECT_TRUE(both.isSuperset(O::withRoles));
    EXPECT_TRUE(both.isDisjoint(O::withAdditionalProperties));
    EXPECT_EQ(both - O::withRoles, O::withWorkspaces);
    EXPECT_EQ((both ^ O{O::withRoles, O::withAdditionalProperties}), O(3));
    // 8 is no named option. Inserting 4 makes 13 and removing 1 makes 12, so the unknown bit
    // survives both operations.
    O extra(8 | 1);
    extra.insert(O::withRoles);
    extra.remove(O::withAdditionalProperties);
    EXPECT_EQ(extra.rawValue, 12);
}

} // namespace
} // namespace plexa
