#pragma once

class SearchResultItem;
class SearchViewController;

// Hears which page of search results the reader chose.
class SearchViewControllerDelegate {
public:
    virtual void searchViewControllerDidSelectSearchResult(SearchViewController* controller,
                                                           const SearchResultItem& item)
        = 0;

protected:
    virtual ~SearchViewControllerDelegate() = default;
};
