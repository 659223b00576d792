#pragma once
// Internal consistency checks, on in every build. A failed check runs the
// installed hook (the terminal front end restores the terminal there), then
// reports the module, line, function and condition on standard error and
// aborts.

using CheckHook = void (*)();

// Installs the hook run before a failed check ends the program; null removes it.
void SetCheckHook(CheckHook hook);

[[noreturn]] void FailCheck(const char* expr, const char* module, int line, const char* function);

// VRN_CHECK("terrain", n->quad[0] == q)
#define VRN_CHECK(module, expr) ((expr) ? (void)0 : FailCheck(#expr, module, __LINE__, __PRETTY_FUNCTION__))
