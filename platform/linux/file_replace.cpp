#include "velmora/platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform {
namespace {

std::string failure_text(const std::string& what, int code) {
    return what + "：" + std::strerror(code);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The elevated copy runs as root: a file that it writes into a user's folder goes to the
// folder's owner, so that the user can still edit or delete it without root.
void give_to_folder_owner(int fd, const std::filesystem::path& folder) {
    struct stat owner {};
    if (::geteuid() != 0 || ::stat(folder.c_str(), &owner) != 0 || owner.st_uid == 0) {
        return;
    }
    // Should this fail, the file stays root's, which does not fail the write.
    [[maybe_unused]] int ignored = ::fchown(fd, owner.st_uid, owner.st_gid);
}

// The rename is durable only once the folder's own entry list has reached the disk too.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

system_types::Outcome replace_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The process id keeps two programs that save at the same moment apart.
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());

    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return system_types::Failure{failure_text("无法创建临时文件 " + temporary.string(), errno)};
    }
    give_to_folder_owner(fd, folder);
    system_types::Outcome replaced;
    if (!write_all(fd, bytes)) {
        replaced =
            system_types::Failure{failure_text("无法写入临时文件 " + temporary.string(), errno)};
    } else if (::fsync(fd) != 0) {
        replaced = system_types::Failure{
            failure_text("无法把临时文件 " + temporary.string() + " 写到磁盘", errno)};
    }
    if (::close(fd) != 0 && replaced.ok()) {
        replaced =
            system_types::Failure{failure_text("无法写完临时文件 " + temporary.string(), errno)};
    }
    if (replaced.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        replaced =
            system_types::Failure{failure_text("无法把临时文件改名为 " + path.string(), errno)};
    }
    if (!replaced.ok()) {
        ::unlink(temporary.c_str());
        return replaced;
    }
    sync_folder(folder);
    return {};
}

}  // namespace velmora::platform
