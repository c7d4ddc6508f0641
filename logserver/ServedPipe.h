#pragma once

#include <windows.h>

#include "Mutex.h"
#include "LogPipeName.h"
#include "OwnedHandle.h"
#include "PipeSecurity.h"

class PipeInstance;

// The pipe name this log server serves, and the instances it makes of it. The kit's standard
// name is served unless another process holds it when the server starts, or refuses the
// server's first instance; then the run-private name of this run is served, so that the server
// never adds instances to another server's name and the clients of its run can tell it apart.
// Each run makes a new run part and hands it to the programs it starts, whichever name it
// serves. Instances carry the server's own security. Listener threads make instances at the
// same time, so every call takes the lock.
class ServedPipe {
public:
    ServedPipe();

    // Chooses the name for a new run of the server. Looks for instances of the standard name
    // without connecting to one, so that another server is not disturbed.
    void Choose();
    // A new instance of the served name waiting for a client; invalid, with `error` set, when
    // none can be made.
    PipeInstance MakeInstance(DWORD& error);

    // For test programs: a hook asked before every instance is made. A non-zero answer refuses
    // the instance with that error, as Windows does when another process holds the name (which
    // no process can do in advance for a run's own name). Nothing in the shipped server sets it.
    typedef DWORD (*CreationRefusal)(const wchar_t* name);
    static void SetCreationRefusalForTests(CreationRefusal refusal);

private:
    friend class PipeInstance;
    ServedPipe(const ServedPipe&);
    ServedPipe& operator=(const ServedPipe&);

    HANDLE Create(DWORD& error);
    void InstanceClosed();

    qor::Mutex lock_;
    bool standard_;
    LogPipeName name_;
    LogPipeName runName_;  // empty when no run part could be made: only the standard name then
    LONG liveInstances_;
    PipeSecurity security_;
};

// One instance of the served pipe, closed when it goes; the server counts the instances it holds
// so that it asks for a first instance whenever it holds none.
class PipeInstance {
public:
    PipeInstance(HANDLE handle, ServedPipe* owner);
    PipeInstance(PipeInstance&& other) noexcept;
    ~PipeInstance();
    HANDLE Get() const { return handle_.Get(); }
    bool IsValid() const { return handle_.IsValid(); }

private:
    PipeInstance(const PipeInstance&);
    PipeInstance& operator=(const PipeInstance&);
    PipeInstance& operator=(PipeInstance&&) noexcept;

    OwnedHandle handle_;
    ServedPipe* owner_;
};
