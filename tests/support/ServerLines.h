#pragma once

#include <string>
#include <vector>

// The log server's own lines that the tests look for: a client's end, and the lines with which
// the server ends its file when it stops:
//   >>[LogServer: Stop]
//   (lines of listeners that the stop caught between two blocking calls, and a program's last
//   line that a listener had read but not yet written when the stop came)
//   <<[LogServer: Stop]
//   LogServer: stopping the logsvr
namespace testenv {

extern const char kClientGone[];            // a client closed its end of the pipe
extern const char kClientAlreadyConnected[];  // a client connected before the server's wait began
extern const char* const kServerStopLines[3];  // the stop scope's opening and closing, then the last line
extern const char kServerStopped[];         // the last line of every file the server writes

// Lines that depend on where a listener happens to stand when the stop comes: between two blocking
// calls (its cancel finds nothing to cancel) or past its stop event.
extern const char kNothingToCancel[];
extern const char kStopEventSeen[];
bool IsStopTimingLine(const std::string& line);

// Whether the stop lines end `lines`; when not, *why tells what stands in their place.
bool StopLinesLast(const std::vector<std::string>& lines, std::string* why);

} // namespace testenv
