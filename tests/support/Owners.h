#pragma once

// The support code's owners of kernel handles and registry keys are the kit's own.
#include "OwnedHandle.h"
#include "OwnedKey.h"

namespace testenv {

typedef ::OwnedHandle HandleOwner;
typedef ::OwnedKey KeyOwner;

} // namespace testenv
