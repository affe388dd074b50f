// The lines and items a text property shows, read alike by the checks of a
// control's choice and by the drawing.
#include "state.hpp"

#include <algorithm>

namespace vizmo {

// The rows of a character matrix, trailing blanks dropped.
std::vector<std::string> text_rows(const Prop& p)
{
    std::vector<std::string> rows;
    if (!p.is_string || p.data.empty())
        return rows;
    const int m = std::max(1, p.dims[0]);
    const std::size_t cols = p.data.size() / static_cast<std::size_t>(m);
    for (int i = 0; i < m; ++i) {
        std::string r;
        for (std::size_t j = 0; j < cols; ++j)
            r.push_back(code_byte(p.data[j * m + i]));
        r.erase(r.find_last_not_of(' ') + 1);
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> text_lines(const Prop& p)
{
    std::vector<std::string> lines;
    for (const std::string& row : text_rows(p)) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = row.find('\n', start);
            std::string line = row.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    // Blank lines at the end take no room.
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    return lines;
}

std::vector<std::string> control_items(const Object& c)
{
    const Prop* p = find_prop(c, "String");
    std::vector<std::string> items = p ? text_lines(*p) : std::vector<std::string>{};
    if (items.size() != 1 || items[0].find('|') == std::string::npos)
        return items;
    const std::string one = items[0];
    items.clear();
    for (std::size_t start = 0;;) {
        const std::size_t bar = one.find('|', start);
        items.push_back(one.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return items;
}

} // namespace vizmo
