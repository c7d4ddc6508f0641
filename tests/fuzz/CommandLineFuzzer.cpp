#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "InstallerCommand.h"
#include "ProgramName.h"

// Feeds random and mutated command lines to the launcher's reading of its command line, in this
// process: the program name split off (SkipProgramName), the switches and the installer command
// built from the rest (BuildInstallerCommand), and the two helpers of a "/v" switch
// (QuotedTokenLength, UnquoteParameter). Each result is checked against a reference reading of
// the documented rules, written here apart from the product code:
//   - the command begins with "msiexec", the action of the "/x" switch and the package of the
//     architecture switches (the system's when none is given),
//   - it holds nothing but the given "/v" parameters, each followed by one blank, in order,
//   - it is at most 1,023 characters: the Windows formatter cuts it there, so it is the first
//     1,023 characters of the whole command,
//   - the switch set is the one the switches ask for.
// A crash ends the program, which the test run reports; a wrong result is printed with its seed,
// its number and the input, and counted.
//
//   command_line_fuzzer [--seed N] [--count N] [--seconds S]
// Deterministic: the same seed gives the same inputs. It stops after N inputs or S seconds,
// whichever comes first, and prints one line of figures; exit code 0 when every input passed.

namespace {

const wchar_t kPackage[] = L"Orvane(R) Tavi.msi";
const size_t kCommandLimit = 1023;
// The longest command line Windows hands a process, program name included.
const size_t kLongestCommandLine = 32767;

// splitmix64: small, fast and the same on every compiler, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t bound) { return bound ? static_cast<size_t>(Next() % bound) : 0; }
    bool OneIn(size_t n) { return Below(n) == 0; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

private:
    uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// Inputs

const wchar_t* const kSwitches[] = {
    L"/APP", L"/APP32", L"/APP64", L"/app", L"/APPLY", L"/APP6", L"/APP3264", L"/FW", L"/fw", L"/x", L"/X", L"/x86",
    L"/s", L"/S", L"/silent", L"/?", L"/norestart", L"/", L"-x", L"APP", L"/q", L"/v", L"/V", L"/xv", L"/s/v/qn",
};

// Letters from every corner: ASCII, Latin-1, Cyrillic, Greek, CJK, a surrogate pair and lone
// surrogates, blanks that are not the blank, the formatter's percent sign, quotes and control
// characters.
const wchar_t* const kPieces[] = {
    L"a", L"Z", L"0", L"=", L":", L"\\", L"/", L".", L"-", L"%", L"%s", L"%n", L"%1024s", L"\"", L"\"\"", L"'",
    L"\t", L"\r", L"\n", L"\x01", L"\x1f", L"\x7f", L"\u00a0", L"\u3000", L"\u00e9", L"\u00ff", L"\u0131", L"\u017f",
    L"\u041f\u0440\u043e", L"\u03a9", L"\u682a\u5f0f", L"\U0001D11E", L"\xD800", L"\xDC00", L"\xFFFF", L"\xFEFF",
    L"/qn", L"ALLUSERS=1", L"REBOOT=ReallySuppress", L"INSTALLDIR=C:\\Program Files\\x", L"/L*v", L"/v", L"/V", L"/x",
};

std::wstring Word(Random& random, size_t pieces) {
    std::wstring word;
    for (size_t i = 0; i < pieces; ++i)
        word += random.Pick(kPieces);
    return word;
}

// Text for a "/v" value: words of pieces, separated by blanks when `withBlanks`.
std::wstring Value(Random& random, bool withBlanks) {
    std::wstring value;
    size_t words = 1 + random.Below(withBlanks ? 5 : 1);
    for (size_t i = 0; i < words; ++i) {
        if (i > 0)
            value.append(1 + random.Below(2), L' ');
        value += Word(random, random.Below(6));
    }
    return value;
}

std::wstring ParameterSwitch(Random& random) {
    std::wstring prefix = random.OneIn(3) ? L"/V" : L"/v";
    switch (random.Below(8)) {
    case 0: return prefix;                                                    // nothing
    case 1: return prefix + L"\"";                                            // a lone quote
    case 2: return prefix + L"\"" + Value(random, true);                      // never closed
    case 3: return prefix + L"\" " + Value(random, true) + L"\"";             // blank after the quote
    case 4: return prefix + Value(random, false);                             // unquoted
    default: return prefix + L"\"" + Value(random, true) + L"\"";              // quoted
    }
}

std::wstring Separator(Random& random) {
    if (random.OneIn(10))
        return random.OneIn(2) ? L"\t" : L" \t ";
    return std::wstring(1 + random.Below(random.OneIn(8) ? 40 : 2), L' ');
}

std::wstring SwitchSoup(Random& random) {
    std::wstring line;
    if (random.OneIn(6))
        line += Separator(random);
    // Now and then a huge line: thousands of tokens, or one enormous value.
    size_t tokens = random.OneIn(40) ? 500 + random.Below(4000) : random.Below(12);
    for (size_t i = 0; i < tokens && line.size() < kLongestCommandLine / 2; ++i) {
        if (i > 0)
            line += Separator(random);
        switch (random.Below(5)) {
        case 0: case 1: line += random.Pick(kSwitches); break;
        case 2: case 3: line += ParameterSwitch(random); break;
        default: line += Word(random, 1 + random.Below(4)); break;
        }
    }
    if (random.OneIn(50))
        line += L" /v\"" + std::wstring(2000 + random.Below(14000), L'x') + L"\"";
    if (random.OneIn(6))
        line += Separator(random);
    return line;
}

// Random edits of a line: characters inserted, removed or replaced, slices repeated.
void Mutate(Random& random, std::wstring& line) {
    size_t edits = random.Below(6);
    for (size_t i = 0; i < edits; ++i) {
        size_t at = random.Below(line.size() + 1);
        switch (random.Below(5)) {
        case 0: line.insert(at, random.Pick(kPieces)); break;
        case 1: line.insert(at, 1, random.OneIn(2) ? L' ' : L'"'); break;
        case 2: if (at < line.size()) line.erase(at, 1 + random.Below(4)); break;
        case 3: if (at < line.size()) line[at] = static_cast<wchar_t>(1 + random.Below(0xFFFF)); break;
        default:
            if (at < line.size() && line.size() < kLongestCommandLine / 2)
                line.insert(at, line.substr(at, random.Below(200)));
            break;
        }
    }
}

// The program name as the process's command line may carry it, blanks after it included.
std::wstring ProgramName(Random& random) {
    const wchar_t* const forms[] = {
        L"\"C:\\Setup Files\\Stagehand.exe\"", L"C:\\Setup\\Stagehand.exe", L"Stagehand.exe", L"\"Stagehand (1).exe\"",
        L"\"C:\\\u30bb\u30c3\u30c8\\setup.exe\"", L"C:\\\"Setup Files\"\\setup.exe", L"\"C:\\never closed\\setup.exe",
        L"\"\"", L"",
    };
    std::wstring name = random.Pick(forms);
    if (random.OneIn(4))
        Mutate(random, name);
    return name;
}

// ---------------------------------------------------------------------------------------------
// The reference reading

bool IsBlank(wchar_t c) { return c != L'\0' && c <= L' '; }

size_t ArgumentsStart(const std::wstring& line) {
    size_t at = 0;
    bool quoted = false;
    for (; at < line.size() && line[at] != L'\0'; ++at) {
        if (!quoted && IsBlank(line[at]))
            break;
        if (line[at] == L'"')
            quoted = !quoted;
    }
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    return at;
}

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.compare(0, wcslen(start), start) == 0; }

// The runtime's "C" locale folds the letters a to z only.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* start) {
    size_t length = wcslen(start);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        wchar_t a = text[i], b = start[i];
        if (a >= L'a' && a <= L'z')
            a = static_cast<wchar_t>(a - L'a' + L'A');
        if (b >= L'a' && b <= L'z')
            b = static_cast<wchar_t>(b - L'a' + L'A');
        if (a != b)
            return false;
    }
    return true;
}

bool EndsWithQuote(const std::wstring& text) { return !text.empty() && text.back() == L'"'; }

// A "/v" token whose value opens with a quote runs to the end of the first blank-separated word
// that ends with a quote, or to the end of the text.
size_t QuotedTokenEnd(const std::wstring& text, size_t start) {
    size_t at = start;
    while (at < text.size()) {
        if (text[at] == L' ') {
            ++at;
            continue;
        }
        size_t wordEnd = text.find(L' ', at);
        if (wordEnd == std::wstring::npos)
            return text.size();
        if (text[wordEnd - 1] == L'"')
            return wordEnd;
        at = wordEnd;
    }
    return text.size();
}

bool OpensQuotedValue(const std::wstring& text, size_t at) {
    return StartsWithNoCase(text.substr(at, 2), L"/v") && at + 2 < text.size() && text[at + 2] == L'"';
}

std::wstring Unquoted(const std::wstring& token) {
    std::wstring value = token.size() > 2 ? token.substr(2) : std::wstring();
    if (value.empty() || value[0] != L'"')
        return value;
    value.erase(0, 1);
    if (!EndsWithQuote(value))
        return std::wstring();
    value.pop_back();
    return value;
}

struct Reading {
    int switches = 0;
    std::wstring folder;
    std::wstring parameters;
};

Reading Read(const std::wstring& line) {
    Reading reading;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == L' ') {
            ++at;
            continue;
        }
        size_t end = OpensQuotedValue(line, at) ? QuotedTokenEnd(line, at) : line.find(L' ', at);
        if (end == std::wstring::npos)
            end = line.size();
        std::wstring token = line.substr(at, end - at);
        at = end;
        if (StartsWith(token, L"/APP32"))
            reading.folder = L"x86";
        if (StartsWith(token, L"/APP64"))
            reading.folder = L"x64";
        if (StartsWith(token, L"/APP"))
            reading.switches |= kSwitchAPP;
        if (StartsWith(token, L"/FW"))
            reading.switches |= kSwitchFW;
        if (StartsWith(token, L"/?"))
            reading.switches |= kSwitchHelp;
        if (StartsWithNoCase(token, L"/s"))
            reading.switches |= kSwitchS;
        if (StartsWithNoCase(token, L"/x"))
            reading.switches |= kSwitchX;
        if (StartsWithNoCase(token, L"/v")) {
            std::wstring parameter = Unquoted(token);
            if (!parameter.empty())
                reading.parameters += parameter + L" ";
        }
    }
    return reading;
}

// ---------------------------------------------------------------------------------------------
// Checks

struct Figures {
    unsigned long long inputs = 0;
    unsigned long long failures = 0;
    size_t longest = 0;
    double slowest = 0;  // seconds one command line took to read
    size_t slowestLength = 0;
};

std::string Shown(const std::wstring& text, size_t limit = 400) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        wchar_t c = text[i];
        if (c >= 0x20 && c < 0x7f) {
            shown.push_back(static_cast<char>(c));
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            shown += escape;
        }
    }
    if (text.size() > limit)
        shown += "... (" + std::to_string(text.size()) + " characters)";
    return shown;
}

void Fail(Figures& figures, uint64_t seed, unsigned long long input, const char* what, const std::wstring& line,
          const std::wstring& got, const std::wstring& wanted) {
    ++figures.failures;
    if (figures.failures > 20)
        return;
    std::printf("FAIL seed %llu input %llu: %s\n  input:  %s\n  got:    %s\n  wanted: %s\n",
                static_cast<unsigned long long>(seed), input, what, Shown(line).c_str(), Shown(got).c_str(),
                Shown(wanted).c_str());
}

std::wstring WantedCommand(const Reading& reading, const std::wstring& systemFolder) {
    std::wstring folder = reading.folder.empty() ? systemFolder : reading.folder;
    std::wstring command = std::wstring(L"msiexec ") + ((reading.switches & kSwitchX) ? L"/X" : L"/I") + L" \"" +
                           folder + L"\\" + kPackage + L"\" " + reading.parameters;
    return command.substr(0, kCommandLimit);
}

void CheckCommandLine(const std::wstring& line, const std::wstring& systemFolder, uint64_t seed,
                      unsigned long long input, Figures& figures) {
    const std::wstring arguments = SkipProgramName(line.c_str());
    const std::wstring wantedArguments = line.substr(ArgumentsStart(line));
    if (arguments != wantedArguments)
        Fail(figures, seed, input, "program name skipped wrongly", line, arguments, wantedArguments);

    qor::String command;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    int switches = BuildInstallerCommand(arguments.c_str(), command, kPackage);
    QueryPerformanceCounter(&end);
    double took = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    if (took > figures.slowest) {
        figures.slowest = took;
        figures.slowestLength = arguments.size();
    }
    const std::wstring got = command.Text() ? command.Text() : L"<no buffer>";
    Reading reading = Read(arguments);
    const std::wstring wanted = WantedCommand(reading, systemFolder);
    if (got.size() > kCommandLimit)
        Fail(figures, seed, input, "command longer than 1,023 characters", line, got, wanted);
    if (got != wanted)
        Fail(figures, seed, input, "installer command", line, got, wanted);
    if (switches != reading.switches)
        Fail(figures, seed, input, "switch set", line, std::to_wstring(switches), std::to_wstring(reading.switches));
}

// The two helpers on their own, with texts that keep to what their callers promise and with
// texts that do not (short tokens, no "/v" at all): those must not crash either.
void CheckHelpers(const std::wstring& text, uint64_t seed, unsigned long long input, Figures& figures) {
    int length = QuotedTokenLength(text.c_str());
    if (length < 0 || static_cast<size_t>(length) > text.size())
        Fail(figures, seed, input, "quoted token length outside the text", text, std::to_wstring(length), L"");
    if (OpensQuotedValue(text, 0)) {
        size_t wanted = QuotedTokenEnd(text, 0);
        if (static_cast<size_t>(length) != wanted)
            Fail(figures, seed, input, "quoted token length", text, std::to_wstring(length), std::to_wstring(wanted));
    }
    qor::String token(text.c_str());
    UnquoteParameter(token);
    if (StartsWithNoCase(text, L"/v")) {
        const std::wstring got = token.Text() ? token.Text() : L"<no buffer>";
        const std::wstring wanted = Unquoted(text);
        if (got != wanted)
            Fail(figures, seed, input, "unquoted parameter", text, got, wanted);
    }
}

bool NativeSystemIs64Bit() {
    SYSTEM_INFO system = {};
    GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

struct Options {
    uint64_t seed = 1;
    unsigned long long count = 1000;
    double seconds = 0;  // 0: no time budget
};

bool ReadOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0)
            options.seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--count") == 0)
            options.count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = std::strtod(argv[i + 1], nullptr);
        else
            return false;
    }
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::printf("usage: command_line_fuzzer [--seed N] [--count N] [--seconds S]\n");
        return 2;
    }
    const std::wstring systemFolder = NativeSystemIs64Bit() ? L"x64" : L"x86";
    Random random(options.seed);
    Figures figures;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    double elapsed = 0;
    while (figures.inputs < options.count && (options.seconds <= 0 || elapsed < options.seconds)) {
        std::wstring arguments = SwitchSoup(random);
        if (random.OneIn(2))
            Mutate(random, arguments);
        // Without an architecture switch the system is asked, through WMI, which takes a good part
        // of a second under Wine: most lines name the architecture first, as "/APP32" does.
        if (!random.OneIn(25))
            arguments = (random.OneIn(2) ? L"/APP32 " : L"/APP64 ") + arguments;
        std::wstring line = ProgramName(random) + Separator(random) + arguments;
        if (line.size() > kLongestCommandLine)
            line.resize(kLongestCommandLine);
        figures.longest = line.size() > figures.longest ? line.size() : figures.longest;
        CheckCommandLine(line, systemFolder, options.seed, figures.inputs, figures);
        // The helpers get the arguments and a random stretch of them.
        size_t from = random.Below(arguments.size() + 1);
        CheckHelpers(arguments.substr(from, random.Below(300)), options.seed, figures.inputs, figures);
        CheckHelpers(ParameterSwitch(random), options.seed, figures.inputs, figures);
        ++figures.inputs;
        QueryPerformanceCounter(&now);
        elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    std::printf("command-line fuzzer: seed %llu, %llu inputs in %.1f s, longest %zu characters, slowest %.3f s "
                "(%zu characters), %llu failed\n",
                static_cast<unsigned long long>(options.seed), figures.inputs, elapsed, figures.longest, figures.slowest,
                figures.slowestLength, figures.failures);
    return figures.failures == 0 ? 0 : 1;
}
