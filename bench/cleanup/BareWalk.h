#pragma once

// The least any cleanup of these keys must do: open every key the cleanup tool walks and
// enumerate the subkeys and values it looks at, reading nothing else and changing nothing.
struct WalkCount {
    long keys;
    long values;
};

WalkCount BareWalk();
