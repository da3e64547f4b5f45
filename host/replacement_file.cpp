#include "host/replacement_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

replacement_file::~replacement_file() { abandon(); }

bool replacement_file::open(const char* target) {
    abandon();
    if (!target || !*target) return false;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A short name beside the target, so a long target name still leaves room for it.
        std::string temp(target);
        const size_t slash = temp.rfind('/');
        temp.resize(slash == std::string::npos ? 0 : slash + 1);
        temp += ".lumivex-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        // 0666 under the umask, as a file made by fopen would be.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        FILE* f = fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            unlink(temp.c_str());
            return false;
        }
        stream_ = f;
        target_ = target;
        temp_ = std::move(temp);
        return true;
    }
    return false;
}

bool replacement_file::commit() {
    if (!stream_) return false;
    FILE* f = stream_;
    stream_ = nullptr;
    bool ok = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
    if (fclose(f) != 0) ok = false;
    if (ok && rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
    return ok;
}

void replacement_file::abandon() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
}

bool write_file_atomic(const std::string& path, const void* data, size_t size) {
    if (path.empty() || (!data && size)) return false;
    replacement_file out;
    if (!out.open(path.c_str())) return false;
    if (size && std::fwrite(data, 1, size, out.stream()) != size) return false;
    return out.commit();
}
