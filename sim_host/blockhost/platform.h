// What blockhost asks of the system where Linux and Windows answer apart:
// the Windows header as every file here includes it, the running program's
// file, the file calls more than one file makes, a write of every byte, a
// read that waits, a new file under a fresh name, and the terminal.
#pragma once

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace blockhost {

#ifndef _WIN32
// The link that names the running program's file on Linux.
constexpr const char* RUNNING_PROGRAM_LINK = "/proc/self/exe";
#endif

// The running program's file, even when it was started through PATH or a
// link: as the link above names it on Linux, as the loader does on
// Windows. Empty when the system cannot say.
std::filesystem::path runningProgramFile();

// An existing file, to read, or to write into without emptying it: a
// descriptor no other program inherits, its bytes as they are on Windows,
// or -1 with errno.
int openToRead(const std::string& path);
int openToWrite(const std::string& path);
int closeFile(int descriptor);
// Safe in a signal handler.
void removeFile(const char* path);
bool isTerminal(int descriptor);

// Writes all of text to descriptor, going on after a write that took part
// of it or was interrupted, and waiting while a non-blocking descriptor is
// full (a slow reader of a pipe). False, with errno, when a write fails; a
// write that takes nothing fails as EIO.
bool writeAll(int descriptor, std::string_view text);

// Reads up to size bytes of descriptor into data with one read that gives
// something: answers how many, 0 at the end of the input, -1 with errno when
// the system refuses. An interrupted read is tried again, and a
// non-blocking descriptor with nothing yet is waited for, not taken as the end.
long readSome(int descriptor, char* data, size_t size);

// A file that was not there before: made by create (which must create
// exclusively and answer a descriptor, or -1 with errno) under nameFor(tag),
// each try with a fresh random tag of FRESH_TAG_LENGTH letters and digits,
// until a name is free or 100 names were taken. Answers the descriptor with
// name set to the file's name, or -1 with errno (EEXIST when no name was
// free).
constexpr size_t FRESH_TAG_LENGTH = 8;
int createUnderFreshName(const std::function<std::string(const std::string& tag)>& nameFor,
                         const std::function<int(const std::string& name)>& create, std::string& name);

// The width in columns of the terminal (the console on Windows) standard
// output writes to; 0 when standard output is no terminal.
size_t terminalColumns();
// A file to read and write that no name outlives, whatever ends the
// program: unnamed on Linux (made without a name, or its name removed at
// once), removed by the system when it is closed on Windows. It is made in
// folder, which is set to TMPDIR (or /tmp) on Linux, the user's temporary
// folder on Windows. Answers the descriptor, or -1 with errno.
int createScratchFile(std::string& folder);

// Reads everything in the file from its start, each piece handed to write;
// false when a read fails (with errno) or write answered false to stop.
bool readFileFromStart(int from, const std::function<bool(std::string_view piece)>& write);

}  // namespace blockhost
