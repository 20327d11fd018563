// The solver names a node in its warnings and errors by its index in the
// model, "node 7 (numbered from zero)". A program that knows its nodes by ID
// (a deck, a mesh) rewrites these for its user as "node ID 12".
#pragma once

#include <cstddef>
#include <string>

namespace ZELTO {

// The text with every "node <index> (numbered from zero)" whose index idOf
// maps to an ID (a value >= 0) written as "node ID <id>"; an index without an
// ID stays as it is. idOf is called as idOf(int index) -> long long.
template <class IdOf>
std::string NodeIndicesToIds(const std::string& text, IdOf idOf) {
    static const std::string kPrefix = "node ", kSuffix = " (numbered from zero)";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kSuffix, from)) != std::string::npos; from = at + kSuffix.size()) {
        std::size_t digits = at;
        while (digits > from && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
        const bool node = digits < at && at - digits < 10 && digits >= from + kPrefix.size() &&
                          text.compare(digits - kPrefix.size(), kPrefix.size(), kPrefix) == 0;
        const long long id = node ? static_cast<long long>(idOf(std::stoi(text.substr(digits, at - digits)))) : -1;
        if (id < 0) {
            out.append(text, from, at + kSuffix.size() - from);
            continue;
        }
        out.append(text, from, digits - from);
        out += "ID " + std::to_string(id);
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace ZELTO
