#include "KitNames.h"

// The product's own part of its configuration keys. The registry ignores the case of "Software",
// but the cleanup tool's log shows each key as it has always been spelled there.
#define KIT_PRODUCT_KEY L"Orvane Corporation\\Orvane Tavi"

const wchar_t kLogPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";
const wchar_t kLogPipeRunVariable[] = L"HESK_TAVI_LOG_RUN";
const wchar_t kLogRunArgument[] = L"/logrun:";
const wchar_t kPreviewArgument[] = L"/preview";
const wchar_t kUserConfigurationKey[] = L"Software\\" KIT_PRODUCT_KEY;
const wchar_t kMachineConfigurationKey[] = L"SOFTWARE\\" KIT_PRODUCT_KEY;

#undef KIT_PRODUCT_KEY
