#include "LineBreakers.h"

void ShowLineBreakers(char* bytes, size_t count) {
    for (size_t at = 0; at < count; ++at)
        if (bytes[at] == '\0' || bytes[at] == '\r' || bytes[at] == '\n')
            bytes[at] = kLogSubstitute;
}
