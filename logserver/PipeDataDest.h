#pragma once

#include <windows.h>

class ClientProcessor;

// What a listener thread reports to: the trace collector.
class IPipeDataDest {
public:
    // A client has connected to the listener's instance: the listener no longer waits, and
    // another one must wait for the next client.
    virtual void ListenerConnected(ClientProcessor* record) = 0;
    // A listener thread has ended: forget and free its record.
    virtual void ListenerDone(ClientProcessor* record) = 0;
    // A listener has made its pipe instance (or failed to): clients can now find the pipe.
    virtual void ListenerReady() = 0;
    // Waits before a listener whose pipe failed tries again; false when the stop event ended
    // the wait.
    virtual bool PauseBeforeRetry(HANDLE stopEvent, DWORD milliseconds) = 0;
    // One client message has been received, as the line to write: `length` bytes with no NUL,
    // CR or LF, zero-terminated after them.
    virtual void OnPipeData(const char* data, int length) = 0;
    virtual ~IPipeDataDest() {}
};
