#include "LogFile.h"

#include <shlobj.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <string>

#include "KitNames.h"
#include "BuildDate.h"
#include "LogLevelValue.h"
#include "LogProfile.h"
#include "NewFile.h"
#include "OwnedKey.h"
#include "ParentProcess.h"
#include "ProtectedFileSecurity.h"
#include "ProgramDataFolder.h"

namespace {

const wchar_t kLogLevelValue[] = L"LogLevel";
const int kDefaultLevel = 6;
const int kMessageLevel = 5;

// Every formatted text and every line fits 2047 characters plus the terminator; longer ones
// are dropped whole, never cut.
const size_t kLineBuffer = 2048;
const size_t kPathCapacity = 260;
const int kMaxDepth = 100;

// Log servers that start in the same second with the same stem write files numbered from 2 on.
const int kFirstRunNumber = 2;
const int kLastRunNumber = 99;

const char kTaggedLine[] = "%s,[t:0x%X] : %s%s [L=%d][M=%s]";
const char kTaggedFileLine[] = "%s,[t:0x%X] : %s%s [L=%d][M=%s]\r\n";
const char kTimeOfDay[] = "%02u:%02u:%02u:%03u";
const wchar_t kDatedFileName[] = L"%s\\%s.%02d%02d%02d.%02d%02d%02d.txt";
const wchar_t kLockWithheldLine[] =
    L"Log: another process held this file's append lock for %u ms - lines are written without it";
const wchar_t kLinkedFolderLine[] = L"Log: %s is reached through a link - this log lies in %s instead";
const wchar_t kRefusedWriteLine[] = L"Log: %s refused a write - errCode = %#x - the log goes on here";

// The local application data folder where the profile puts it, whatever the user's own
// "User Shell Folders" key says: an unelevated process of the same user can change that key and
// send an elevated program's files into any folder.
const DWORD kFolderFlags = KF_FLAG_CREATE | KF_FLAG_DEFAULT_PATH | KF_FLAG_NOT_PARENT_RELATIVE;  // NOLINT(cert-err58-cpp): the flags' operator| cannot throw

const wchar_t kHeaderRule[] = L"=====================================================";
const wchar_t kHeaderOpened[] = L"Log set to file on %02u.%02u.%04u, at %02u:%02u:%02u:%03u";
const wchar_t kHeaderExecutable[] = L"Executable: %s";
const wchar_t kHeaderCompiled[] = L"Compile time : %s %s";
const wchar_t kHeaderProcess[] = L"ProcessID: 0x%x";
const wchar_t kHeaderVersion[] = L"Tavi Build Version # %s";

// The cleanup tool may be given the complete path of its file instead of a stem.
bool IsFilePathGiven(const wchar_t* stem) {
    return ActiveLogProfile().kind == LogProfile::kCleanup && wcsstr(stem, L":\\") != nullptr;
}

// The elevated cleanup tool's file gets the undo file's protection, wherever it lies (the
// user's profile among others): what the tool wrote, the user's unelevated processes may read
// but not change. Without a descriptor the file still gets made, with the folder's security: a
// log is worth more than none. So does a tool that runs without an administrator's rights (where
// the system does not elevate it): it could not write a file that only the administrators may
// change.
SECURITY_ATTRIBUTES* OwnFileSecurity(ProtectedFileSecurity& protection) {
    if (ActiveLogProfile().kind != LogProfile::kCleanup || !protection.HasKitOwner())
        return nullptr;
    return protection.Attributes();
}

bool IsNameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

void ReadProgramPath(wchar_t* program) {
    DWORD length = GetModuleFileNameW(nullptr, program, kPathCapacity);
    program[length < kPathCapacity ? length : kPathCapacity - 1] = L'\0';
}

// The folder part of a file's path, without its last backslash.
std::wstring FolderOf(const wchar_t* path) {
    const wchar_t* last = wcsrchr(path, L'\\');
    return last ? std::wstring(path, static_cast<size_t>(last - path)) : std::wstring();
}

// "<folder>\<stem>.<yyyymmdd>.<hhmmss>.txt"; false when the name would not fit.
bool MakeDatedFileName(const wchar_t* folder, const wchar_t* stem, wchar_t* path) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return _snwprintf_s(path, kPathCapacity, _TRUNCATE, kDatedFileName, folder, stem, now.wYear, now.wMonth,
                        now.wDay, now.wHour, now.wMinute, now.wSecond) >= 0;
}

// The deliverable's logger; only Get creates it and only Destroy removes it.
CLOGFile* volatile g_logger = nullptr;

// Lines are 8-bit text. A character the 8-bit form cannot hold becomes '?' so that the rest of
// the message survives.
void NarrowText(const wchar_t* wide, int length, char* narrow) {
    for (int i = 0; i < length; ++i) {
        unsigned int c = static_cast<unsigned short>(wide[i]);
        narrow[i] = c <= 255 ? static_cast<char>(c) : kLogSubstitute;
    }
    narrow[length] = '\0';
}

} // namespace

CLOGFile::CLOGFile()
    : level_(kDefaultLevel),
      knownFolder_(nullptr),
      knownFolderResult_(S_OK),
      pipeMode_(0),
      startingFile_(false),
      startRefused_(false),
      keepingFile_(false),
      open_(0),
      failed_(0),
      depthSlot_(TlsAlloc()) {
    stem_[0] = L'\0';
    filePath_[0] = L'\0';
    firstPath_[0] = L'\0';
}

// The lock and the tracer's pipe handle go with their members, after this body.
CLOGFile::~CLOGFile() {
    {
        qor::AutoLock hold(&lock_);  // a line being written finishes before its file goes
        file_.Close();
        filePath_[0] = L'\0';
        open_ = 0;
    }
    failed_ = 0;
    if (depthSlot_ != TLS_OUT_OF_INDEXES)
        TlsFree(depthSlot_);
}

// Logging must never take the program down: when no logger can be allocated, log statements
// go to one that stays silent.
CLOGFile* CLOGFile::Silent() {
    static CLOGFile silent;
    silent.failed_ = 1;
    return &silent;
}

CLOGFile* CLOGFile::Get(const wchar_t* name) {
    CLOGFile* logger = g_logger;
    if (!logger) {
        CLOGFile* fresh = new (std::nothrow) CLOGFile();
        if (!fresh)
            return Silent();
        void* previous = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&g_logger), fresh, nullptr);
        if (previous) {
            delete fresh;  // another thread was first
            logger = static_cast<CLOGFile*>(previous);
        } else {
            logger = fresh;
        }
    }
    if (!logger->open_ && !logger->failed_)
        logger->Connect(name);
    return logger;
}

void CLOGFile::Destroy() {
    void* logger = InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_logger), nullptr);
    delete static_cast<CLOGFile*>(logger);
}

bool CLOGFile::OwnFilePath(wchar_t* path, size_t capacity) {
    if (!path || capacity == 0)
        return false;
    path[0] = L'\0';
    CLOGFile* logger = g_logger;
    if (!logger)
        return false;
    qor::AutoLock hold(&logger->lock_);  // a listener thread may be opening the file right now
    if (!logger->open_ || logger->pipeMode_ || logger->filePath_[0] == L'\0')
        return false;
    size_t length = wcslen(logger->filePath_);
    if (length >= capacity)
        return false;
    wmemcpy(path, logger->filePath_, length + 1);
    return true;
}

void CLOGFile::Connect(const wchar_t* name) {
    if (open_ && !failed_)
        return;
    ReadConfiguredLevel();
    TlsSetValue(depthSlot_, nullptr);
    qor::AutoLock hold(&lock_);
    // Another thread may have opened the sink while this one waited for the lock: open it once.
    if (open_ || failed_)
        return;
    wcsncpy_s(stem_, kPathCapacity, name ? name : L"", _TRUNCATE);
    OpenSink();
}

// A missing key or value, or one that holds no level (see LevelFromValue), keeps the level as it
// was.
void CLOGFile::ReadConfiguredLevel() {
    OwnedKey key;
    if (RegOpenKeyW(HKEY_CURRENT_USER, kUserConfigurationKey, key.Receive()) != ERROR_SUCCESS)
        return;
    DWORD data[16];  // a DWORD, or a short string of digits; anything longer is no level
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    LONG level = 0;
    if (RegQueryValueExW(key.Get(), kLogLevelValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
            ERROR_SUCCESS &&
        LevelFromValue(type, reinterpret_cast<const BYTE*>(data), size, level))
        level_ = level;
}

void CLOGFile::OpenSink() {
    switch (ActiveLogProfile().kind) {
    case LogProfile::kLauncher:
    case LogProfile::kCleanup:
        if (OpenPipeOfThisRun()) {
            pipeMode_ = 1;
            open_ = 1;
            return;
        }
        break;
    case LogProfile::kServer:
        // The server writes only its own file. It does not even look at the pipe: opening
        // another server's pipe would put an end-of-client line into that server's log.
        break;
    }
    OpenOwnFile();
}

// The launcher's log server runs in the launcher's own process; the cleanup tool's in the
// launcher that started it. A server in this very process belongs to its run as well.
bool CLOGFile::OpenPipeOfThisRun() {
    DWORD servers[2];
    int count = 0;
    if (ActiveLogProfile().kind == LogProfile::kCleanup) {
        DWORD parent = ParentProcessId();
        if (parent != 0)
            servers[count++] = parent;
    }
    servers[count++] = GetCurrentProcessId();
    return tracer_.Open(servers, count);
}

bool CLOGFile::OpenOwnFile() {
    pipeMode_ = 0;
    wchar_t path[kPathCapacity];
    std::wstring linkedFolder;
    DWORD error = IsFilePathGiven(stem_) ? OpenGivenFile(path) : OpenFileInItsFolder(path, linkedFolder);
    if (error != ERROR_SUCCESS)
        return false;
    wcscpy_s(filePath_, kPathCapacity, path);
    open_ = 1;
    WriteHeader();
    if (!linkedFolder.empty())
        LogW(kLinkedFolderLine, linkedFolder.c_str(), FolderOf(path).c_str());
    return true;
}

DWORD CLOGFile::OpenGivenFile(wchar_t* path) {
    wcscpy_s(path, kPathCapacity, stem_);
    wcscpy_s(firstPath_, kPathCapacity, path);
    ProtectedFileSecurity protection;
    return file_.Open(path, AppendOnlyFile::kSharedWriters, OwnFileSecurity(protection));
}

// The file lies in the local application data folder. Where the checked creation refuses that
// folder because a link leads to it (a moved profile folder, a profile container), the file goes
// to the machine's program data folder, and failing that beside the program, with the same
// checks; `linkedFolder` then names the refused folder. Without a local folder at all the file
// goes beside the program. Any other failure in the local folder leaves the logger closed: its
// next line tries again.
DWORD CLOGFile::OpenFileInItsFolder(wchar_t* path, std::wstring& linkedFolder) {
    std::wstring local = LocalAppDataFolder();
    DWORD error = local.empty() ? ERROR_PATH_NOT_FOUND : OpenFileIn(local.c_str(), path);
    if (error == ERROR_REPARSE_TAG_MISMATCH) {
        linkedFolder = local;
        std::wstring machine = ProgramDataFolder();
        error = machine.empty() ? ERROR_PATH_NOT_FOUND : OpenFileIn(machine.c_str(), path);
        return error == ERROR_SUCCESS ? error : OpenFileBesideTheProgram(path);
    }
    if (local.empty() || error == ERROR_FILENAME_EXCED_RANGE)
        return OpenFileBesideTheProgram(path);
    return error;
}

std::wstring CLOGFile::LocalAppDataFolder() {
    knownFolderResult_ = SHGetKnownFolderPath(FOLDERID_LocalAppData, kFolderFlags, nullptr, &knownFolder_);
    std::wstring folder = SUCCEEDED(knownFolderResult_) && knownFolder_ ? knownFolder_ : L"";
    CoTaskMemFree(knownFolder_);
    knownFolder_ = nullptr;
    return folder;
}

// Opens the run's new file "<folder>\<stem>.<yyyymmdd>.<hhmmss>.txt" (numbered when taken).
DWORD CLOGFile::OpenFileIn(const wchar_t* folder, wchar_t* path) {
    const wchar_t* fixedStem = ActiveLogProfile().fixedStem;
    if (!MakeDatedFileName(folder, fixedStem ? fixedStem : stem_, path))
        return ERROR_FILENAME_EXCED_RANGE;
    wcscpy_s(firstPath_, kPathCapacity, path);
    return OpenNewFile(file_, path);
}

DWORD CLOGFile::OpenFileBesideTheProgram(wchar_t* path) {
    wchar_t program[kPathCapacity];
    ReadProgramPath(program);
    MakeFallbackLogFileName(program, path);
    wcscpy_s(firstPath_, kPathCapacity, path);
    return OpenNewFile(file_, path);
}

// A logger's own file is one it creates: a program with an administrator's rights would
// otherwise write into whatever another process put under the coming name beforehand. A file of
// that name from another run of the same second (or a planted one) makes this run number its
// own, so that no other run's lines come between its own either. `path` then holds the name used.
DWORD CLOGFile::OpenNewFile(AppendOnlyFile& file, wchar_t* path) {
    wchar_t dated[kPathCapacity];
    wcscpy_s(dated, kPathCapacity, path);
    ProtectedFileSecurity protection;
    SECURITY_ATTRIBUTES* security = OwnFileSecurity(protection);
    DWORD error = file.Open(path, AppendOnlyFile::kOnlyWriter, security);
    for (int number = kFirstRunNumber; IsNameTaken(error) && number <= kLastRunNumber; ++number) {
        if (!MakeNumberedLogFileName(dated, number, path))
            return ERROR_FILENAME_EXCED_RANGE;
        error = file.Open(path, AppendOnlyFile::kOnlyWriter, security);
    }
    return error;
}

void CLOGFile::WriteHeader() {
    wchar_t program[kPathCapacity];
    ReadProgramPath(program);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const wchar_t* version = ActiveLogProfile().buildVersion;

    LogW(kHeaderRule);
    LogW(kHeaderOpened, now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    LogW(kHeaderExecutable, program);
    LogW(kHeaderCompiled, BuildDate(), BuildTime());
    LogW(kHeaderProcess, GetCurrentProcessId());
    LogW(kHeaderVersion, version ? version : L"");
    LogW(kHeaderRule);
}

bool CLOGFile::Accepts(int level) const { return !failed_ && open_ && level_ >= level; }

int CLOGFile::Depth() const {
    INT_PTR depth = reinterpret_cast<INT_PTR>(TlsGetValue(depthSlot_));
    if (depth < 0)
        return 0;
    return depth > kMaxDepth ? kMaxDepth : static_cast<int>(depth);
}

void CLOGFile::LogW(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogVW(kMessageLevel, format, arguments);
    va_end(arguments);
}

void CLOGFile::LogA(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogVA(kMessageLevel, format, arguments);
    va_end(arguments);
}

void CLOGFile::LogExW(int level, const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogVW(level, format, arguments);
    va_end(arguments);
}

void CLOGFile::LogExA(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogVA(level, format, arguments);
    va_end(arguments);
}

void CLOGFile::LogVW(int level, const wchar_t* format, va_list arguments) {
    if (!Accepts(level) || !format)
        return;
    wchar_t text[kLineBuffer];
    int length = _vsnwprintf_s(text, kLineBuffer, _TRUNCATE, format, arguments);
    if (length < 0)
        return;  // longer than a line may be, or a format the runtime rejects
    char narrow[kLineBuffer];
    NarrowText(text, length, narrow);
    ShowLineBreakers(narrow, static_cast<size_t>(length));
    WriteLine(level, narrow);
}

void CLOGFile::LogVA(int level, const char* format, va_list arguments) {
    if (!Accepts(level) || !format)
        return;
    char text[kLineBuffer];
    int length = _vsnprintf_s(text, kLineBuffer, _TRUNCATE, format, arguments);
    if (length < 0)
        return;
    ShowLineBreakers(text, static_cast<size_t>(length));
    WriteLine(level, text);
}

void CLOGFile::WriteLine(int level, const char* text) {
    if (!text)
        text = "";
    if (ActiveLogProfile().kind == LogProfile::kServer)
        WriteBareLine(text, strlen(text));
    else
        WriteTaggedLine(level, text);
}

// The time stamp is taken under the lock so that the lines of one process stand in time order.
void CLOGFile::WriteTaggedLine(int level, const char* text) {
    if (level_ < level)
        return;
    qor::AutoLock hold(&lock_);
    if (!open_ || failed_)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[32];
    _snprintf_s(time, sizeof time, _TRUNCATE, kTimeOfDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    char indent[kMaxDepth + 1];
    int depth = Depth();
    memset(indent, ' ', static_cast<size_t>(depth));
    indent[depth] = '\0';

    char line[kLineBuffer];
    int length = _snprintf_s(line, kLineBuffer, _TRUNCATE, pipeMode_ ? kTaggedLine : kTaggedFileLine, time,
                             static_cast<unsigned int>(GetCurrentThreadId()), indent, text, level,
                             ActiveLogProfile().moduleTag);
    if (length <= 0)
        return;
    if (pipeMode_)
        tracer_.Write(line, length);
    else
        AppendToFile(line, length);
}

// The server's lines arrive fully formed from its clients; its callers test the level. Each one is
// written whole with its CR LF in one write, however long: a message cut or dropped here would be
// a client's line lost.
void CLOGFile::WriteBareLine(const char* text, size_t length) {
    qor::AutoLock hold(&lock_);
    if (!open_ || failed_)
        return;
    char shortLine[kLineBuffer];
    std::string longLine;
    char* line = shortLine;
    if (length + 2 > kLineBuffer) {
        longLine.resize(length + 2);
        line = &longLine[0];
    }
    memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    AppendToFile(line, static_cast<int>(length + 2));
}

// Each line is one append: it lands whole at the end of the file, also when other processes
// append to the same file. A line the file keeps refusing goes on in a new file.
void CLOGFile::AppendToFile(const char* line, int length) {
    DWORD error = file_.Append(line, static_cast<DWORD>(length),
                               startingFile_ ? AppendOnlyFile::kOnce : AppendOnlyFile::kPatiently);
    bool lockWithheld = file_.LockJustWithheld();
    if (error != ERROR_SUCCESS && startingFile_)
        startRefused_ = true;
    else if (error != ERROR_SUCCESS)
        GoOnInNewFile(error, line, length);
    if (lockWithheld)
        LogW(kLockWithheldLine, static_cast<unsigned int>(AppendOnlyFile::kLockPatience));
}

// Any process that may read the file can also lock a range of it, and then every append fails.
// The run's log then goes on in a new file beside the refusing one, created as the first was and
// numbered after it: its own header, a line that names the old file and the refusal, then the
// refused line. Those are each tried once: a new file that refuses them too is given up and the
// old one kept, and no further file is tried, so that a refusal everywhere costs one wait of the
// patience and not one per line.
void CLOGFile::GoOnInNewFile(DWORD refusal, const char* line, int length) {
    if (keepingFile_)
        return;
    AppendOnlyFile next;
    wchar_t path[kPathCapacity];
    wcscpy_s(path, kPathCapacity, firstPath_);
    if (OpenNewFile(next, path) != ERROR_SUCCESS) {
        keepingFile_ = true;
        return;
    }
    wchar_t refused[kPathCapacity];
    wcscpy_s(refused, kPathCapacity, filePath_);
    file_.Swap(next);
    startingFile_ = true;
    startRefused_ = false;
    WriteHeader();
    LogW(kRefusedWriteLine, refused, static_cast<unsigned int>(refusal));
    AppendToFile(line, length);
    startingFile_ = false;
    if (startRefused_) {
        file_.Swap(next);
        keepingFile_ = true;
        return;
    }
    wcscpy_s(filePath_, kPathCapacity, path);
}
