/* The road files road/FORMAT.md shows, for the tests that read and drive them: its code blocks
 * that begin with a road file's first line and end with its last key (the page's first block
 * shows only the head). */
#ifndef KS_ROAD_FILES_TESTS_ROADFORMATPAGE_H
#define KS_ROAD_FILES_TESTS_ROADFORMATPAGE_H

#include <string>
#include <vector>

namespace roadtest {

/* The road files of the page's text. */
inline std::vector<std::string> formatPageRoads(const std::string& page)
{
    std::vector<std::string> roads;
    const std::string open = "```\n#QUORVANT1", close = "\n```";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t from = at + 4, to = page.find(close, from);
        if (to == std::string::npos)
            break;
        const std::string block = page.substr(from, to - from + 1);
        if (block.find("\nMaxUsedObjId = ") != std::string::npos)
            roads.push_back(block);
    }
    return roads;
}

} // namespace roadtest

#endif
