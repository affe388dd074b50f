// The file system under the path and file functions: names cross into the
// system here, and only here, with '\' turned into '/'. Paths inside the
// library keep the backslash form the language shows its users.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The name as the system reads it: every '\' becomes '/'.
std::string native_path(std::string_view name);
// The name as the language shows it: every '/' becomes '\'.
std::string language_path(std::string_view name);

// Opens a file by its language name; null on failure.
std::FILE* open_file(std::string_view name, const char* mode);
// Whether the file can be opened for reading.
bool file_exists(std::string_view name);
// Whether the name is a directory the process may enter.
bool dir_exists(std::string_view name);
// The current directory in the language's form ("" when unknown).
std::string current_dir();
// The absolute form of a name: relative names are read from the current
// directory, "." and ".." are folded in the text (nothing is looked up).
std::string full_path_name(std::string_view name);
// The system's temporary directory with a final '\'.
std::string temp_dir();

// The first bytes of a file while a writer writes over it in place, until
// its own first bytes go last; the name of the copy of its old content and
// a zero byte follow. A content shorter than that whole mark is written
// while the mark also makes the second half of the file, until the file
// is cut to the content's length. A file that begins so, or one of at most
// two pages (8192 bytes) whose second half is so, was left by a writer
// that died on the way.
inline constexpr std::string_view interrupted_write_mark{"\x89INCOMPLETE\n", 12};
// Whether the whole content of a file bears the mark; backup receives the
// name of the copy of the old content ("" when the mark was cut short, or
// no copy could be kept).
bool interrupted_write(std::string_view content, std::string& backup);
// The same for the file open as fd, reading what it needs.
bool interrupted_write(int fd, std::string& backup);

// Waits until no writer writes over the file open as fd in place, and
// keeps writers from it until the file is closed (a shared lock), so that
// a reader reads one whole version of it. The wait is bounded (ten
// seconds): false, errno EWOULDBLOCK, when a writer still held it then
// (a save still running, or stopped on the way). True at once on a file
// system without locks.
bool hold_for_reading(int fd);

// For tests: a function called at each named step of a write, so that a
// test can stop a writer there ("writing": the temporary's last bytes not
// yet flushed; over a file in place, "backup", "marked", "copying" (a
// content longer than the mark), "copied", "cutting" (a shorter one) and
// "written"). Null: none.
using write_step_probe = void (*)(const char* step);
void set_write_step_probe(write_step_probe probe);
// For tests: how long a reader waits for a writer over a file in place,
// and a writer for another writer or the readers, before giving up (ten
// seconds).
void set_lock_wait(std::chrono::milliseconds wait);

// A whole file written beside the one it replaces. Every byte goes to a
// temporary file in the same folder, and only a complete, flushed, synced
// and closed file is renamed over the old one, so that a full disk, a size
// limit or a crash leaves the old file as it was. A file this process may
// not write (one the user protected) is not replaced: the open fails, as
// an open for writing would. A target that is no regular file (a device
// such as /dev/full, a named pipe) cannot be replaced and is written in
// place, as is a setting of the kernel's own file systems (/proc, /sys);
// a pipe that no process reads is refused rather than waited on. A
// process's open file reached through the kernel's links (/dev/stdout,
// /dev/fd/N), whose text names no path, is written where the system
// leads: a pipe in place, a file by its complete temporary written over
// it. A target that is a symbolic link, or a chain of them, replaces (or makes)
// the file at its end, and the links stay. A file that may be written but
// neither created nor replaced in its folder (another user's file in a
// folder with the sticky bit; a folder the process may not write, where
// the temporary has no name and lies in the folder for temporaries, or in
// /tmp or memory where that folder takes none) takes the complete
// temporary written over it in place. The new file keeps the
// owner, group, mode and extended attributes (an access control list among
// them) of the old one, as a write in place would leave them; where the
// temporary cannot be given them (another user's file that only root
// could give away) or the old file has other names (hard links), the
// complete temporary is written over the old file in place too; a size
// limit or a file system too full for it is found before the old bytes
// change. A write in place waits (bounded) until no other writer writes
// over the file and no reader reads it, and fails, leaving the file as it
// is, when one still holds it. It then keeps a copy of the old content (beside
// the file, else in the folder for temporaries) and marks the file
// incomplete until its last byte is written; the copy goes once the file
// is whole. The writer checks
// ferror and every step of the commit; a replacement dropped without
// commit removes its temporary. A temporary is locked while its writer
// lives, and opening a replacement removes the temporaries of the same
// file that killed writers left.
class file_replacement {
public:
    file_replacement() = default;
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    // Starts writing the file of that language name; false (and errno
    // set) when no stream could be made. mode is "wb" or "w".
    bool open(std::string_view name, const char* mode = "wb");
    std::FILE* stream() const { return stream_; }
    // Completes the file: true when every byte reached it and it has
    // taken the old file's place; else false with errno set, the
    // temporary removed and the old file untouched.
    bool commit();
    // Whether the last commit failed because another writer, or a reader,
    // held the file it writes over in place for the whole wait.
    bool busy() const { return busy_; }
    // Drops what was written: the temporary goes, the old file stays.
    void abandon();

private:
    void release_lock();
    bool fail(int err);  // abandons, sets errno, false

    std::FILE* stream_ = nullptr;
    int lock_ = -1;           // the temporary (readable); holds its lock until it is gone
    int folder_ = -1;         // the folder of the file replaced; names are taken in it
    bool copy_over_ = false;  // the temporary is written over the file, not renamed
    bool through_link_ = false;  // base_ is a link of the kernel's, written through
    bool busy_ = false;          // the last commit found the file held by another
    std::string base_;        // the name of the file replaced, in its folder
    std::string temporary_;   // the temporary's name in the folder; empty when it has none
};

} // namespace platform
