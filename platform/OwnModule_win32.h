#pragma once
// The module (DLL or program) that this code was linked into.
#include <windows.h>

namespace velpra {

HMODULE OwnModule();

}  // namespace velpra
