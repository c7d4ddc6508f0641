// Messages that any local process may send to the log server: each one becomes exactly one line
// of the server's file, its own bytes with the ones that would cut or end a line shown as '?',
// and one past the cap cut there with a note. The server runs in this process; the clients are
// real pipe clients.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientLines.h"
#include "GtestSupport.h"
#include "KitVersion.h"
#include "LogPipe.h"
#include "ServerRun.h"
#include "ServerTestKit.h"
#include "TestEnvironment.h"

using namespace servertest;
using testenv::kPipeName;
using testenv::WaitForPipe;

namespace {

const DWORD kPipePatienceMs = 10000;
const DWORD kClientPatienceMs = 300000;
const size_t kCap = 1048576;

std::string CutAtCap(const std::string& kept, unsigned long long total) {
    return kept + " [cut at 1048576 of " + std::to_string(total) + " bytes]";
}

PROCESS_MEMORY_COUNTERS MemoryNow() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// The lines after the header, without the note a server writes when a client connects before
// the server's wait began: that race is the client's to win and carries no message. No message
// may take the place of the server's header or of its stop lines.
std::vector<std::string> Body(const std::vector<std::string>& lines) {
    EXPECT_THAT(lines, testenv::OpensWithHeader(KIT_BUILD_VERSION_TEXT, testenv::HeaderOf::ThisProcess));
    EXPECT_THAT(lines, testenv::EndsWithServerStop());
    std::vector<std::string> body;
    for (const std::string& line : testenv::LinesAfterHeader(lines))
        if (line != testenv::kClientAlreadyConnected)
            body.push_back(line);
    return body;
}

} // namespace

// First in this program, so that the process's peak working set is still near its start. (Wine
// keeps no peak of private memory: its PeakPagefileUsage follows the current use.)
// The message travels from another process; this process must never hold it, only the cap.
TEST(HostileMessages, HugeMessageIsCutAtTheCapAndNeverHeld) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkHuge");
    const size_t kHuge = 16 * kCap;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    SIZE_T before = MemoryNow().PeakWorkingSetSize;
    Client client(L"big " + std::wstring(kPipeName) + L" " + std::to_wstring(kHuge));
    EXPECT_EQ(client.Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(server.WaitForLine(kClientGone, 1, kPipePatienceMs));
    SIZE_T peak = MemoryNow().PeakWorkingSetSize;
    server.Stop();

    // The cap is held while the message is read (twice for a moment while the buffer grows) and
    // once more while its line is written; the message is sixteen times as long.
    EXPECT_LT(peak - before, 8 * kCap) << "the peak working set grew from " << before << " to " << peak;
    std::vector<std::string> body = Body(server.Files().Lines());
    ASSERT_GE(body.size(), 2u);
    EXPECT_TRUE(body[0] == CutAtCap(clientlines::Filler(kCap), kHuge))
        << "a line of " << body[0].size() << " bytes, ending " << body[0].substr(body[0].size() > 60 ? body[0].size() - 60 : 0);
    EXPECT_EQ(body[1], kClientGone);
}

TEST(HostileMessages, EachMessageIsOneVisibleLine) {
    struct Case {
        const char* what;
        std::string message;
        std::vector<std::string> lines;  // what stands between the markers around it
    };
    std::string longest(2047, 'k');
    longest[1000] = '\0';
    std::string longestShown = longest;
    longestShown[1000] = '?';
    const std::string forged = "09:15:02:042,[t:0x1F4C] : forged [L=5][M=MODULE]";
    const Case cases[] = {
        {"zero byte inside", std::string("before\0after", 12), {"before?after"}},
        {"zero byte first", std::string("\0rest", 5), {"?rest"}},
        {"CR LF forging a line", "real\r\n" + forged, {"real??" + forged}},
        {"lone CR", "a\rb", {"a?b"}},
        {"lone LF", "a\nb", {"a?b"}},
        {"ends in CR LF", "tail\r\n", {"tail??"}},
        {"nothing but NUL CR LF", std::string("\0\r\n", 3), {"???"}},
        {"other control and 8-bit bytes stay", "\x01\t\x1b\x7f\x80\xff", {"\x01\t\x1b\x7f\x80\xff"}},
        {"zero-length", "", {}},
        {"longest kit line with a zero byte", longest, {longestShown}},
        {"exactly the cap", std::string(kCap, 'c'), {std::string(kCap, 'c')}},
        {"one past the cap", std::string(kCap, 'c') + "d", {CutAtCap(std::string(kCap, 'c'), kCap + 1)}},
        {"past the cap with LF after it", std::string(kCap, 'c') + "\n\n", {CutAtCap(std::string(kCap, 'c'), kCap + 2)}},
    };
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkBytes");
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    {
        PipeClient client;
        client.Write("marker start");
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            client.Write(cases[i].message);
            client.Write("marker " + std::to_string(i));
        }
    }
    ASSERT_TRUE(server.WaitForLine(kClientGone, 1, kPipePatienceMs));
    server.Stop();

    std::vector<std::string> body = Body(server.Files().Lines());
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(body[0], "marker start");
    size_t at = 1;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        std::string marker = "marker " + std::to_string(i);
        std::vector<std::string> between;
        while (at < body.size() && body[at] != marker)
            between.push_back(body[at++]);
        ASSERT_LT(at, body.size()) << c.what << ": its marker is missing";
        ++at;
        EXPECT_EQ(between.size(), c.lines.size()) << c.what;
        EXPECT_TRUE(between == c.lines) << c.what << ": " << (between.empty() ? std::string("no line")
                                                                              : between[0].substr(0, 80));
    }
    ASSERT_LT(at, body.size());
    EXPECT_EQ(body[at], kClientGone);
}
