// A folder of a test's own for whatever it writes: made afresh under the
// temporary folder ($TMPDIR, else /tmp) with an unpredictable name, so that no
// other run meets it (another user's, or this one's twin started beside it),
// and removed with all it holds when the test is done.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchFolder {
  public:
    // The folder is named zorvane-LABEL-XXXXXX.
    explicit ScratchFolder(const std::string& label = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("zorvane-" + label + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder " + pattern + ": " +
                                     std::strerror(errno));
        path_ = pattern;
    }
    ~ScratchFolder() {
        // A test may have taken its own rights away to see what the game does then.
        Writable(path_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // A name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    static void Writable(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end;
             it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) Writable(it->path());
    }

    std::string path_;
};
