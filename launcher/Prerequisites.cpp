#include "Prerequisites.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "ChildProcesses.h"
#include "FileHelpers.h"
#include "LauncherDirectory.h"
#include "KitNames.h"
#include "LogFile.h"
#include "LogPipeName.h"
#include "PreviewLines.h"
#include "ProgramName.h"
#include "UndoFolder.h"
#include "SystemChecks.h"

namespace {

const int kCannotStart = 2;
const wchar_t kLoggerName[] = L"TaviLog";

const wchar_t kCleanupTool64[] = L"Sweeper64.exe";
const wchar_t kCleanupTool32[] = L"Sweeper32.exe";
const wchar_t kRuntimePackage64[] = L"vcredist_x64.exe";
const wchar_t kRuntimePackage32[] = L"vcredist_x86.exe";
const wchar_t kProgramFormat[] = L"%s\\%s";
const wchar_t kQuotedFormat[] = L"\"%s\"";
const wchar_t kQuotedWithArgumentFormat[] = L"\"%s\" %s";
const wchar_t kQuotedProgramQuietFormat[] = L"\"%s\\%s\" /q";
const wchar_t kLogRunArgumentFormat[] = L"%s%s";

// The tool's own lines give its undo file's full path when it makes one, but they reach this log
// only through the pipe; this line says where to look in any case.
const wchar_t kUndoFilesLine[] = L"Cleanup tool: undo file, if it deletes anything: %s\\%s";

const char kStartFailedOutput[] = "CreateProcess failed (%d)\n";
const char kElevatedStartFailedOutput[] = "ShellExecuteEx failed (%d)\n";
const wchar_t kElevatedStartFailedLog[] = L"ShellExecuteEx failed (%d): %s";
const wchar_t kQuote = L'"';

void LogLine(const wchar_t* format, const qor::String& text) { CLOGFile::Get(kLoggerName)->LogW(format, text.Text()); }

void RunQuietly(const qor::String& commandLine) {
    int ignored = 0;
    RunAndWait(commandLine, ignored);
}

// The launcher is a windowless program: its standard output reaches only a caller that
// redirected it, so every failed start also goes into the log. An output that cannot be written
// is no failure of the run: no one reads it.
void ReportStartFailure(DWORD error, const qor::String& program) {
    (void)std::printf(kStartFailedOutput, static_cast<int>(error));
    (void)std::fflush(stdout);
    LogStartFailure(error, program.Text());
}

void ReportElevatedStartFailure(DWORD error, const qor::String& program) {
    (void)std::printf(kElevatedStartFailedOutput, static_cast<int>(error));
    (void)std::fflush(stdout);
    CLOGFile::Get(kLoggerName)->LogW(kElevatedStartFailedLog, static_cast<int>(error), program.Text());
}

// The program a command line starts: its name by the rule the child reads it with, without the
// quotes and the blanks after it.
qor::String ProgramOf(const qor::String& commandLine) {
    const wchar_t* text = commandLine.Text() ? commandLine.Text() : L"";
    const wchar_t* end = SkipProgramName(text);
    while (end > text && (end[-1] == L' ' || end[-1] == L'\t'))
        --end;
    std::wstring program;
    for (const wchar_t* c = text; c < end; ++c)
        if (*c != kQuote)
            program += *c;
    return qor::String(program.c_str());
}

} // namespace

int RunAndWait(const qor::String& commandLine, int& exitCode) {
    ChildRun run = StartAndWait(commandLine);
    if (!run.started) {
        ReportStartFailure(run.startError, ProgramOf(commandLine));
        return kCannotStart;
    }
    exitCode = static_cast<int>(run.exitCode);
    return run.gotExitCode;
}

void RunCleanupTool(const qor::String& directory, bool silent, bool preview) {
    qor::String program, command;
    program.Format(kProgramFormat, LauncherFolderText(directory), OsIs64Bit() ? kCleanupTool64 : kCleanupTool32);
    if (preview) {
        command.Format(kQuotedWithArgumentFormat, program.Text(), kPreviewArgument);
        LogLine(kPreviewCleanupToolLine, command);
        CLOGFile::Get(kLoggerName)->LogW(kPreviewCleanupFileLine, qor::UndoFolder().c_str(), qor::kPreviewFileWildcard);
    } else {
        command.Format(kQuotedFormat, program.Text());
        CLOGFile::Get(kLoggerName)->LogW(kUndoFilesLine, qor::UndoFolder().c_str(), qor::kUndoFileWildcard);
    }
    ChildRun run = StartAndWait(command);
    if (run.started)
        return;
    // ERROR_ELEVATION_REQUIRED: the tool's manifest asks for administrator rights that this token
    // lacks (a user's filtered token under UAC). A silent run must not wait for an answer to a
    // prompt.
    if (run.startError != ERROR_ELEVATION_REQUIRED || silent) {
        ReportStartFailure(run.startError, program);
        return;
    }
    // The elevated tool does not inherit this process's environment: the run part of the log
    // pipe's name is handed on its command line instead.
    qor::String parameters(preview ? kPreviewArgument : L"");
    wchar_t runPart[LogPipeName::kRunPartCapacity];
    if (LogPipeName::Handed(runPart)) {
        qor::String logRun;
        logRun.Format(kLogRunArgumentFormat, kLogRunArgument, runPart);
        parameters = parameters.IsEmpty() ? logRun : parameters + L" " + logRun;
    }
    DWORD error = RunElevatedAndWait(program.Text(), parameters.Text(), directory.Text());
    if (error != 0)
        ReportElevatedStartFailure(error, program);
}

void InstallRuntimePrerequisite(const qor::String& directory, bool preview) {
    qor::String installed;
    if (qor::FindAppExe(installed)) {
        if (preview)
            LogLine(kPreviewRuntimeSkippedLine, installed);
        return;
    }
    qor::String command;
    command.Format(kQuotedProgramQuietFormat, LauncherFolderText(directory),
                   OsIs64Bit() ? kRuntimePackage64 : kRuntimePackage32);
    if (preview)
        LogLine(kPreviewRuntimePackageLine, command);
    else
        RunQuietly(command);
}
