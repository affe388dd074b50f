// fork in multi-thread mode: a child starts with every lock of the library
// free, whichever thread forked and whatever the others were doing (the
// allocator's lock, the BLAS gate, OpenBLAS's own threads), and does its
// work to the end. The busy process is the program fork_probe.
#include "child_program.hpp"

#include <velkor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(Fork, ChildrenOfABusyMultiThreadProcessFinishTheirWork)
{
#if defined(NUMRUN_SANITIZE)
    // The address checker's own allocator (GCC 12's) takes no lock around
    // a fork: a child of a process whose other threads call malloc may
    // wait in malloc for ever, whatever the library does.
    GTEST_SKIP() << "the address checker's malloc cannot be forked in a busy multi-thread process";
#endif
    struct Case {
        const char* forking_thread;
        const char* blas_threads;  // null: OpenBLAS's default, one per core
    };
    const std::vector<Case> cases = {
        {"main", nullptr},
        {"worker", nullptr},
        {"main", "1"},
        {"worker", "1"},
    };
    constexpr int forks = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forking_thread) + ", OPENBLAS_NUM_THREADS=" + (c.blas_threads ? c.blas_threads : "unset"));
        test::program_launch launch;
        launch.args = {NUMRUN_FORK_PROBE, c.forking_thread, std::to_string(forks)};
        launch.environment = {{"OPENBLAS_NUM_THREADS", c.blas_threads ? std::optional<std::string>(c.blas_threads) : std::nullopt}};
        launch.seconds = 150;
        const test::program_run run = test::run_program(launch);
        ASSERT_FALSE(run.hung) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        int children = -1, finished = -1, hung = -1, wrong = -1;
        long busy_wrong = -1;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "children %d finished %d hung %d wrong %d busy_wrong %ld", &children,
                              &finished, &hung, &wrong, &busy_wrong),
                  5)
            << run.output;
        EXPECT_EQ(children, forks);
        EXPECT_EQ(finished, forks) << run.output;
        EXPECT_EQ(hung, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(busy_wrong, 0) << "the parent's threads went on working";
    }
}

// The names a shared library leaves to other libraries, read from its file.
std::vector<std::string> undefined_symbols(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    auto section = [&](std::size_t k) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + k * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t k = 0; k < header.e_shnum; ++k) {
        const Elf64_Shdr symbols = section(k);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.data() + at, sizeof sym);
            if (sym.st_shndx == SHN_UNDEF && sym.st_name != 0)
                names.emplace_back(bytes.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

// Every BLAS and LAPACK routine the library calls goes through its counted
// definitions, so that a fork finds no call of the library inside OpenBLAS:
// it takes none from OpenBLAS but the thread controls and idamax_, the one
// reference that keeps OpenBLAS linked.
TEST(Fork, TheLibraryCallsNoBlasRoutineUncounted)
{
    Dl_info library{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&qv_malloc), &library), 0);
    void* blas = dlopen("libopenblas.so.0", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(blas, nullptr) << "OpenBLAS is loaded with the library";
    const std::vector<std::string> allowed = {"idamax_", "openblas_get_num_threads", "openblas_set_num_threads"};
    const std::vector<std::string> names = undefined_symbols(library.dli_fname);
    EXPECT_GT(names.size(), 100u) << library.dli_fname;
    for (const std::string& name : names) {
        void* found = dlsym(blas, name.c_str());
        Dl_info where{};
        if (!found || !dladdr(found, &where) || !std::strstr(where.dli_fname, "openblas"))
            continue;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name << " is called uncounted";
    }
    dlclose(blas);
}

} // namespace
