// zorvane-lib: the archive tool. Lists, builds and takes apart data.lib
// archives with the game's own LibFile.
//
// Exit status: 0 on success; 1 with one line on stderr when the archive is
// not valid, a name is not in it, or a file is missing or cannot be read or
// written; 2 for bad usage.
#include "assets/LibFile.h"
#include "platform/PlatformError.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char Usage[] = "usage: zorvane-lib list ARCHIVE\n"
                     "       zorvane-lib add ARCHIVE FILE...\n"
                     "       zorvane-lib extract ARCHIVE NAME [DEST]\n"
                     "       zorvane-lib delete ARCHIVE NAME\n"
                     "       zorvane-lib --help\n";

const char Help[] =
    "\n"
    "  list ARCHIVE                 one line per entry: number, name, start, size (tab-separated)\n"
    "  add ARCHIVE FILE...          append the files in order (a missing archive starts new)\n"
    "  extract ARCHIVE NAME [DEST]  copy one entry out; DEST defaults to ./NAME\n"
    "  delete ARCHIVE NAME          remove the entry and compact the archive\n"
    "\n"
    "Names are looked up ignoring letter case and surrounding spaces; a stored name holds at\n"
    "most 12 characters.\n";

struct Failure {
    std::string text;
};

std::string WithoutPadding(const std::string& name) {
    const size_t last = name.find_last_not_of(' ');
    return last == std::string::npos ? "" : name.substr(0, last + 1);
}

std::string Trimmed(const std::string& name) {
    const size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "" : WithoutPadding(name.substr(first));
}

// Opens an archive that must already exist (every command but add).
LibFile OpenExisting(const std::string& archive) {
    std::FILE* f = std::fopen(archive.c_str(), "rb");
    if (!f) throw Failure{archive + ": cannot open the archive"};
    std::fclose(f);
    LibFile lib;
    if (!lib.Openlib(archive)) throw Failure{archive + ": not a valid archive"};
    return lib;
}

int32_t EntryOf(const LibFile& lib, const std::string& archive, const std::string& name) {
    const int32_t number = lib.filenumber(name);
    if (number < 1) throw Failure{archive + ": no entry named \"" + name + "\""};
    return number;
}

void List(const std::string& archive) {
    const LibFile lib = OpenExisting(archive);
    for (int32_t i = 1; i <= lib.entries(); ++i)
        std::cout << i << '\t' << WithoutPadding(lib.Filename(i)) << '\t' << lib.filestart(i)
                  << '\t' << lib.filesize(i) << '\n';
}

void Add(const std::string& archive, const std::vector<std::string>& files) {
    LibFile lib;
    if (!lib.Openlib(archive)) throw Failure{archive + ": not a valid archive"};
    // Every file is checked first, so a misspelt name leaves the archive alone.
    for (const std::string& file : files) {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) throw Failure{file + ": cannot open the file"};
        std::fclose(f);
    }
    for (const std::string& file : files)
        if (!lib.AddFile(file)) throw Failure{file + ": cannot add the file"};
}

// The entry's own name as a destination is allowed only when it stays in the
// current folder.
bool SafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

void Extract(const std::string& archive, const std::string& name, const std::string* dest) {
    LibFile lib = OpenExisting(archive);
    const int32_t number = EntryOf(lib, archive, name);
    std::string destination;
    if (dest) {
        destination = *dest;
    } else {
        const std::string stored = Trimmed(lib.Filename(number));
        if (!SafeFileName(stored))
            throw Failure{archive + ": the entry name \"" + stored +
                          "\" is not a safe file name; give a destination"};
        destination = "./" + stored;
    }
    lib.ExtractFile(name, destination);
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
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage << Help;
        return 0;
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
        std::cerr << "zorvane-lib: " << f.text << '\n';
        return 1;
    } catch (const PlatformError& e) {
        std::cerr << "zorvane-lib: " << e.description << '\n';
        return 1;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
