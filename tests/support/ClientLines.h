#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>

// The lines a test client writes, so that a reader can tell each one apart and check it whole:
// "client <id> line <index> " and then filler letters up to the line's length. The length of
// every tenth line is the longest, one less, two less in turn; the others spread evenly between
// the shortest and the longest.
namespace clientlines {

struct Shape {
    size_t shortest;
    size_t longest;
};

// Lines of every length a logger of the kit may send, up to 2047 bytes.
const Shape kVaried = {24, 2047};

inline size_t Length(int client, int index, const Shape& shape) {
    if (index % 10 == 0 && shape.longest >= shape.shortest + 2)
        return shape.longest - static_cast<size_t>((index / 10) % 3);
    unsigned int hash = static_cast<unsigned int>(index) * 2654435761u ^ static_cast<unsigned int>(client) * 40503u;
    return shape.shortest + hash % (shape.longest - shape.shortest + 1);
}

inline std::string Line(int client, int index, const Shape& shape) {
    char head[48];
    int headLength = _snprintf_s(head, sizeof head, _TRUNCATE, "client %d line %d ", client, index);
    std::string line(head, headLength > 0 ? static_cast<size_t>(headLength) : 0);
    size_t length = Length(client, index, shape);
    for (size_t at = line.size(); at < length; ++at)
        line.push_back(static_cast<char>('a' + (client * 7 + index * 13 + at) % 26));
    return line;
}

// The bytes of a long message of `length` bytes: the alphabet over and over.
inline std::string Filler(size_t length) {
    std::string filler(length, 'a');
    for (size_t at = 0; at < length; ++at)
        filler[at] = static_cast<char>('a' + at % 26);
    return filler;
}

// Reads the client and index from a line that begins like one of these lines.
inline bool Parse(const std::string& line, int& client, int& index) {
    return sscanf_s(line.c_str(), "client %d line %d ", &client, &index) == 2;
}

} // namespace clientlines
