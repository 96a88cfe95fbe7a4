// What the game's file code takes from Linux and Emscripten's C library
// lacks. The web build includes this before every source (cmake/Web.cmake).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
// renameat with RENAME_NOREPLACE honoured: the page has one thread, so a
// look before the rename is as good as the kernel's own check.
int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
              unsigned int flags);

#ifdef __cplusplus
}
#endif
