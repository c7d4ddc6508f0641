#pragma once

// What a deliverable's logger may do and how its lines look. Each deliverable links exactly
// one profile object (see the log_profile_* libraries), chosen at build time.
struct LogProfile {
    enum Kind { kLauncher, kServer, kCleanup };

    Kind kind;
    const char* moduleTag;        // "MODULE", "PRE_INST_CLN"; null in the server profile
    const wchar_t* fixedStem;     // stem of the own log file when it is fixed ("Sweeper"), else null
    const wchar_t* buildVersion;  // shown in the file header; null when the profile has no file
};

// The profile of the deliverable this code is linked into.
const LogProfile& ActiveLogProfile();
