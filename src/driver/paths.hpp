#pragma once
// Paths as the driver's files see them: the folder a name lies in, the names
// that stand for one of this process's descriptors, and whether two names
// are one file. The one "same file" rule is here, for the source, the script
// and the line map alike.
#include <sys/stat.h>

#include <string>

namespace brelt {

/// The folder part of path: "." for a bare name, "/" for a name in the root.
std::string folderof(const std::string& path);

/// The descriptor number N when path leads, link by link, to one of the
/// descriptors of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N);
/// otherwise -1, or -2 for a descriptor of another process. Renaming onto
/// such a name would replace a link of the system's, never reach the file.
int descriptoralias(const std::string& path);

/// Whether a and b are the status of one file: the same device and inode,
/// or the same inode seen through a mirror of another file system (a bind,
/// FUSE or network mount of the same folder), where the device differs but
/// the size and the time of the last change stay the file's own.
bool samefile(const struct stat& a, const struct stat& b);

/// Whether the names a and b are one file, now or once the one that does
/// not exist yet is created: the same name, the same file (a name that is a
/// link is taken as the link), or the same name in the same folder (through
/// a mirror too). For two outputs of one run, which must not replace each
/// other.
bool samefile(const std::string& a, const std::string& b);

}  // namespace brelt
