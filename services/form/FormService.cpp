/*
 * Builds the queries behind the two list methods and hands them to getAllFormDatas. Each query
 * filters on the thing, optionally joined by AND with a labels filter and, for a search, a
 * template-name filter. The caller's Page sets the paging, and results are sorted by creation
 * date, newest first.
 */
#include "services/form/FormService.h"

#include "services/api/FormAPI.h"

namespace plexa {

namespace {

FormAPI::FormDataQuery listQuery(FormAPI::FormDataFilter filter, const Page& page)
{
    FormAPI::FormDataQuery query;
    // getAllFormDatas reads these two values back and places the page's first item at start ×
    // count. For example, start 2 and count 20 give 40.
    query.setPage(FormAPI::Pagination(static_cast<std::int64_t>(page.start()), static_cast<std::int64_t>(page.count())));
    query.setFilter(filter);
    FormAPI::FormDataSort newestFirst;
    newestFirst.setCreationDate(FormAPI::SortDirection::desc);
    // There is a single sort key, creation date descending.
    query.setSort(std::vector<FormAPI::FormDataSort>{newestFirst});
    return query;
}

FormAPI::FormDataFilter thingFilter(const std::string& thingId)
{
    FormAPI::FormDataFilter filter;
    filter.setThingId(thingId);
    return filter;
}

FormAPI::FormDataFilter labelFilter(const std::vector<std::string>& labels)
{
    FormAPI::FormDataFilter filter;
    filter.setFormTemplateLabelsIn(labels);
    return filter;
}

// Wraps the given filters in one AND filter, keeping their order.
FormAPI::FormDataFilter allOf(std::vector<FormAPI::FormDataFilter> filters)
{
    FormAPI::FormDataFilter filter;
    filter.setAnd(std::move(filters));
    return filter;
}

} // namespace

std::shared_ptr<Cancellable> FormService::getFormDatas(const std::string& forThing,
                                                       const std::optional<std::vector<std::string>>& withLabels,
                                                       const Tenant& tenant, const Page& page,
                                                       Completion<Pagined<FormDataDetails>> completion)
{
    // An empty label list is treated like no list, so only the thing filter is sent.
    const auto filter = withLabels && !withLabels->empty() ? allOf({labelFilter(*withLabels), thingFilter(forThing)})
                                                           : thingFilter(forThing);
    return getAllFormDatas(listQuery(filter, page), tenant, std::move(completion));
}

std::shared_ptr<Cancellable> FormService::findFormDatas(const std::string& byNameLike, const std::string& forThing,
                                                        const std::optional<std::vector<std::string>>& withLabels,
                                                        const Tenant& tenant, const Page& page,
                                                        Completion<Pagined<FormDataDetails>> completion)
{
    FormAPI::FormDataFilter nameFilter;
    nameFilter.setFormTemplateNameLike(byNameLike);
    std::vector<FormAPI::FormDataFilter> filters;
    // Any list given, even an empty one, adds a labels filter. The AND then holds labels, thing
    // and name in that order, or thing and name when there are no labels.
    if (withLabels) filters.push_back(labelFilter(*withLabels));
    filters.push_back(thingFilter(forThing));
    filters.push_back(std::move(nameFilter));
    return getAllFormDatas(listQuery(allOf(std::move(filters)), page), tenant, std::move(completion));
}

} // namespace plexa
