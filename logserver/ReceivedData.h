#pragma once

// The server's data function: writes one received client message as one line of the server's
// log file. Always returns 1.
int WriteReceived(const char* data, int length);
