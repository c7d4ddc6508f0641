#pragma once

// A stand-in for the WMI locator, registered under the locator's class id by the time-limit test.
// What it does depends on a variable in the environment of the process that loads it, so that the
// other programs of the prefix, which run beside the test, still reach the real WMI through it:
//   unset            every call goes to the system's own locator
//   "hang"           ConnectServer does not answer until kStandInAnswerEvent is set, then fails
//   "fail"           ConnectServer fails at once with WBEM_E_FAILED
// When the last reference to a stand-in locator goes, it sets kStandInReleasedEvent.
namespace standin {

const wchar_t kModeVariable[] = L"KIT_STAND_IN_LOCATOR";
const wchar_t kHangMode[] = L"hang";
const wchar_t kFailMode[] = L"fail";
const wchar_t kAnswerEvent[] = L"KitStandInLocator.Answer";
const wchar_t kReleasedEvent[] = L"KitStandInLocator.Released";
const wchar_t kLocatorClassKey[] = L"Software\\Classes\\CLSID\\{4590F811-1D3A-11D0-891F-00AA004B2E24}\\InprocServer32";
const wchar_t kLibraryName[] = L"kitstandinlocator.dll";

} // namespace standin
