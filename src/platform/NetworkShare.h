#pragma once

#include <string>

namespace pixadj {

// Whether a file's path (UTF-8; relative ones against the current
// directory) lies on another computer's file system. Windows: a UNC name
// (\\server\share\..., also written //server/share/... or
// \\?\UNC\server\share\...), or a drive that the system maps to a network
// share (GetDriveTypeW: DRIVE_REMOTE). Linux: a path (or, for one not made
// yet, its nearest folder that exists) on an NFS or SMB/CIFS mount.
//
// SQLite's WAL mode keeps the log's index in memory that only the processes
// of one computer share, and network file systems do not keep SQLite's
// locks and syncs reliably: a station journal on a share would be corrupted
// by a second computer writing it and is not safe from one alone.
[[nodiscard]] bool onNetworkShare(const std::string& path);

} // namespace pixadj
