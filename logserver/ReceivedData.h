#pragma once

// The server's data function: writes the line of one received client message (`length` bytes)
// as one line of the server's log file. Always returns 1.
int WriteReceived(const char* data, int length);
