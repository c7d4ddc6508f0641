// implementation lands with its subsystem
