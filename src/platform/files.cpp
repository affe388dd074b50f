// The file-system layer: name translation between the language's backslash
// form and the system's, and the handful of queries the path code needs.
#include "platform/files.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string native_path(std::string_view name)
{
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

std::string language_path(std::string_view name)
{
    std::string s(name);
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

std::FILE* open_file(std::string_view name, const char* mode)
{
    return std::fopen(native_path(name).c_str(), mode);
}

bool file_exists(std::string_view name)
{
    if (name.empty())
        return false;
    // Judged without opening it: opening a named pipe waits for a writer,
    // and closing it again would take from a writer its only reader. A
    // directory is no file.
    const std::string path = native_path(name);
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool dir_exists(std::string_view name)
{
    std::string n = native_path(name);
    if (n.empty())
        return false;
    struct stat st;
    return ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(n.c_str(), X_OK) == 0;
}

std::string current_dir()
{
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return "";
        buf.resize(buf.size() * 2);
    }
    return language_path(buf.data());
}

std::string full_path_name(std::string_view name)
{
    std::string text = language_path(name);
    if (text.empty() || text[0] != '\\')
        text = current_dir() + "\\" + text;
    // Fold the components: "." goes, ".." takes the one before it.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find('\\', pos);
        if (next == std::string::npos)
            next = text.size();
        std::string part = text.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "\\" + p;
    const bool trailing = !name.empty() && (name.back() == '\\' || name.back() == '/');
    if (out.empty() || trailing)
        out += "\\";
    return out;
}

std::string temp_dir()
{
    const char* t = std::getenv("TMPDIR");
    std::string d = t && *t ? t : "/tmp";
    d = language_path(d);
    if (d.back() != '\\')
        d += '\\';
    return d;
}

// ---- replacing a whole file ----

namespace {

// Temporaries are named ".<stem>.<hash>.<slot>.part" beside the file they
// replace: hidden, and found again by their name alone. The stem is the
// file's name, cut where the whole would pass the folder's longest name;
// the hash (of the whole name) keeps apart files whose names differ only
// past the cut. A file has a fixed, small set of slots, so a save probes
// the names of its own file's temporaries directly, whatever the size of
// the folder, and removes those that writers killed in the middle left:
// a temporary is live exactly while its writer holds its lock, which dies
// with the writer, whatever process ids the writer's system shows.
constexpr const char* temporary_suffix = ".part";
constexpr unsigned temporary_slots = 32;
constexpr std::size_t hash_digits = 16;

struct split_name {
    std::string dir;   // with its final '/', or empty
    std::string base;
};

split_name split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The FNV-1a hash of a text as 16 hexadecimal digits.
std::string hash_digits_of(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    static constexpr char hex[] = "0123456789abcdef";
    std::string digits;
    for (std::size_t k = 0; k < hash_digits; ++k)
        digits += hex[(hash >> (4 * (hash_digits - 1 - k))) & 15];
    return digits;
}

// "." stem tail, the stem the file's name cut so that the whole holds at
// most name_max bytes.
std::string hidden_entry(const std::string& base, const std::string& tail, std::size_t name_max)
{
    const std::size_t room = name_max > 1 + tail.size() ? name_max - 1 - tail.size() : 0;
    std::size_t stem = std::min(base.size(), room);
    // A cut falls between characters, not inside one (UTF-8): a character
    // takes at most four bytes, so a name of other bytes is cut at most
    // three bytes short.
    for (int back = 0; back < 3 && stem > 0 && stem < base.size() &&
                       (static_cast<unsigned char>(base[stem]) & 0xC0) == 0x80;
         ++back)
        --stem;
    return "." + base.substr(0, stem) + tail;
}

// The name (in its folder) of slot `slot` of the temporaries of the file
// base, in a folder whose names hold at most name_max bytes.
std::string temporary_entry(const std::string& base, unsigned slot, std::size_t name_max)
{
    std::string tail = "." + hash_digits_of(base) + ".";
    tail += static_cast<char>('0' + slot / 10);
    tail += static_cast<char>('0' + slot % 10);
    tail += temporary_suffix;
    return hidden_entry(base, tail, name_max);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name entry in the folder dir_fd is the file open as fd.
bool names(int dir_fd, const char* entry, int fd)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(dir_fd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(held, named);
}

// Removes the temporary entry when no writer holds its lock; true when
// the name is free afterwards. The lock is taken before the name goes and
// the name is checked to still be the file locked, so a writer that has
// just made the file, and locks it next, finds its name gone and tries
// again instead of writing a file that no longer has one.
bool remove_if_abandoned(int dir_fd, const char* entry)
{
    const int fd = ::openat(dir_fd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         names(dir_fd, entry, fd) && ::unlinkat(dir_fd, entry, 0) == 0;
    ::close(fd);
    return removed;
}

// Makes, opens (for reading and writing) and locks a temporary for the
// file base of the folder folder_fd in a free slot of its own, and
// removes the abandoned temporaries of that file in the other slots. The
// descriptor (entry set to the temporary's name in the folder), or -1
// with errno set: EBUSY when every slot holds a live writer's temporary.
int make_temporary(int folder_fd, const std::string& base, mode_t mode, std::string& entry)
{
    const long limit = ::fpathconf(folder_fd, _PC_NAME_MAX);
    const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    if (base.size() > name_max) {
        // No file can have that name: said now, not at the rename.
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = -1, err = EBUSY;
    for (unsigned slot = 0; slot < temporary_slots; ++slot) {
        const std::string name = temporary_entry(base, slot, name_max);
        if (fd >= 0) {
            remove_if_abandoned(folder_fd, name.c_str());
            continue;
        }
        for (int tries = 0; tries < 3 && fd < 0; ++tries) {
            const int made = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (made < 0) {
                if (errno != EEXIST) {
                    err = errno;
                    slot = temporary_slots;  // the folder refuses new files: no slot will do
                    break;
                }
                if (!remove_if_abandoned(folder_fd, name.c_str()))
                    break;  // a live writer's
                continue;
            }
            // Locked, and still named: the slot is this writer's. Else
            // another save removed it between its making and its lock.
            if (::flock(made, LOCK_EX | LOCK_NB) == 0 && names(folder_fd, name.c_str(), made)) {
                fd = made;
                entry = name;
            } else {
                ::close(made);
            }
        }
    }
    if (fd < 0)
        errno = err;
    return fd;
}

// A temporary without a name in the folder given, made and unnamed at
// once where the file system has no unnamed files; -1 with errno set.
int unnamed_temporary_in(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string pattern = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".numrun-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(pattern.c_str());
    return named;
}

// A temporary without a name, for a file whose own folder takes no new
// files: nothing is left of it whenever and however its writer ends. It
// lies in the system's folder for temporaries; where that folder takes
// none (TMPDIR names no folder, or one this process may not write or
// that is read-only), in /tmp, and else in memory, so that the file is
// never written in place, where a failure on the way would cut it. -1
// with errno set when none can be made at all.
int make_unnamed_temporary()
{
    const std::string folder = native_path(temp_dir());
    int fd = unnamed_temporary_in(folder);
    if (fd < 0 && folder != "/tmp/")
        fd = unnamed_temporary_in("/tmp");
    if (fd < 0)
        fd = ::memfd_create("numrun-temporary", MFD_CLOEXEC);
    return fd;
}

// Whether this process may write the file base of the folder, by its
// effective ids, as an open for writing would decide (root may write any
// file).
bool may_write(int folder_fd, const std::string& base)
{
    return ::faccessat(folder_fd, base.c_str(), W_OK, AT_EACCESS) == 0;
}

// The mode a write leaves a file of mode old: a write by anyone but root
// takes the set-user bit off a file, and the set-group bit where the group
// may run it.
mode_t written_mode(const struct stat& old)
{
    mode_t mode = old.st_mode & 07777;
    if (::geteuid() != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (mode & S_IXGRP)
            mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return mode;
}

// Gives the temporary the owner, group and mode of the file it replaces,
// as a write in place would leave them: owner and group first, since a
// change of owner clears the set-user and set-group bits, then the mode.
// False when the temporary could not be made alike (a writer cannot give
// a file to another user, or to a group it is not in): such a file must
// not be replaced by one that changes hands.
bool take_attributes(int fd, const struct stat& old)
{
    const mode_t mode = written_mode(old);
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0)
        return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == mode;
}

// Whether the temporary still has the mode take_attributes gave it (an
// access list given after it sets the mode bits it holds as well).
bool same_mode(int fd, const struct stat& old)
{
    struct stat now;
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == written_mode(old);
}

// The names in a list of extended attributes (each ends with a zero).
std::vector<std::string> attribute_names(const std::vector<char>& list)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// The list of extended attribute names of the file at path (of the
// temporary fd when path is null); false when it cannot be read.
bool list_attributes(const char* path, int fd, std::vector<char>& list)
{
    for (int tries = 0; tries < 3; ++tries) {
        const ssize_t size = path ? ::llistxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return false;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0
                            : path    ? ::llistxattr(path, list.data(), list.size())
                                      : ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;  // else the list grew meanwhile: read it again
    }
    return false;
}

// The value of one extended attribute of the file at path (of the
// temporary fd when path is null); false when it cannot be read.
bool attribute_value(const char* path, int fd, const std::string& name, std::string& value)
{
    const ssize_t size = path ? ::lgetxattr(path, name.c_str(), nullptr, 0) : ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0)
        return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0
                        : path    ? ::lgetxattr(path, name.c_str(), value.data(), value.size())
                                  : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0)
        return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
}

// Gives the temporary the extended attributes of the file at path, its
// access control list among them, as a write in place would leave them:
// each of the file's attributes is given, and the temporary's own (the
// folder's default access list gave it one) that the file lacks go. The
// capabilities of a program are not given: a write takes them away, as it
// takes the set-user bit. False when the temporary could not be made
// alike; true at once on a file system without extended attributes.
bool take_extended_attributes(int fd, const std::string& path)
{
    std::vector<char> theirs, ours;
    if (!list_attributes(path.c_str(), -1, theirs))
        return errno == ENOTSUP || errno == ENOSYS;
    if (!list_attributes(nullptr, fd, ours))
        return false;
    const std::vector<std::string> wanted = attribute_names(theirs);
    for (const std::string& name : attribute_names(ours)) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && name != "security.capability" &&
            ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    }
    for (const std::string& name : wanted) {
        if (name == "security.capability")
            continue;
        std::string value, held;
        if (!attribute_value(path.c_str(), -1, name, value))
            return false;
        // A label the temporary has already (a security label its folder
        // gave it) is left as it is rather than set again.
        if (attribute_value(nullptr, fd, name, held) && held == value)
            continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// ---- a write over a file in place ----

write_step_probe step_probe = nullptr;

// How long a reader waits for a writer over a file in place, and a writer
// for another writer or the readers, before it gives up.
std::atomic<long long> lock_wait_ms{10000};

// Takes the lock of the file open as fd (LOCK_SH or LOCK_EX), waiting at
// most lock_wait_ms for those who hold it. True once taken, and at once on
// a file system without locks; false (errno EWOULDBLOCK) when it is still
// held at the end of the wait.
bool wait_for_lock(int fd, int operation)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms.load());
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;  // no locks here: nothing to wait for
        if (std::chrono::steady_clock::now() >= until) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(5000);
    }
}

void step(const char* name)
{
    if (step_probe)
        step_probe(name);
}

// The first bytes of a file being written over in place: the mark, then
// the name of the copy of its old content and a zero byte. The whole
// lies in the first page, whose bytes a writer that dies either wrote or
// did not.
constexpr std::size_t mark_room = 4096;

std::string mark_naming(const std::string& backup)
{
    std::string mark(interrupted_write_mark);
    if (mark.size() + backup.size() + 1 <= mark_room)
        mark += backup;
    mark += '\0';
    return mark;
}

// Writes n bytes at the offset; false with errno set.
bool put_at(int fd, const char* data, std::size_t n, off_t at)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t put = ::pwrite(fd, data + done, n - done, at + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the bytes from..length of in to the same offsets of out, calling
// the step named after the first block; false with errno set.
bool copy_bytes(int in, int out, off_t from, off_t length, const char* first_block)
{
    std::vector<char> block(1 << 16);
    for (off_t at = from; at < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(block.size()), length - at));
        const ssize_t got = ::pread(in, block.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;  // the source is shorter than it was
            return false;
        }
        if (!put_at(out, block.data(), static_cast<std::size_t>(got), at))
            return false;
        at += got;
        if (first_block) {
            step(first_block);
            first_block = nullptr;
        }
    }
    return true;
}

// The name, in a folder whose names hold at most name_max bytes, of the
// copy of the old content of the file base whose absolute name is path.
std::string backup_entry(const std::string& base, const std::string& path, std::size_t name_max)
{
    return hidden_entry(base, "." + hash_digits_of(path) + ".backup", name_max);
}

std::size_t longest_name(int folder_fd)
{
    const long limit = ::fpathconf(folder_fd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Gives the unnamed file fd the name entry in the folder.
bool name_unnamed(int fd, int folder_fd, const std::string& entry)
{
    if (::linkat(fd, "", folder_fd, entry.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder_fd, entry.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes entry in the folder a copy of the first length bytes of from,
// complete and synced before it takes its name (an unnamed file named at
// the end, or where the file system has none a temporary renamed), so
// that a writer that dies on the way leaves no part of a copy under that
// name. A copy of that name an earlier write left is replaced. False with
// errno set.
bool make_backup(int from, off_t length, int folder_fd, const std::string& entry)
{
    std::string temporary;
    int fd = ::openat(folder_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        fd = make_temporary(folder_fd, entry, 0600, temporary);
        if (fd < 0)
            return false;
    }
    bool ok = copy_bytes(from, fd, 0, length, nullptr) && ::fsync(fd) == 0;
    if (ok && temporary.empty()) {
        ok = name_unnamed(fd, folder_fd, entry);
        struct stat st;
        if (!ok && errno == EEXIST && ::fstatat(folder_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && ::unlinkat(folder_fd, entry.c_str(), 0) == 0)
            ok = name_unnamed(fd, folder_fd, entry);
    } else if (ok) {
        ok = ::renameat(folder_fd, temporary.c_str(), folder_fd, entry.c_str()) == 0;
    }
    const int err = errno;
    if (!ok && !temporary.empty())
        ::unlinkat(folder_fd, temporary.c_str(), 0);
    ::close(fd);
    errno = err;
    return ok;
}

// The absolute name of the folder held open as folder_fd ("" when unknown).
std::string folder_path_of(int folder_fd)
{
    std::vector<char> text(4097);
    const std::string self = "/proc/self/fd/" + std::to_string(folder_fd);
    const ssize_t n = ::readlink(self.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) == text.size() || text[0] != '/')
        return "";
    return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string joined(const std::string& folder, const std::string& entry)
{
    return folder.empty() || folder.back() == '/' ? folder + entry : folder + "/" + entry;
}

// A copy of a file's old content: its absolute name (empty when too long
// to be known), and its folder (held open) and name there.
struct kept_copy {
    std::string path;
    int folder = -1;
    std::string entry;

    kept_copy() = default;
    kept_copy(const kept_copy&) = delete;
    kept_copy& operator=(const kept_copy&) = delete;
    ~kept_copy()
    {
        if (folder >= 0)
            ::close(folder);
    }
    bool made() const { return folder >= 0; }
};

// Keeps a copy of the old content of the file base (open as from, length
// bytes) beside it, or, in a folder that takes no new file, in the folder
// for temporaries or /tmp. Nothing is kept when no folder takes one.
void keep_backup(int from, off_t length, int folder_fd, const std::string& base, kept_copy& copy)
{
    const std::string folder = folder_path_of(folder_fd);
    const std::string key = folder.empty() ? base : joined(folder, base);
    const std::string places[] = {std::string(), native_path(temp_dir()), "/tmp/"};
    for (const std::string& place : places) {
        const int fd = place.empty() ? ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0)
                                     : ::open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const std::string entry = backup_entry(base, key, longest_name(fd));
        if (make_backup(from, length, fd, entry)) {
            const std::string at = folder_path_of(fd);
            copy.path = at.empty() ? std::string() : joined(at, entry);
            copy.folder = fd;
            copy.entry = entry;
            return;
        }
        ::close(fd);
    }
}

// Holds in copy the copy that a file's mark names, when it is one this
// writer keeps for the file base of the folder: only such a copy is
// removed by its name, which the mark, and so anyone, may give.
void find_backup(const std::string& name, int folder_fd, const std::string& base, kept_copy& copy)
{
    const split_name parts = split(name);
    if (name.empty() || name[0] != '/')
        return;
    const int fd = ::open(parts.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string folder = folder_path_of(folder_fd);
    struct stat st;
    if (parts.base == backup_entry(base, folder.empty() ? base : joined(folder, base), longest_name(fd)) &&
        ::fstatat(fd, parts.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        copy.path = name;
        copy.folder = fd;
        copy.entry = parts.base;
        return;
    }
    ::close(fd);
}

// Takes the room for the first length bytes of the file open as fd
// without changing its length, so that a write that would run out of room
// is refused before it begins; false with errno set when there is none. A
// file system that cannot say so ahead (no preallocation) is written as it
// comes.
bool take_room(int fd, off_t length)
{
    return length == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 ||
           (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}

// Writes the length bytes of in over out, marked while it is incomplete,
// so that a writer stopped dead at any point leaves the old bytes whole or
// a file whose mark names the copy of its old content. A content at least
// as long as the mark: the mark goes over the first bytes, then the rest
// is copied and the file cut to its length, and the real first bytes go
// last, in one write within the first page. A shorter content cannot hold
// the mark when it is done, and a file is cut to it only after its bytes
// are in: the mark goes at the start and again just past it, where the
// file then ends; the new bytes go over the start, and the cut to their
// length, which takes the second mark away, is the last step.
bool write_marked(int in, int out, off_t length, const std::string& mark)
{
    const off_t room = static_cast<off_t>(mark.size());
    if (!put_at(out, mark.data(), mark.size(), 0) || ::fdatasync(out) != 0)
        return false;
    step("marked");
    if (length < room) {
        if (!put_at(out, mark.data(), mark.size(), room) || ::ftruncate(out, 2 * room) != 0 || ::fdatasync(out) != 0)
            return false;
        step("copied");
        if (!copy_bytes(in, out, 0, length, nullptr) || ::fdatasync(out) != 0)
            return false;
        step("cutting");
        return ::ftruncate(out, length) == 0 && ::fsync(out) == 0;
    }
    if (!copy_bytes(in, out, room, length, "copying") || ::ftruncate(out, length) != 0 || ::fdatasync(out) != 0)
        return false;
    step("copied");
    std::string first(mark.size(), '\0');
    if (::pread(in, first.data(), first.size(), 0) != static_cast<ssize_t>(first.size())) {
        errno = EIO;
        return false;
    }
    return put_at(out, first.data(), first.size(), 0) && ::fsync(out) == 0;
}

// Writes the complete temporary (open as in) over the file base of the
// folder in place, for a file that may be written but not replaced
// (another user's file, one with other names, one in a folder with the
// sticky bit or in a folder the process may not write). A copy of the old
// content is kept first (beside the file, else in the folder for
// temporaries), and the file is marked incomplete until its last byte is
// written, so that a writer killed on the way leaves a file that says so
// and names the copy; the copy goes once the file is whole. A write that
// fails on the way puts the old content back. What would fail for want of
// room (a size limit, a full file system) is refused before a byte of the
// old file changes. False with errno set when a step fails; busy is set
// when another writer or a reader held the file for the whole wait.
bool write_over(int in, int folder_fd, const std::string& base, bool through_link, bool& busy)
{
    busy = false;
    struct stat held;
    if (::fstat(in, &held) != 0)
        return false;
    const off_t length = held.st_size;
    struct rlimit size_limit;
    if (::getrlimit(RLIMIT_FSIZE, &size_limit) == 0 && size_limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > size_limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    // The name was followed to a file when the write began: a link put in
    // its place since is not followed now. A file that may be written but
    // not read keeps no copy.
    const int flags = O_NOCTTY | O_CLOEXEC | (through_link ? 0 : O_NOFOLLOW);
    int out = ::openat(folder_fd, base.c_str(), O_RDWR | flags);
    const bool readable = out >= 0;
    if (!readable && (errno == EACCES || errno == EPERM))
        out = ::openat(folder_fd, base.c_str(), O_WRONLY | flags);
    if (out < 0)
        return false;
    // One writer over the file at a time, and none while a reader reads it,
    // so that no writer takes another's mark for a killed writer's and no
    // reader reads a mix. The wait is bounded; a file still held at its end
    // (by a writer stopped on the way, a long read, or a lock of the
    // user's own) is left as it is, and the write fails.
    if (!wait_for_lock(out, LOCK_EX)) {
        ::close(out);
        errno = EWOULDBLOCK;
        busy = true;
        return false;
    }
    // The room is taken first.
    bool ok = take_room(out, length);
    struct stat old;
    ok = ok && ::fstat(out, &old) == 0;
    int err = ok ? 0 : errno;
    // A file a killed writer left marked keeps the copy its mark names:
    // its own bytes are no content to keep.
    std::string named;
    kept_copy copy;
    bool marked = false;
    if (ok && readable) {
        marked = interrupted_write(out, named);
        if (marked) {
            find_backup(named, folder_fd, base, copy);
        } else {
            keep_backup(out, old.st_size, folder_fd, base, copy);
            named = copy.path;
            step("backup");
        }
    }
    bool whole = false;  // the file holds the new content, or the old one again
    const std::string mark = mark_naming(named);
    const off_t marks = 2 * static_cast<off_t>(mark.size());
    if (ok && (length < marks / 2 || old.st_size < marks / 2) && !take_room(out, marks)) {
        // A content shorter than the mark, new or old (should it go back),
        // is written beside a second mark: no room for it, and nothing of
        // the file has changed (a killed writer's mark stays, naming its copy).
        ok = false;
        err = errno;
        whole = !marked;
    } else if (ok) {
        whole = ok = write_marked(in, out, length, mark);
        if (ok) {
            step("written");
        } else {
            err = errno;
            // The old content goes back where a copy of it was kept.
            const int from =
                copy.made() ? ::openat(copy.folder, copy.entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
            struct stat st;
            whole = from >= 0 && ::fstat(from, &st) == 0 && write_marked(from, out, st.st_size, mark);
            if (from >= 0)
                ::close(from);
        }
    }
    if (whole && copy.made())
        ::unlinkat(copy.folder, copy.entry.c_str(), 0);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

// Whether what path reaches lies on one of the kernel's own file systems
// (/proc, /sys and their kin), whose files are interfaces to the running
// system rather than stored bytes, and whose links (a process's open
// files, where /dev/stdout leads) carry text that names no path.
bool on_kernel_file_system(const std::string& path)
{
    struct statfs fs;
    if (::statfs(path.empty() ? "." : path.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Follows path, when it is a link or a chain of links, to the name of the
// file they lead to, which may not exist yet (exists false, errno
// ENOENT). A link's text is read from the folder of the link, as the
// system reads it. A link of the kernel's own file systems (a process's
// open file, such as /dev/stdout leads to) is not followed by its text:
// path stays that link and kernel_link is set; st then describes what the
// system reaches through it. False with errno set for a loop of links,
// and for a name that cannot be looked up (a folder on the way that does
// not exist or may not be entered).
bool follow_links(std::string& path, struct stat& st, bool& exists, bool& kernel_link)
{
    kernel_link = false;
    // The system is asked first whether it would follow the chain at all:
    // a loop, or a link it protects (another user's link in a shared
    // folder with the sticky bit, where the system is set to refuse those),
    // is refused as an open would refuse it. A chain that ends at no file
    // passes, to be followed here to the name of the file it makes.
    struct stat through;
    if (::stat(path.c_str(), &through) != 0 && errno != ENOENT)
        return false;
    constexpr int most_links = 40;  // the system's own bound on a chain
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &st) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        exists = true;
        if (!S_ISLNK(st.st_mode))
            return true;
        if (hops == most_links) {
            errno = ELOOP;
            return false;
        }
        if (on_kernel_file_system(split(path).dir)) {
            kernel_link = true;
            return ::stat(path.c_str(), &st) == 0;
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            return false;
        if (n == 0 || static_cast<std::size_t>(n) == text.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        const std::string to(text.data(), static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : split(path).dir + to;
    }
}

// Opens what is no regular file (a device, a named pipe) for writing
// where it is. A named pipe that no process reads refuses at once
// (ENXIO) instead of waiting for a reader; once open, writes wait as
// they would.
std::FILE* open_in_place(const std::string& path, bool regular, const char* mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* f = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, mode) : nullptr;
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

} // namespace

namespace {

// The mark at the start of a file's first bytes.
bool marked_at_start(std::string_view first_bytes, std::string& backup)
{
    const std::size_t magic = interrupted_write_mark.size();
    if (first_bytes.substr(0, magic) != interrupted_write_mark)
        return false;
    const std::string_view rest = first_bytes.substr(magic);
    const std::size_t end = rest.find('\0');
    if (end != std::string_view::npos)
        backup.assign(rest.substr(0, end));
    return true;
}

// A short content's second mark: the whole content of a file whose second
// half is the mark with its zero byte, as a short write leaves it until
// its last cut.
bool marked_at_end(std::string_view content, std::string& backup)
{
    if (content.size() > 2 * mark_room || content.size() % 2 != 0)
        return false;
    const std::string_view second = content.substr(content.size() / 2);
    const std::size_t magic = interrupted_write_mark.size();
    if (second.substr(0, magic) != interrupted_write_mark || second.find('\0') != second.size() - 1)
        return false;
    backup.assign(second.substr(magic, second.size() - 1 - magic));
    return true;
}

} // namespace

bool interrupted_write(std::string_view content, std::string& backup)
{
    backup.clear();
    return marked_at_start(content, backup) || marked_at_end(content, backup);
}

bool interrupted_write(int fd, std::string& backup)
{
    backup.clear();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const bool short_file = st.st_size <= static_cast<off_t>(2 * mark_room);
    std::string content(short_file ? static_cast<std::size_t>(st.st_size) : mark_room, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = ::pread(fd, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return marked_at_start(content, backup) || (short_file && marked_at_end(content, backup));
}

bool hold_for_reading(int fd) { return wait_for_lock(fd, LOCK_SH); }

void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ms.store(wait.count()); }

void set_write_step_probe(write_step_probe probe) { step_probe = probe; }

file_replacement::~file_replacement() { abandon(); }

void file_replacement::abandon()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    release_lock();
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    base_.clear();
    copy_over_ = false;
    through_link_ = false;
}

void file_replacement::release_lock()
{
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

bool file_replacement::fail(int err)
{
    abandon();
    errno = err;
    return false;
}

bool file_replacement::open(std::string_view name, const char* mode)
{
    abandon();
    busy_ = false;
    std::string path = native_path(name);
    if (path.empty())
        return fail(ENOENT);
    // A link, or a chain of links, is followed to the file it names, which
    // is replaced (or made) in its own folder; the links stay as they are.
    struct stat st;
    bool exists = false, kernel_link = false;
    if (!follow_links(path, st, exists, kernel_link))
        return fail(errno);
    // What is no regular file is written where it is, and so is a file of
    // the kernel's own file systems (a setting under /proc or /sys): it
    // holds no bytes to keep, and takes no temporary beside it.
    if (exists && (!S_ISREG(st.st_mode) || on_kernel_file_system(path))) {
        stream_ = open_in_place(path, S_ISREG(st.st_mode), mode);
        return stream_ != nullptr;
    }
    const split_name parts = split(path);
    if (parts.base.empty() || parts.base == "." || parts.base == "..")
        return fail(EISDIR);
    // The folder is held open and every name is taken relative to it, so
    // that a temporary whose path passes the longest path the system
    // takes is still made, renamed and removed.
    folder_ = ::open(parts.dir.empty() ? "." : parts.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return fail(errno);
    base_ = parts.base;
    const bool replacing = exists;
    // A file the user has protected is not replaced, as an open for
    // writing would not write it.
    if (replacing && !may_write(folder_, base_))
        return fail(errno);
    // A file reached through a link of the kernel's (a process's open file,
    // one whose name is gone among them) is that very file: it takes the
    // complete temporary written over it through the link.
    through_link_ = kernel_link;
    int fd = kernel_link ? -1 : make_temporary(folder_, base_, replacing ? 0600 : 0666, temporary_);
    if (fd >= 0) {
        // The new file keeps the owner, group, mode and other names of the
        // one it replaces: where the temporary cannot take them, or the
        // file has other names, the complete temporary is written over the
        // file at the end instead of renamed.
        copy_over_ = replacing && (st.st_nlink > 1 || !take_attributes(fd, st) ||
                                   !take_extended_attributes(fd, path) || !same_mode(fd, st));
    } else {
        const int err = errno;
        temporary_.clear();
        // A folder the process may not write, holding a file it may: the
        // temporary is made where temporaries go and written over the file
        // at the end, so a write that fails on the way leaves it whole.
        if (!kernel_link && !(replacing && (err == EACCES || err == EPERM) && may_write(folder_, base_)))
            return fail(err);
        fd = make_unnamed_temporary();
        if (fd < 0)
            return fail(errno);
        copy_over_ = true;
    }
    // The lock lives with the file's open description: a second
    // descriptor keeps it held after the stream is closed, until the
    // temporary has been renamed or removed, and reads the temporary back
    // where it is written over the file.
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    stream_ = lock_ >= 0 ? ::fdopen(fd, mode) : nullptr;
    if (!stream_) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    return true;
}

bool file_replacement::commit()
{
    if (!stream_) {
        errno = EBADF;
        return false;
    }
    step("writing");
    const bool renamed = lock_ >= 0 && !copy_over_;
    errno = 0;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int err = errno;
    if (ok && renamed && ::fsync(fileno(stream_)) != 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    stream_ = nullptr;
    if (ok && lock_ >= 0) {
        if (renamed && ::renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) == 0) {
            temporary_.clear();  // it is the file now
        } else {
            err = renamed ? errno : 0;
            // A folder with the sticky bit refuses to replace another
            // user's file, which may still be written: it is written in
            // place, as a file that cannot change hands is.
            ok = !renamed || ((err == EPERM || err == EACCES) && may_write(folder_, base_));
            if (ok && !write_over(lock_, folder_, base_, through_link_, busy_)) {
                ok = false;
                err = errno;
            }
        }
    }
    abandon();
    if (ok)
        return true;
    errno = err ? err : EIO;
    return false;
}

} // namespace platform
