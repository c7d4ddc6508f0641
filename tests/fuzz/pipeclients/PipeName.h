#pragma once

namespace pipefuzz {

// The log server's pipe, as every client of the kit opens it.
const wchar_t kPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";

} // namespace pipefuzz
