#include "InstallerCommand.h"

#include "Wmi.h"

namespace {

const wchar_t kProgramWord[] = L"msiexec";
const wchar_t kInstallAction[] = L"/I";
const wchar_t kRemoveAction[] = L"/X";
const wchar_t kFolder32[] = L"x86";
const wchar_t kFolder64[] = L"x64";
const wchar_t kCommandFormat[] = L"%s %s \"%s\\%s\" %s";

bool BeginsWith(const qor::String& text, const wchar_t* prefix) { return text.Find(prefix, 0) == 0; }
bool BeginsWithNoCase(const qor::String& text, const wchar_t* prefix) { return text.FindNoCase(prefix, 0) == 0; }

void DropFront(qor::String& text, int count) { text.KeepRight(text.Length() - count); }

bool EndsWithQuote(qor::String& text) {
    text.MakeReverse();
    bool quoted = text.Find(L"\"", 0) == 0;
    text.MakeReverse();
    return quoted;
}

// Cuts the next token off the front of `rest`. Only the blank separates tokens; a "/v" value
// in double quotes may hold blanks. Returns false when `rest` only had a leading blank.
bool TakeToken(qor::String& rest, qor::String& token) {
    int end = rest.Find(L" ", 0);
    if (end == 0) {
        DropFront(rest, 1);
        return false;
    }
    token = rest;
    if (end < 0) {
        rest = L"";
        return true;
    }
    if (BeginsWithNoCase(token, L"/v") && token.FindNoCase(L"\"", 2) == 2)
        end = QuotedTokenLength(rest.Text());
    token.Truncate(end);
    DropFront(rest, end);
    return true;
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
    if (BeginsWithNoCase(token, L"/v")) {
        UnquoteParameter(token);
        if (!token.IsEmpty()) {
            token.Format(L"%s ", token.Text());
            parameters.Format(L"%s%s", parameters.Text(), token.Text());
        }
    }
}

} // namespace

int BuildInstallerCommand(const wchar_t* commandLine, qor::String& command, const wchar_t* packageName) {
    qor::String rest(commandLine);
    int switches = 0;
    qor::String parameters(L"");
    qor::String folder;
    while (!rest.IsEmpty()) {
        qor::String token;
        if (TakeToken(rest, token))
            ReadToken(token, switches, folder, parameters);
    }
    if (folder.IsEmpty())
        folder = qor::IsOs64Bit() ? kFolder64 : kFolder32;
    const wchar_t* action = (switches & kSwitchX) ? kRemoveAction : kInstallAction;
    qor::String built;
    built.Format(kCommandFormat, kProgramWord, action, folder.Text(), packageName, parameters.Text());
    command = built;
    return switches;
}

int QuotedTokenLength(const wchar_t* text) {
    int count = 0;
    qor::String work(text);
    while (!work.IsEmpty()) {
        int blank = work.Find(L" ", 0);
        if (blank == 0) {
            DropFront(work, 1);
            count += 1;
        } else if (blank < 0) {
            count += work.Length();
            break;
        } else {
            qor::String word(work);
            word.Truncate(blank);
            count += blank;
            DropFront(work, blank);
            if (EndsWithQuote(word))
                break;
        }
    }
    return count;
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
