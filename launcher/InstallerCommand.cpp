#include "InstallerCommand.h"

#include <cwchar>

#include "KitNames.h"
#include "SystemChecks.h"

namespace {

const wchar_t kProgramWord[] = L"msiexec";
const wchar_t kInstallAction[] = L"/I";
const wchar_t kRemoveAction[] = L"/X";
const wchar_t kFolder32[] = L"x86";
const wchar_t kFolder64[] = L"x64";
const wchar_t kCommandFormat[] = L"%s %s \"%s\\%s\" %s";
const wchar_t kUnifiedLogExtension[] = L".txt";
const wchar_t kInstallerLogExtension[] = L".msi.log";
const wchar_t kVerboseLogOption[] = L" /l*v \"";

bool BeginsWith(const qor::String& text, const wchar_t* prefix) { return text.Find(prefix, 0) == 0; }
bool BeginsWithNoCase(const qor::String& text, const wchar_t* prefix) { return text.FindNoCase(prefix, 0) == 0; }

void DropFront(qor::String& text, int count) { text.KeepRight(text.Length() - count); }

bool EndsWithQuote(qor::String& text) {
    text.MakeReverse();
    bool quoted = text.Find(L"\"", 0) == 0;
    text.MakeReverse();
    return quoted;
}

// The `length` characters of `text` from its start.
qor::String Piece(const wchar_t* text, int length) {
    qor::String piece;
    wchar_t* buffer = piece.GetBuffer(length + 1);
    for (int i = 0; i < length; ++i)
        buffer[i] = text[i];
    buffer[length] = L'\0';
    return piece;
}

// Does the text begin with a "/v" switch whose value opens with a double quote?
bool OpensQuotedValue(const wchar_t* text) {
    int length = 0;
    while (length < 3 && text[length] != L'\0')
        ++length;
    qor::String head = Piece(text, length);
    return BeginsWithNoCase(head, L"/v") && head.FindNoCase(L"\"", 2) == 2;
}

// Length of the token at the front of `text`, which begins with no blank. Only the blank
// separates tokens; a "/v" value in double quotes may hold blanks. The line is read in place,
// token by token: copying what is left of it for every token made a long line take seconds.
int TokenLength(const wchar_t* text) {
    if (OpensQuotedValue(text))
        return QuotedTokenLength(text);
    return static_cast<int>(wcscspn(text, L" "));
}

void ReadToken(qor::String& token, int& switches, qor::String& folder, qor::String& parameters) {
    if (BeginsWith(token, L"/APP32"))
        folder = kFolder32;
    if (BeginsWith(token, L"/APP64"))
        folder = kFolder64;
    if (BeginsWith(token, L"/APP"))
        switches |= kSwitchAPP;
    if (BeginsWith(token, L"/FW"))
        switches |= kSwitchFW;
    if (BeginsWithNoCase(token, L"/?"))
        switches |= kSwitchHelp;
    if (BeginsWithNoCase(token, L"/s"))
        switches |= kSwitchS;
    if (BeginsWithNoCase(token, L"/x"))
        switches |= kSwitchX;
    // Any case, as the cleanup tool reads it. No other switch begins with "/p", so no command
    // line that worked before changes meaning.
    if (BeginsWithNoCase(token, kPreviewArgument))
        switches |= kSwitchPreview;
    if (BeginsWithNoCase(token, L"/v")) {
        UnquoteParameter(token);
        if (!token.IsEmpty()) {
            token.Format(L"%s ", token.Text());
            parameters.Format(L"%s%s", parameters.Text(), token.Text());
        }
    }
}

// Reads every token of the command line into the switch set, the architecture folder of an
// "/APP32" or "/APP64" and the installer parameters.
int ReadCommandLine(const wchar_t* commandLine, qor::String& folder, qor::String& parameters) {
    const wchar_t* rest = commandLine ? commandLine : L"";
    int switches = 0;
    while (*rest != L'\0') {
        if (*rest == L' ') {
            ++rest;
            continue;
        }
        int length = TokenLength(rest);
        qor::String token = Piece(rest, length);
        rest += length;
        ReadToken(token, switches, folder, parameters);
    }
    return switches;
}

// The word at `text` (which is no blank): up to the next blank, or, when it opens with a double
// quote, up to the closing quote and on to the next blank, as the installer reads its arguments.
int WordLength(const wchar_t* text) {
    const wchar_t* end = text;
    bool quoted = false;
    while (*end != L'\0' && (quoted || *end != L' ')) {
        if (*end == L'"')
            quoted = !quoted;
        ++end;
    }
    return static_cast<int>(end - text);
}

bool IsLoggingOption(const qor::String& word) {
    return BeginsWithNoCase(word, L"/l") || BeginsWithNoCase(word, L"-l");
}

// A path as the installer takes it: the enclosing quotes of the word are not part of it.
qor::String Unquoted(const qor::String& word) {
    int length = word.Length();
    if (length >= 2 && word.Text()[0] == L'"' && word.Text()[length - 1] == L'"')
        return Piece(word.Text() + 1, length - 2);
    return word;
}

} // namespace

int BuildInstallerCommand(const wchar_t* commandLine, qor::String& command, const wchar_t* packageName) {
    qor::String parameters(L"");
    qor::String folder;
    int switches = ReadCommandLine(commandLine, folder, parameters);
    if (folder.IsEmpty())
        folder = OsIs64Bit() ? kFolder64 : kFolder32;
    const wchar_t* action = (switches & kSwitchX) ? kRemoveAction : kInstallAction;
    qor::String built;
    built.Format(kCommandFormat, kProgramWord, action, folder.Text(), packageName, parameters.Text());
    command = built;
    return switches;
}

int LauncherSwitches(const wchar_t* commandLine) {
    qor::String parameters(L"");
    qor::String folder;
    return ReadCommandLine(commandLine, folder, parameters);
}

int QuotedTokenLength(const wchar_t* text) {
    if (!text)
        return 0;
    const wchar_t* end = text;
    while (*end != L'\0') {
        if (*end == L' ') {
            ++end;
            continue;
        }
        end += wcscspn(end, L" ");
        if (*end == L'\0' || end[-1] == L'"')  // the last word, or the one that closes the value
            break;
    }
    return static_cast<int>(end - text);
}

void UnquoteParameter(qor::String& token) {
    qor::String value(token);
    DropFront(value, 2);
    if (value.Find(L"\"", 0) != 0) {
        token = value;
        return;
    }
    DropFront(value, 1);
    if (EndsWithQuote(value)) {
        value.Truncate(value.Length() - 1);
        token = value;
    } else {
        token = L"";
    }
}

bool FindLoggingOption(const wchar_t* parameters, qor::String& path, qor::String& option) {
    path = L"";
    option = L"";
    const wchar_t* rest = parameters ? parameters : L"";
    bool found = false;
    while (*rest != L'\0') {
        if (*rest == L' ') {
            ++rest;
            continue;
        }
        int length = WordLength(rest);
        qor::String word = Piece(rest, length);
        rest += length;
        if (found) {
            path = Unquoted(word);
            return true;
        }
        found = IsLoggingOption(word);
        if (found)
            option = word;
    }
    return found;
}

qor::String InstallerLogPathFor(const wchar_t* unifiedLog) {
    qor::String path(unifiedLog ? unifiedLog : L"");
    int extension = path.Length() - static_cast<int>(wcslen(kUnifiedLogExtension));
    if (extension >= 0 && path.FindNoCase(kUnifiedLogExtension, extension) == extension)
        path.Truncate(extension);
    return path + kInstallerLogExtension;
}

qor::String AddInstallerLogOption(const wchar_t* commandLine, const wchar_t* unifiedLog, qor::String& command) {
    qor::String parameters(L"");
    qor::String folder;
    ReadCommandLine(commandLine, folder, parameters);
    qor::String deployers;
    qor::String option;
    if (FindLoggingOption(parameters.Text(), deployers, option))
        return deployers;
    if (!unifiedLog || *unifiedLog == L'\0')
        return qor::String(L"");
    qor::String path = InstallerLogPathFor(unifiedLog);
    // Joined, not formatted: the formatter's limit would cut a long command inside the path.
    command = command + kVerboseLogOption + path.Text() + L"\"";
    return path;
}

bool InstallerLogIsAppended(const wchar_t* commandLine) {
    qor::String parameters(L"");
    qor::String folder;
    ReadCommandLine(commandLine, folder, parameters);
    qor::String path;
    qor::String option;
    return FindLoggingOption(parameters.Text(), path, option) && option.Find(L"+", 0) >= 0;
}
