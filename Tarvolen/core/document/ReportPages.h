// The report pages of the main frame as the project file keeps them: each
// page's name, its views and the text that arranges them in the document
// notebook, and which page is current.
#pragma once

#include <string>
#include <vector>

class BaseView;

struct ReportPage {
    std::string name;        // UTF-8
    std::string layoutText;  // notebook arrangement of the page's views; may be empty
    // The page's views in their order (not owned: they are windows of the
    // document notebook); the window layer keeps the list in step with them.
    std::vector<BaseView*> views{};
};

struct ReportPageList {
    std::vector<ReportPage> pages{ReportPage{"Page 1", {}, {}}};
    int current = 0;

    // Inserts a page with the name, no views and an empty layout text at
    // afterIndex + 1, or at the end when afterIndex is negative or not below the
    // page count; returns its index.
    int Insert(const std::string& name, int afterIndex) {
        const int count = static_cast<int>(pages.size());
        const int at = afterIndex < 0 || afterIndex >= count ? count : afterIndex + 1;
        pages.insert(pages.begin() + at, ReportPage{name, {}, {}});
        return at;
    }
};
