// The mount table of this process, read from /proc/self/mountinfo: one reader for every layer that asks
// which file system holds a path (the options' Paths page, the default index paths' drive kinds, the
// Folder Size window's mount roots). The kernel writes a blank, tab, newline or backslash in a path or a
// source as an octal escape ("\040" for a blank); these are decoded here, so a mount at "/media/My Disk"
// is that folder.
//
// Threading: pure functions; ReadMounts reads the file on the calling thread.
#pragma once

#include <string>
#include <vector>

namespace zu {

struct MountEntry
{
    std::string sMountPoint; // as the kernel gives it, decoded, without a trailing '/' (but "/" itself)
    std::string sFsType;     // "ext4", "nfs4", "proc", ...
    std::string sSource;     // "/dev/nvme0n1p2", "server:/export", "tmpfs", ... decoded
};

// s with every "\ooo" (three octal digits, the first 0 to 3) made the byte it stands for; anything else
// stays as it is.
std::string DecodeMountEscapes(const std::string& s);

// The mounts of mountinfo text, in its order. A line without the "-" separator or without the mount
// point, file-system type and source fields is passed over.
std::vector<MountEntry> ParseMountInfo(const std::string& sMountInfo);

// The mounts of /proc/self/mountinfo; empty when the file cannot be read.
std::vector<MountEntry> ReadMounts();

} // namespace zu
