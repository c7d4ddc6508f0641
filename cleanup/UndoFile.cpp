#include "UndoFile.h"

#include <windows.h>
#include <ntsecapi.h>
#include <stdio.h>
#include <wchar.h>

#include "LogFile.h"
#include "NewFile.h"
#include "Preview.h"
#include "UndoFolder.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kMadeLine[] = L"Undo file: %s";
const wchar_t kNotMadeLine[] = L"Undo file: none could be made in \"%s\" - errCode = 0x%x";
const wchar_t kPreviewMadeLine[] = L"Preview file: %s";
const wchar_t kPreviewNotMadeLine[] = L"Preview file: none could be made in \"%s\" - errCode = 0x%x";
const wchar_t kPreviewNotice[] =
    L"PREVIEW - nothing was deleted. This file lists what a real run would delete; do not import it.";

const wchar_t kByteOrderMark = L'\xFEFF';
const wchar_t kFileHeader[] = L"Windows Registry Editor Version 5.00\r\n\r\n";
const wchar_t kFileName[] = L"%s\\%s.%04u%02u%02u.%02u%02u%02u.%08lx%08lx.%s";
const wchar_t kUndoEnding[] = L"undo.reg";
const wchar_t kPreviewEnding[] = L"preview.reg";
const wchar_t kSectionLine[] = L"; %04u-%02u-%02u %02u:%02u:%02u %s (process %lu) %s\r\n";
const size_t kPathCapacity = 260;
// Only a random part drawn twice alike could take a name; a few draws settle that.
const int kNameDraws = 3;

// The local time at which this process was created; the current time if that cannot be read.
SYSTEMTIME StartOfThisProcess() {
    SYSTEMTIME local;
    FILETIME created, exited, kernel, user;
    SYSTEMTIME universal;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
        FileTimeToSystemTime(&created, &universal) && SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return local;
    GetLocalTime(&local);
    return local;
}

// "<folder>\Sweeper.<yyyymmdd>.<hhmmss>.<16 hexadecimal digits>.<ending>": dated like the run's
// log, and with 64 random bits that no other process can foresee.
DWORD NewName(const std::wstring& folder, const wchar_t* ending, std::wstring& path) {
    unsigned long random[2];
    if (!RtlGenRandom(random, sizeof random))
        return GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_GEN_FAILURE;
    SYSTEMTIME start = StartOfThisProcess();
    std::wstring name(folder.size() + 80, L'\0');
    int length = _snwprintf_s(&name[0], name.size(), _TRUNCATE, kFileName, folder.c_str(), kUndoFileStem, start.wYear,
                              start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond, random[0] & 0xFFFFFFFFul,
                              random[1] & 0xFFFFFFFFul, ending);
    if (length < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    name.resize(static_cast<size_t>(length));
    path = name;
    return ERROR_SUCCESS;
}

} // namespace

UndoFile::UndoFile(const std::wstring& folder, Kind kind)
    : folder_(folder), kind_(kind), tried_(false), makeError_(ERROR_SUCCESS) {}

UndoFile& UndoFile::OfThisRun() {
    static UndoFile file(UndoFolder(), Preview::IsOn() ? kPreview : kUndo);
    return file;
}

DWORD UndoFile::Make() {
    if (tried_)
        return makeError_;
    tried_ = true;
    makeError_ = Create();
    if (makeError_ == ERROR_SUCCESS)
        CLOGFile::Get(kLoggerName)->LogW(IsPreview() ? kPreviewMadeLine : kMadeLine, path_.c_str());
    else
        CLOGFile::Get(kLoggerName)->LogW(IsPreview() ? kPreviewNotMadeLine : kNotMadeLine, folder_.c_str(),
                                         static_cast<unsigned int>(makeError_));
    return makeError_;
}

// The file is not shared at all while the run lives: a process that could open it could also
// lock a range of it and so make the run's writes fail.
DWORD UndoFile::Create() {
    if (folder_.empty())
        return ERROR_PATH_NOT_FOUND;
    ProtectedFileSecurity security;
    if (!security.Attributes())
        return security.Error();
    // A file the user's own account owned could not be told from one the user's processes
    // made, so none is made.
    if (!security.HasKitOwner())
        return ERROR_INVALID_OWNER;
    DWORD error = ERROR_FILE_EXISTS;
    std::wstring path;
    for (int draw = 0; draw < kNameDraws && error == ERROR_FILE_EXISTS; ++draw) {
        error = NewName(folder_, IsPreview() ? kPreviewEnding : kUndoEnding, path);
        if (error == ERROR_SUCCESS)
            error = CreateNewFile(path.c_str(), GENERIC_WRITE, 0, security.Attributes(), handle_);
    }
    if (error != ERROR_SUCCESS)
        return error;
    std::wstring header(1, kByteOrderMark);
    header += kFileHeader;
    if (IsPreview())
        header += SectionLine(kPreviewNotice);
    error = WriteAtEnd(header);
    if (error != ERROR_SUCCESS) {
        handle_.Reset();  // an empty file of the run's own: nothing of it can be imported
        return error;
    }
    path_ = path;
    return ERROR_SUCCESS;
}

std::wstring UndoFile::SectionLine(const std::wstring& what) {
    wchar_t program[kPathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, program, kPathCapacity);
    program[length < kPathCapacity ? length : kPathCapacity - 1] = L'\0';
    const wchar_t* name = wcsrchr(program, L'\\');
    name = name ? name + 1 : program;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring line(what.size() + kPathCapacity + 64, L'\0');
    int written = _snwprintf_s(&line[0], line.size(), _TRUNCATE, kSectionLine, now.wYear, now.wMonth, now.wDay,
                               now.wHour, now.wMinute, now.wSecond, name,
                               static_cast<unsigned long>(GetCurrentProcessId()), what.c_str());
    line.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return line;
}

DWORD UndoFile::Append(const std::wstring& block, bool flush) {
    if (!handle_.IsValid())
        return makeError_ != ERROR_SUCCESS ? makeError_ : ERROR_INVALID_HANDLE;
    if (block.empty())
        return ERROR_SUCCESS;
    DWORD error = WriteAtEnd(block);
    if (error == ERROR_SUCCESS && flush && !FlushFileBuffers(handle_.Get()))
        error = GetLastError();
    return error;
}

// One write for the whole block; a short write (a full disk) is cut off again, so that the file
// never ends in half an entry or in half a character.
DWORD UndoFile::WriteAtEnd(const std::wstring& block) {
    LARGE_INTEGER end;
    LARGE_INTEGER none = {};
    if (!SetFilePointerEx(handle_.Get(), none, &end, FILE_END))
        return GetLastError();
    DWORD bytes = static_cast<DWORD>(block.size() * sizeof(wchar_t));
    DWORD written = 0;
    BOOL wrote = WriteFile(handle_.Get(), block.data(), bytes, &written, nullptr);
    if (wrote && written == bytes)
        return ERROR_SUCCESS;
    DWORD error = wrote ? ERROR_DISK_FULL : GetLastError();
    SetFilePointerEx(handle_.Get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(handle_.Get());
    return error;
}

} // namespace qor
