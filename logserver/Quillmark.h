#pragma once

// The log server. Between StartLogger and StopLogger it owns the log pipe and writes the lines of
// every program of the kit into one log file in the user's local application data folder.
// The functions are exported by their plain names (see Quillmark.def), in the 32-bit build
// too, so they use the C calling convention.

#ifdef QUILLMARK_BUILDING
#define QUILLMARK_API
#else
#define QUILLMARK_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Starts the server with `name` as the stem of its log file. With `force` 0 it starts only when
// the value "LogEnable" of the kit's configuration key is nonzero.
QUILLMARK_API void __cdecl StartLogger(const wchar_t* name, int force);

// Stops the listeners, logs the stop and closes the server's log file. Call it once, last.
QUILLMARK_API void __cdecl StopLogger(void);

// Copies the full path of the server's log file into `path` (room for `capacity` characters,
// the terminator included) and returns its length; 0 (and `path` empty when it has room) when
// the server writes no file or the path does not fit.
QUILLMARK_API int __cdecl GetLoggerFile(wchar_t* path, int capacity);

// The version of this interface.
QUILLMARK_API int __cdecl GetLoggerVer(void);

#ifdef __cplusplus
}
#endif
