// zorvane-lib: the archive tool. Lists, builds and takes apart data.lib
// archives with the game's own LibFile.
//
// Exit status: 0 on success; 1 with one line on stderr when the archive is
// not valid, a name is not in it, or a file is missing or cannot be read or
// written; 2 for bad usage.
#include "assets/LibFile.h"
#include "assets/SafeFile.h"
#include "platform/EscapedText.h"
#include "platform/PlatformError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace {

const char Usage[] = "usage: zorvane-lib list ARCHIVE\n"
                     "       zorvane-lib add ARCHIVE FILE...\n"
                     "       zorvane-lib extract ARCHIVE NAME [DEST]\n"
                     "       zorvane-lib delete ARCHIVE NAME\n"
                     "       zorvane-lib --help | --version\n";

const char Help[] =
    "\n"
    "  list ARCHIVE                 one line per entry: number, name, start, size (tab-separated)\n"
    "  add ARCHIVE FILE...          append the files in order, all or none (a missing archive\n"
    "                               starts new)\n"
    "  extract ARCHIVE NAME [DEST]  copy one entry out; DEST defaults to ./NAME\n"
    "  delete ARCHIVE NAME          remove the entry and compact the archive\n"
    "\n"
    "Names are looked up ignoring letter case and surrounding spaces; a stored name holds at\n"
    "most 12 characters.\n";

struct Failure {
    std::string text;
};

constexpr int64_t HeaderSize = 13;
constexpr int64_t EntrySize = 20;

std::string WithoutPadding(const std::string& name) {
    const size_t last = name.find_last_not_of(' ');
    return last == std::string::npos ? "" : name.substr(0, last + 1);
}

std::string Trimmed(const std::string& name) {
    const size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "" : WithoutPadding(name.substr(first));
}

// Why `path` cannot be read as a file ("" when it can): not there, a link
// to nothing, not a regular file (a FIFO or a device is never opened in a
// way that waits), or not readable.
std::string Unreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT && ::lstat(path.c_str(), &st) == 0) return "a link to nothing";
        return std::strerror(error);
    }
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int fd = OpenRegularFile(path);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "";
}

bool Missing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Opens an archive that must already exist (every command but add).
LibFile OpenExisting(const std::string& archive) {
    const std::string why = Unreadable(archive);
    if (!why.empty())
        throw Failure{EscapedText(archive) + ": cannot open the archive (" + why + ")"};
    LibFile lib;
    if (!lib.Openlib(archive)) throw Failure{EscapedText(archive) + ": not a valid archive"};
    return lib;
}

int32_t EntryOf(const LibFile& lib, const std::string& archive, const std::string& name) {
    const int32_t number = lib.filenumber(name);
    if (number < 1)
        throw Failure{EscapedText(archive) + ": no entry named \"" + EscapedText(name) + "\""};
    return number;
}

void List(const std::string& archive) {
    const LibFile lib = OpenExisting(archive);
    for (int32_t i = 1; i <= lib.entries(); ++i)
        std::cout << i << '\t' << EscapedText(WithoutPadding(lib.Filename(i))) << '\t'
                  << lib.filestart(i) << '\t' << lib.filesize(i) << '\n';
}

void Add(const std::string& archive, const std::vector<std::string>& files) {
    // An archive that is there must be one we can read and write: it is
    // never taken for a missing one and started anew.
    if (!Missing(archive)) {
        const std::string why = Unreadable(archive);
        if (!why.empty())
            throw Failure{EscapedText(archive) + ": cannot open the archive (" + why + ")"};
        const std::string readOnly = NotWritableReason(archive);
        if (!readOnly.empty()) throw Failure{EscapedText(archive) + ": the archive " + readOnly};
    }
    LibFile lib;
    if (!lib.Openlib(archive)) throw Failure{EscapedText(archive) + ": not a valid archive"};
    // Every file is checked first, so a misspelt name, a FIFO or a file too
    // large leaves the archive alone; the sizes are those of the files now.
    int64_t end = HeaderSize + 1;
    for (int32_t i = 1; i <= lib.entries(); ++i)
        end += int64_t(lib.filesize(i)) + 1 + EntrySize;
    for (const std::string& file : files) {
        const std::string why = Unreadable(file);
        if (!why.empty()) throw Failure{EscapedText(file) + ": cannot open the file (" + why + ")"};
        struct stat st {};
        ::stat(file.c_str(), &st);
        end += int64_t(st.st_size) + 1 + EntrySize;
        if (end - 1 > std::numeric_limits<int32_t>::max())
            throw Failure{EscapedText(file) + ": too large: the archive would grow beyond 2 GiB"};
    }
    // One rewrite for them all: a failure on any file leaves the archive as
    // it was.
    if (!lib.AddFiles(files))
        throw Failure{EscapedText(archive) + ": a file went missing meanwhile; nothing was added"};
}

// The entry's own name as a destination is allowed only when it stays in the
// current folder and holds nothing a terminal or a shell would act on.
bool SafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void Extract(const std::string& archive, const std::string& name, const std::string* dest) {
    LibFile lib = OpenExisting(archive);
    const int32_t number = EntryOf(lib, archive, name);
    if (dest) {
        lib.ExtractFile(name, *dest);
        return;
    }
    // ./NAME: written only as a new or an existing plain file, never through
    // a link out of the folder.
    const std::string stored = Trimmed(lib.Filename(number));
    if (!SafeFileName(stored))
        throw Failure{EscapedText(archive) + ": the entry name \"" + EscapedText(stored) +
                      "\" is not a safe file name; give a destination"};
    lib.ExtractFile(name, "./" + stored, true);
}

void Delete(const std::string& archive, const std::string& name) {
    LibFile lib = OpenExisting(archive);
    EntryOf(lib, archive, name);
    lib.DeleteFile(name);
}

int BadUsage() {
    std::cerr << Usage;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and says so; the signal would end
    // the tool halfway through a rewrite.
    IgnoreFileSizeSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage << Help;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "zorvane-lib " << ZORVANE_VERSION << std::endl;
        return std::cout ? 0 : 1;
    }
    if (args.size() < 2) return BadUsage();
    const std::string& command = args[0];
    const std::string& archive = args[1];
    try {
        if (command == "list" && args.size() == 2)
            List(archive);
        else if (command == "add" && args.size() >= 3)
            Add(archive, {args.begin() + 2, args.end()});
        else if (command == "extract" && (args.size() == 3 || args.size() == 4))
            Extract(archive, args[2], args.size() == 4 ? &args[3] : nullptr);
        else if (command == "delete" && args.size() == 3)
            Delete(archive, args[2]);
        else
            return BadUsage();
    } catch (const Failure& f) {
        std::cerr << "zorvane-lib: " << EscapedText(f.text, false) << '\n';
        return 1;
    } catch (const PlatformError& e) {
        std::cerr << "zorvane-lib: " << EscapedText(e.description, false) << '\n';
        return 1;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
