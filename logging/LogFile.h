#pragma once

#include <windows.h>

#include <string>

#include "AppendOnlyFile.h"
#include "LineBreakers.h"
#include "Mutex.h"
#include "OwnedHandle.h"

// The deliverable's logger. Every log statement of the kit reads
//     CLOGFile::Get(L"TaviLog")->LogW(L"...", ...);
// A line goes to the pipe of the log server of this process's run when one listens (launcher and
// cleanup profiles), else into the logger's own file in the local application data folder (in
// the machine's program data folder when a link leads to that one, beside the program when neither
// can be had).
class CLOGFile {
public:
    // Writes log lines into the log server's pipe; owns the pipe handle.
    class CTracer {
    public:
        CTracer();
        virtual ~CTracer();
        // Connects to the log pipe of a server in one of the `count` processes given; a pipe
        // served by any other process is not kept.
        bool Open(const DWORD* servers, int count);
        bool Write(const char* line, int length);  // one message per line
        bool IsOpen() const { return handle_.IsValid(); }
        void Close();

    private:
        CTracer(const CTracer&);
        CTracer& operator=(const CTracer&);
        DWORD OpenServedBy(const wchar_t* name, const DWORD* servers, int count);
        static OwnedHandle OpenWaitingBriefly(const wchar_t* name, DWORD& error);
        OwnedHandle handle_;
    };

    static CLOGFile* Get(const wchar_t* name);
    // Destroys the process's logger, closing its file; the next Get makes a new one.
    // Only the log server does this, when it stops.
    static void Destroy();
    // The full path of the file the process's logger writes, when it writes one of its own;
    // false (and `path` empty) when there is no logger or it writes into the pipe or nowhere.
    // Never creates a logger.
    static bool OwnFilePath(wchar_t* path, size_t capacity);

    void LogW(const wchar_t* format, ...);
    void LogA(const char* format, ...);
    void LogExW(int level, const wchar_t* format, ...);
    void LogExA(int level, const char* format, ...);
    void WriteLine(int level, const char* text);
    // Writes `length` bytes of `text` as they are, as one line of the own file with CR LF added,
    // in one write; no prefix, tags or level test. The log server writes its clients' lines so.
    void WriteBareLine(const char* text, size_t length);

    bool IsOpen() const { return open_ != 0; }
    bool IsFailed() const { return failed_ != 0; }
    bool IsPipeMode() const { return pipeMode_ != 0; }
    int ConfiguredLevel() const { return level_; }
    DWORD DepthSlot() const { return depthSlot_; }

    virtual ~CLOGFile();

private:
    CLOGFile();
    CLOGFile(const CLOGFile&);
    CLOGFile& operator=(const CLOGFile&);

    static CLOGFile* Silent();

    void Connect(const wchar_t* name);
    void ReadConfiguredLevel();
    void OpenSink();
    bool OpenPipeOfThisRun();
    bool OpenOwnFile();
    DWORD OpenGivenFile(wchar_t* path);
    DWORD OpenFileInItsFolder(wchar_t* path, std::wstring& linkedFolder);
    std::wstring LocalAppDataFolder();
    DWORD OpenFileIn(const wchar_t* folder, wchar_t* path);
    DWORD OpenFileBesideTheProgram(wchar_t* path);
    DWORD OpenNewFile(AppendOnlyFile& file, wchar_t* path);
    void WriteHeader();
    void WriteTaggedLine(int level, const char* text);
    void AppendToFile(const char* line, int length);
    void GoOnInNewFile(DWORD refusal, const char* line, int length);
    void LogVW(int level, const wchar_t* format, va_list arguments);
    void LogVA(int level, const char* format, va_list arguments);
    bool Accepts(int level) const;
    int Depth() const;

    volatile LONG level_;
    wchar_t* knownFolder_;
    HRESULT knownFolderResult_;
    LONG pipeMode_;
    CTracer tracer_;
    wchar_t stem_[260];
    AppendOnlyFile file_;
    wchar_t filePath_[260];   // the own file's path, empty while none is open
    wchar_t firstPath_[260];  // its name before a number was put in; the run's later files count on
    // Going on in a new file when the own file refuses a write (see GoOnInNewFile).
    bool startingFile_;    // the new file's first lines are being written
    bool startRefused_;    // and one of them was refused
    bool keepingFile_;     // a new file could not be started: no other is tried
    qor::Mutex lock_;
    volatile LONG open_;
    volatile LONG failed_;
    DWORD depthSlot_;
};

// The longest text that a tagged line still carries whole at any indentation: a line is at most
// 2047 bytes, and its time, thread id, indentation (up to 100), level and module tags and CR LF
// take up to 154 of them. A longer text drops the whole line.
const int kLongestWholeText = 2047 - 154;

// The file name used when the local application data folder cannot be had: the program's path
// with everything from its last dot replaced by "_log%02d.txt" of the first free number.
// Writes at most 260 characters into `path`.
void MakeFallbackLogFileName(const wchar_t* programPath, wchar_t* path);

// `path` with ".<number>" put before its extension ("X.20240305.091502.txt" becomes
// "X.20240305.091502.2.txt"); false when that does not fit 260 characters.
bool MakeNumberedLogFileName(const wchar_t* path, int number, wchar_t* numbered);
