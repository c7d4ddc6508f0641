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
#include "LogProfile.h"
#include "OwnedKey.h"
#include "ParentProcess.h"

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
const char kBareFileLine[] = "%s\r\n";
const char kTimeOfDay[] = "%02u:%02u:%02u:%03u";
const wchar_t kDatedFileName[] = L"%s\\%s.%02d%02d%02d.%02d%02d%02d.txt";
const wchar_t kLockWithheldLine[] =
    L"Log: another process held this file's append lock for %u ms - lines are written without it";

// The local application data folder where the profile puts it, whatever the user's own
// "User Shell Folders" key says: an unelevated process of the same user can change that key and
// send an elevated program's files into any folder.
const DWORD kFolderFlags = KF_FLAG_CREATE | KF_FLAG_DEFAULT_PATH | KF_FLAG_NOT_PARENT_RELATIVE;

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

bool IsNameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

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
      open_(0),
      failed_(0),
      depthSlot_(TlsAlloc()) {
    stem_[0] = L'\0';
    filePath_[0] = L'\0';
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

// A missing key or value keeps the level as it was; the value's type is not checked.
void CLOGFile::ReadConfiguredLevel() {
    OwnedKey key;
    if (RegOpenKeyW(HKEY_CURRENT_USER, kUserConfigurationKey, key.Receive()) != ERROR_SUCCESS)
        return;
    DWORD level = 0;
    DWORD size = sizeof level;
    if (RegQueryValueExW(key.Get(), kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&level), &size) ==
        ERROR_SUCCESS)
        level_ = static_cast<LONG>(level);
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
    wchar_t path[kPathCapacity];
    MakeFileName(path);
    pipeMode_ = 0;
    bool opened = IsFilePathGiven(stem_) ? file_.Open(path, AppendOnlyFile::kSharedWriters) == ERROR_SUCCESS
                                         : OpenNewFile(path);
    if (!opened)
        return false;
    wcscpy_s(filePath_, kPathCapacity, path);
    open_ = 1;
    WriteHeader();
    return true;
}

// A logger's own file is one it creates: a program with an administrator's rights would
// otherwise write into whatever another process put under the coming name beforehand. A file of
// that name from another run of the same second (or a planted one) makes this run number its
// own, so that no other run's lines come between its own either.
bool CLOGFile::OpenNewFile(wchar_t* path) {
    wchar_t dated[kPathCapacity];
    wcscpy_s(dated, kPathCapacity, path);
    DWORD error = file_.Open(path, AppendOnlyFile::kOnlyWriter);
    for (int number = kFirstRunNumber; IsNameTaken(error) && number <= kLastRunNumber; ++number) {
        if (!MakeNumberedLogFileName(dated, number, path))
            return false;
        error = file_.Open(path, AppendOnlyFile::kOnlyWriter);
    }
    return error == ERROR_SUCCESS;
}

void CLOGFile::WriteHeader() {
    wchar_t program[kPathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, program, kPathCapacity);
    program[length < kPathCapacity ? length : kPathCapacity - 1] = L'\0';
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

void CLOGFile::MakeFileName(wchar_t* path) {
    // The cleanup tool may be given the complete path of its file instead of a stem.
    if (IsFilePathGiven(stem_)) {
        wcscpy_s(path, kPathCapacity, stem_);
        return;
    }
    knownFolderResult_ = SHGetKnownFolderPath(FOLDERID_LocalAppData, kFolderFlags, nullptr, &knownFolder_);
    bool named = SUCCEEDED(knownFolderResult_) && MakeDatedFileName(knownFolder_, path);
    CoTaskMemFree(knownFolder_);
    knownFolder_ = nullptr;
    if (named)
        return;
    wchar_t program[kPathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, program, kPathCapacity);
    program[length < kPathCapacity ? length : kPathCapacity - 1] = L'\0';
    MakeFallbackLogFileName(program, path);
}

// "<folder>\<stem>.<yyyymmdd>.<hhmmss>.txt"; false when the name would not fit.
bool CLOGFile::MakeDatedFileName(const wchar_t* folder, wchar_t* path) const {
    const wchar_t* fixedStem = ActiveLogProfile().fixedStem;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return _snwprintf_s(path, kPathCapacity, _TRUNCATE, kDatedFileName, folder, fixedStem ? fixedStem : stem_,
                        now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond) >= 0;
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
    WriteLine(level, narrow);
}

void CLOGFile::LogVA(int level, const char* format, va_list arguments) {
    if (!Accepts(level) || !format)
        return;
    char text[kLineBuffer];
    if (_vsnprintf_s(text, kLineBuffer, _TRUNCATE, format, arguments) < 0)
        return;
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
// append to the same file.
void CLOGFile::AppendToFile(const char* line, int length) {
    if (!file_.Append(line, static_cast<DWORD>(length)))
        LogW(kLockWithheldLine, static_cast<unsigned int>(AppendOnlyFile::kLockPatience));
}
