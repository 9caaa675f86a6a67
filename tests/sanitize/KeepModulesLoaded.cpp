// SPDX-License-Identifier: MIT
// Linked into the program in the sanitizer build alone. Mesa's software driver keeps a block
// for the life of the process, and the driver is unloaded before LeakSanitizer looks: the block
// then seems unreachable, from a module that no suppression can name. With every module kept
// loaded, LeakSanitizer sees the driver's own reference, and still reports Kestrova's leaks.
extern "C" int dlclose(void *)
{
    return 0;
}
