#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "InstallerLogReader.h"

// "Installer log: %s": the path of the installer's log before the installer starts, and each
// line copied from that log after a failure.
extern const wchar_t kInstallerLogLine[];

// The lines of a failed installation's log that say why, chosen while the log is read once from
// its start: the action that failed (from its "Action start" line to the first line that ends
// with "Return value 3."), and the installer's error messages (lines holding "Error " and a
// four-digit number) with the "Note: 1: " lines right before them; when the log holds neither,
// its last lines. Holds no more than the excerpt's limits and a few lines of context.
class InstallerLogExcerpt {
public:
    static const size_t kMaxLines = 60;
    static const size_t kMaxBytes = size_t{16} * 1024;
    static const size_t kTailLines = 20;
    static const size_t kNotesKept = 4;  // "Note: 1: " lines kept before an error

    InstallerLogExcerpt();

    // The log's lines, in order.
    void Add(const InstallerLogLine& line);

    // The chosen lines in the log's order, at most kMaxLines and kMaxBytes of text in all: the
    // failed action's first and last lines come first, then the error messages with their notes
    // from the first on, then the failed action's other lines from its end backwards.
    std::vector<std::string> Lines() const;

private:
    typedef std::pair<unsigned long long, std::string> Numbered;
    typedef std::map<unsigned long long, std::string> Chosen;

    void TrackAction(const Numbered& line, const InstallerLogLine& whole);
    void TrackErrors(const Numbered& line);
    static bool Take(Chosen& chosen, size_t& bytes, const Numbered& line);

    unsigned long long number_;
    std::deque<Numbered> tail_;
    std::deque<Numbered> notes_;
    std::vector<Numbered> errors_;
    size_t errorBytes_;
    bool inAction_;
    bool failed_;
    Numbered actionStart_;
    std::deque<Numbered> actionLines_;  // the current action's last lines after its start
    Numbered actionEnd_;
};

// Reads the installer's log at `path` after the installer ended with a failure and copies the
// lines that say why into the unified log, each as kInstallerLogLine. A log last written before
// `installerStarted` is an older run's and is not copied; of a log the installer appended to,
// only what follows `from` (its size before the run) is this run's.
void CopyInstallerLogExcerpt(const wchar_t* path, const FILETIME& installerStarted, ULONGLONG from = 0);

// The size of the file at `path`, 0 when there is none.
ULONGLONG InstallerLogSize(const wchar_t* path);
