// Plug-in modules through dlopen: looked for where the program's own
// libraries are, bound at once and kept local, so two modules never see
// each other's symbols.
#include "platform/modules.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The folders where the loader looks for the program's own libraries, in
// its order: with the program's run path (and $ORIGIN in it, the
// program's folder) and LD_LIBRARY_PATH as the loader reads them. A
// library's own dlopen sees its run path, not the program's.
std::vector<std::string> program_folders()
{
    std::vector<std::string> folders;
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    if (!program)
        return folders;
    Dl_serinfo size{};
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<std::max_align_t> buffer((size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
        *info = size;
        if (::dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned k = 0; k < info->dls_cnt; ++k)
                folders.emplace_back(info->dls_serpath[k].dls_name);
    }
    ::dlclose(program);
    return folders;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void* open_module(const std::string& file, unsigned& error_code, std::string& reason)
{
    reason.clear();
    if (file.size() >= NAME_MAX) {
        error_code = ENAMETOOLONG;
        reason = std::strerror(ENAMETOOLONG);
        return nullptr;
    }
    auto attempt = [&](const std::string& name) -> void* {
        ::dlerror();
        void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) {
            error_code = 0;
            reason.clear();
            return module;
        }
        const char* said = ::dlerror();
        reason = said ? said : "the loader gave no reason";
        error_code = ENOEXEC;
        return nullptr;
    };
    // The first place that holds the file decides: a module found there
    // that cannot be loaded (not a module, a library it needs missing) is
    // reported, never passed over for another of the same name further on.
    for (const std::string& folder : program_folders()) {
        const std::string path = folder + "/" + file;
        if (exists(path))
            return attempt(path);
    }
    // Then the loader's own search for a library of this one: its cache of
    // the system's libraries, and this library's run path. The loader sets
    // no errno: its words tell the module it could not find (named first)
    // from a library the module needs.
    if (void* module = attempt(file))
        return module;
    const bool not_found = reason.rfind(file + ": ", 0) == 0 && reason.find(std::strerror(ENOENT)) != std::string::npos;
    if (!not_found)
        return nullptr;
    // Last the current folder, where a program run beside its modules finds
    // them. Not there either: the loader's answer stands.
    if (exists(file))
        return attempt("./" + file);
    error_code = ENOENT;
    return nullptr;
}

void* module_entry(void* module, const char* name) { return ::dlsym(module, name); }

void close_module(void* module)
{
    if (module)
        ::dlclose(module);
}

} // namespace platform

namespace platform {

bool readable(const void* p, std::size_t n)
{
    if (!p)
        return false;
    char copy[64];
    if (n > sizeof copy)
        n = sizeof copy;
    iovec local{copy, n};
    iovec remote{const_cast<void*>(p), n};
    if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n))
        return true;
    // Where the system refuses the probe itself, a non-null pointer is
    // taken as readable.
    return errno != EFAULT && errno != ESRCH;
}

} // namespace platform
