// Safe replacement of output files.
#include "safe_output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kro_tools {
namespace {

// The temporary file of the output being written, for the exit and signal hooks: a killed or
// failing run removes it (a SIGKILL cannot be caught; the target is untouched all the same).
char g_pending[PATH_MAX + 1];

// The signals after which the temporary file is removed.
constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void removePending() {
    if (g_pending[0]) unlink(g_pending);
}

void onSignal(int sig) {
    removePending();
    signal(sig, SIG_DFL);
    raise(sig);
}

void installHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    atexit(removePending);
    for (int sig : kCaught) signal(sig, onSignal);
    // Past a file-size limit a write fails (EFBIG) and is reported like a full disk.
    signal(SIGXFSZ, SIG_IGN);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

SafeOutput::~SafeOutput() { discard(); }

int SafeOutput::descriptor() const { return file_ ? fileno(file_) : -1; }

bool SafeOutput::open(const std::string& path, std::string& error) {
    discard();
    // Through a symbolic link the file it points at is replaced, not the link.
    target_ = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target_ = resolved;
    }
    if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write '" + path + "': not a regular file";
        return false;
    }
    std::string pattern = directoryOf(target_) + "/." + baseOf(target_) + ".kro-XXXXXX";
    if (pattern.size() > PATH_MAX) {
        error = "cannot write '" + path + "': the name is too long";
        return false;
    }
    installHooks();
    // The file is made and named to the hooks with the caught signals held back, so that a
    // signal between the two cannot leave it behind.
    sigset_t held, before;
    sigemptyset(&held);
    for (int sig : kCaught) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &before);
    std::string name = pattern;
    int fd = mkstemp(&name[0]);
    if (fd >= 0) memcpy(g_pending, name.c_str(), name.size() + 1);
    const int made = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error = "cannot write '" + path + "': " + strerror(made);
        return false;
    }
    temp_ = name;
    // mkstemp makes the file private; a new output gets the usual permissions, a replaced one
    // keeps those it had.
    mode_t mode;
    if (stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        error = "cannot write '" + path + "': " + strerror(errno);
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool SafeOutput::commit(std::string& error) {
    if (!file_) {
        error = "cannot write '" + target_ + "': no output is open";
        return false;
    }
    const std::string what = "cannot write '" + target_ + "': ";
    bool ok = fflush(file_) == 0 && !ferror(file_);
    int err = ok ? 0 : errno;
    if (ok && fsync(fileno(file_)) != 0) {
        ok = false;
        err = errno;
    }
    if (fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file_ = nullptr;
    if (ok && rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = what + strerror(err ? err : EIO);
        discard();
        return false;
    }
    g_pending[0] = '\0';
    temp_.clear();
    // The rename itself is durable once the directory is synced.
    int dir = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void SafeOutput::discard() {
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
        g_pending[0] = '\0';
    }
}

}  // namespace kro_tools
