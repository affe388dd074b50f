// Plug-in modules and the plug-in API: the C test modules (twice_vorsen.so
// and others) loaded by name through the test program's run path, the
// output rules of call_plu, clearing, calls from several threads, where
// modules are found, and the API's values and reports.
#include "alloc_sweep.hpp"
#include "child_program.hpp"
#include "temp_dir.hpp"
#include "test_support.hpp"

#include "host/plugins.hpp"

#include <plu.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int count_of(const std::string& text, const std::string& word)
{
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Whether the process holds a module file of that name.
bool module_loaded(const std::string& name)
{
    const std::string file = "/" + name + "_vorsen.so";
    auto found = [](dl_phdr_info* info, std::size_t, void* data) -> int {
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        const std::string& want = *static_cast<const std::string*>(data);
        return path.size() >= want.size() && path.compare(path.size() - want.size(), want.size(), want) == 0;
    };
    return dl_iterate_phdr(found, const_cast<std::string*>(&file)) != 0;
}

// What a language function called from a module through the host does:
// "clear" clears the twice module while its call runs.
Mm module_host(Mm name, Mm args, i_o_t, Mm& o1, Mm& o2, Mm& o3, Mm& o4, Mm& o5, Mm& o6)
{
    const std::string n = test::text_of(name);
    if (n == "clear")
        clear_plu("twice");
    Mm* outs[] = {&o1, &o2, &o3, &o4, &o5, &o6};
    for (int k = 0; k < 6; ++k)
        *outs[k] = Mm(static_cast<double>(k + 1) + args.size());
    return x_M;
}

class Plugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = feval_func;
        feval_func = module_host;
        clear_plu("twice");
        test::clear_printed();
    }
    void TearDown() override
    {
        clear_plu("twice");
        feval_func = saved;
    }

    // twice(x) with nlhs outputs; the slots it filled.
    std::vector<Mm*> call(const char* name, double nlhs, const Mm& x)
    {
        std::vector<Mm*> slots(64, reinterpret_cast<Mm*>(0x1));
        Mm* in[1];
        call_plu_prhs(in[0], x);
        call_plu(name, nlhs, slots.data(), 1, in);
        return slots;
    }
    static void release(std::vector<Mm*>& slots)
    {
        for (Mm*& p : slots) {
            if (p != reinterpret_cast<Mm*>(0x1))
                kaDestroyArray(p);
            p = nullptr;
        }
    }

    feval_func_t saved = nullptr;
};

TEST_F(Plugins, AModuleIsLoadedOnceWhateverTheCaseOfTheName)
{
    std::vector<Mm*> out = call("twice", 1, test::row({1, 2.5}));
    ASSERT_NE(out[0], nullptr);
    Mm y;
    call_plu_plhs(y, out[0]);
    out[0] = nullptr;
    EXPECT_EQ(test::values(y), (std::vector<double>{2, 5}));
    release(out);
    out = call("TWICE", 1, Mm(4.0));
    EXPECT_EQ(test::at(*out[0], 0), 8);
    release(out);
    EXPECT_EQ(count_of(test::printed(), "twice: loaded"), 1);
    EXPECT_EQ(module_bucket("TWICE"), module_bucket("twice"));
    EXPECT_EQ(module_bucket("ab"), 13);
    EXPECT_EQ(module_bucket("ba"), 6);
    EXPECT_GE(module_bucket("\xe9\xff"), 0);
    EXPECT_LT(module_bucket("\xe9\xff"), 31);
}

// Every way a module can fail to serve, each in words that say what went
// wrong, the same on the next call; meanwhile the system loader stays free
// for other threads, and a good module still loads and answers afterwards.
TEST_F(Plugins, ModulesThatCannotServeAreReportedAndTheLoaderGoesOn)
{
    struct Case {
        std::string name;
        std::string start;  // the message begins with this
        std::string cause;  // and says this somewhere after it
    };
    const std::string long_name(300, 'x');
    const std::vector<Case> cases = {
        {"nope", "Could not load nope_vorsen.so GetLastError is 2: ", "No such file or directory"},
        {"notlib", "Could not load notlib_vorsen.so GetLastError is 8: ", "invalid ELF header"},
        {"empty", "Could not load empty_vorsen.so GetLastError is 8: ", "file too short"},
        {"unresolved", "Could not load unresolved_vorsen.so GetLastError is 8: ", "vorsen_nowhere_to_be_found"},
        {"ctorfail", "Could not load ctorfail_vorsen.so GetLastError is 8: ", "ctorfail: cannot start"},
        {"noentry", "Could not find pluFunction in noentry_vorsen.so", ""},
        {long_name, "Could not load " + long_name + "_vorsen.so GetLastError is 36: ", "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 12));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            std::vector<Mm*> slots(64, reinterpret_cast<Mm*>(0x1));
            const std::string said = test::error_of([&] { call_plu(c.name.c_str(), 1, slots.data(), 0, nullptr); });
            EXPECT_EQ(said.rfind(c.start, 0), 0u) << said;
            EXPECT_NE(said.find(c.cause, c.start.size()), std::string::npos) << said;
            EXPECT_EQ(std::count(slots.begin(), slots.end(), nullptr), 64) << "no slot holds a value";
        }
        // The loader's lock is free: another thread loads a library.
        auto other = std::async(std::launch::async, [] {
            void* h = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
            const bool opened = h != nullptr;
            if (h)
                dlclose(h);
            return opened;
        });
        if (other.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "a load in another thread is stuck behind the loader's lock";
            std::_Exit(1);
        }
        EXPECT_TRUE(other.get());
    }
    clear_plu("ctorfail");
    std::vector<Mm*> out = call("twice", 1, Mm(21.0));
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(test::at(*out[0], 0), 42);
    release(out);
}

// A module's own error passes through unchanged and the module stays
// loaded; its warning is shown and its answer kept.
TEST_F(Plugins, AModulesOwnErrorsAndWarningsReachTheCaller)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<Mm*> slots(64, nullptr);
        Mm word = test::text("fail");
        Mm* in[1];
        call_plu_prhs(in[0], word);
        EXPECT_ERROR(call_plu("twice", 1, slots.data(), 1, in), "twice: 100% failed");
    }
    test::clear_printed();
    std::vector<Mm*> out = call("twice", 1, test::text("warn"));
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(test::text_of(*out[0]), "warn");
    EXPECT_NE(test::printed().find("warning: twice: take care"), std::string::npos) << test::printed();
    EXPECT_EQ(count_of(test::printed(), "twice: loaded"), 0) << "loaded once, by the failing calls";
    release(out);
}

// Under a hook that returns, the compiled statement goes on to read the
// slots: a failed call leaves them all empty, never as they were.
TEST_F(Plugins, AFailedCallClearsTheSlotsFirst)
{
    Mm x(1.0);
    Mm* in[1];
    call_plu_prhs(in[0], x);
    for (const char* name : {"no_such_module", "noentry"}) {
        SCOPED_TRACE(name);
        std::vector<Mm*> slots(64, reinterpret_cast<Mm*>(0x1));
        {
            test::returning_errors hook;
            call_plu(name, 1, slots.data(), 1, in);
            EXPECT_EQ(hook.reports().size(), 1u);
        }
        for (Mm* p : slots)
            EXPECT_EQ(p, nullptr);
    }
}

TEST_F(Plugins, OutputRules)
{
    Mm none = test::text("none");
    std::vector<Mm*> out = call("twice", 1, none);
    ASSERT_NE(out[0], nullptr) << "one output left empty becomes the empty value";
    EXPECT_EQ(out[0]->size(), 0);
    release(out);

    std::vector<Mm*> slots(64, reinterpret_cast<Mm*>(0x1));
    Mm* in[1];
    call_plu_prhs(in[0], none);
    call_plu("twice", 0, slots.data(), 1, in);
    for (Mm* p : slots)
        EXPECT_EQ(p, nullptr) << "nlhs 0 still clears the 64 slots";

    Mm x(3.0);
    call_plu_prhs(in[0], x);
    EXPECT_ERROR(call_plu("twice", 2, slots.data(), 1, in),
                 "call_plu: not all output arguments were assigned when calling twice.");
    release(slots);

    // Refused calls clear the 64 slots first, so that the caller reads no
    // stale pointer after a returning hook; slots past them are not ours.
    std::vector<Mm*> refused(66, reinterpret_cast<Mm*>(0x1));
    EXPECT_ERROR(call_plu("twice", 65, refused.data(), 1, in), "call_plu: too many output arguments when calling twice.");
    for (int k = 0; k < 66; ++k)
        EXPECT_EQ(refused[static_cast<std::size_t>(k)], k < 64 ? nullptr : reinterpret_cast<Mm*>(0x1)) << k;
    EXPECT_ERROR(call("twice", 1, test::text("fail")), "twice: 100% failed");
}

TEST_F(Plugins, ClearingRunsTheAtExitFunctionOnceAndLoadsAgainLater)
{
    std::vector<Mm*> out = call("twice", 0, test::text("exit"));
    clear_plu("twice");
    clear_plu("twice");
    clear_plu("never_loaded");
    EXPECT_EQ(count_of(test::printed(), "twice: at exit"), 1);
    out = call("twice", 1, Mm(1.0));
    release(out);
    EXPECT_EQ(count_of(test::printed(), "twice: loaded"), 2);
}

// An at-exit function that raises an error: clear_plu reports it, and the
// module leaves the process all the same.
TEST_F(Plugins, AModuleWhoseAtExitFunctionFailsLeavesTheProcess)
{
    std::vector<Mm*> out = call("twice", 0, test::text("exitfail"));
    EXPECT_ERROR(clear_plu("twice"), "twice: at exit failed");
    EXPECT_FALSE(module_loaded("twice"));
    out = call("twice", 1, Mm(1.0));
    EXPECT_EQ(test::at(*out[0], 0), 2);
    release(out);
    EXPECT_EQ(count_of(test::printed(), "twice: loaded"), 2);
}

TEST_F(Plugins, AModuleClearedDuringItsOwnCallReturnsNormally)
{
    std::vector<Mm*> out = call("twice", 0, test::text("exit"));
    out = call("twice", 1, test::text("clear"));
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(test::text_of(*out[0]), "clear");
    release(out);
    EXPECT_EQ(count_of(test::printed(), "twice: at exit"), 1) << "run once the call returned";
    out = call("twice", 1, Mm(2.0));
    EXPECT_EQ(test::at(*out[0], 0), 4);
    release(out);
}

TEST_F(Plugins, AtExitAfterANestedCallLandsInTheCallersRecord)
{
    std::vector<Mm*> out = call("twice", 1, test::text("nested"));
    release(out);
    EXPECT_EQ(current_module_name(), "") << "restored after the call";
    clear_plu("twice");
    EXPECT_EQ(count_of(test::printed(), "twice: at exit"), 1);
}

// ---- several threads ----

// The tag modules (tag_vorsen.c built under each name): x gives x + tag.
// Names of many lengths; q, qa, qab and qab_longer share a bucket.
struct tag_module {
    const char* name;
    int tag;
};
const std::vector<tag_module> tag_modules = {
    {"q", 1}, {"qa", 2}, {"qab", 3}, {"qab_longer", 4}, {"zeta_module_five", 5}, {"m6", 6},
    {"a_module_whose_name_runs_to_forty_one_chars7", 7},
    {"r8_a_module_whose_name_is_longer_than_most_of_the_names_a_program_uses", 8},
};

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The name each thread is calling or clearing: an at-exit function that
// runs in that call must be the named module's own.
thread_local const tag_module* running = nullptr;
std::atomic<int> at_exits{0}, foreign_at_exits{0};
std::atomic<int> at_exits_by_tag[9];

Mm at_exit_host(Mm name, Mm args, i_o_t, Mm&, Mm&, Mm&, Mm&, Mm&, Mm&)
{
    if (test::text_of(name) == "plugin_at_exit") {
        const int tag = static_cast<int>(test::at(args.safebr(1), 0));
        ++at_exits;
        if (tag >= 1 && tag <= 8)
            ++at_exits_by_tag[tag];
        if (!running || running->tag != tag)
            ++foreign_at_exits;
    }
    return x_M;
}

// In multi-thread mode four threads call eight modules at once, loading
// them on the fly or finding them preloaded, with clear_plu between calls
// (a module cleared while other threads run it is unloaded by the last of
// them): every answer is the called module's, no call fails, an at-exit
// function runs only as the unloading of its own module, and once every
// name is cleared no module stays in the process.
TEST_F(Plugins, ThreadsLoadCallAndClearModulesAtOnce)
{
    feval_func = at_exit_host;
    struct Case {
        const char* what;
        bool preload;
        bool clear;          // each thread clears a module every 50 calls
        bool capitals;       // calls in capitals (the records are the preloaded ones)
    };
    const std::vector<Case> cases = {
        {"preloaded", true, false, false},
        {"preloaded, called in capitals", true, false, true},
        {"loaded on the fly", false, false, false},
        {"loaded on the fly, cleared between calls", false, true, false},
        {"preloaded, cleared between calls", true, true, false},
    };
    constexpr int threads = 4, calls = 12000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at_exits = 0;
        foreign_at_exits = 0;
        for (auto& n : at_exits_by_tag)
            n = 0;
        if (c.preload)
            for (const tag_module& m : tag_modules) {
                std::vector<Mm*> out = call(m.name, 1, test::text("exit"));
                release(out);
            }
        std::atomic<int> failed{0};
        const std::vector<int> wrong = test::wrong_rounds_on_threads(threads, calls, [&](int t, int k) {
            const tag_module& m = tag_modules[static_cast<std::size_t>((k * 5 + t * 3) % 8)];
            const std::string name = c.capitals ? upper(m.name) : m.name;
            running = &m;
            bool right = false;
            try {
                if (c.clear && k % 50 == 49) {
                    clear_plu(name.c_str());
                    right = true;
                } else {
                    const bool exit_call = k % 97 == 13;
                    Mm x = exit_call ? test::text("exit") : Mm(double(k));
                    std::vector<Mm*> slots(64, nullptr);
                    Mm* in[1];
                    call_plu_prhs(in[0], x);
                    call_plu(name.c_str(), 1, slots.data(), 1, in);
                    right = slots[0] && test::at(*slots[0], 0) == (exit_call ? 0 : k) + m.tag;
                    kaDestroyArray(slots[0]);
                }
            } catch (const char* text) {
                if (failed++ == 0)
                    ADD_FAILURE() << text;
            }
            running = nullptr;
            return right;
        });
        EXPECT_EQ(wrong, std::vector<int>(threads, 0));
        EXPECT_EQ(failed.load(), 0);
        for (const tag_module& m : tag_modules) {
            running = &m;
            clear_plu(m.name);
            running = nullptr;
            EXPECT_FALSE(module_loaded(m.name)) << m.name << " left in the process";
        }
        EXPECT_EQ(foreign_at_exits.load(), 0) << "an at-exit function ran as another module's";
        if (!c.clear) {
            for (const tag_module& m : tag_modules)
                EXPECT_EQ(at_exits_by_tag[m.tag].load(), 1) << m.name << ": registered, cleared once";
        }
        EXPECT_GT(at_exits.load(), 0);
    }
}

// ---- the API without a module ----

TEST(PluginApi, CreatingValues)
{
    const int dims[2] = {2, 3};
    Mm* c = kaCreateNumericArray(2, dims, 6, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(test::extents(*c), (std::vector<int>{2, 3}));
    EXPECT_TRUE(c->isc());
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(*c->addr(k) == 0 && *c->addi(k) == 0);
    Mm* u = kaCreateNumericArray(2, dims, 4, 0);
    EXPECT_EQ(u->gettype(), qv_uint8);
    EXPECT_EQ(kaGetClassID(u), 9);
    EXPECT_ERROR(kaCreateNumericArray(2, dims, 7, 0), "kaCreateNumericArray: can't create type = 7");
    Mm* full_value = kaCreateFull(2, 2, 0);
    EXPECT_EQ(test::values(*full_value), (std::vector<double>{0, 0, 0, 0})) << "zero-filled";
    const char* names[] = {"a", "b"};
    Mm* s = kaCreateStructMatrix(1, 2, 2, names);
    EXPECT_TRUE(s->isstruct());
    EXPECT_EQ(kaGetNumberOfFields(s), 2);
    EXPECT_STREQ(kaGetFieldNameByNumber(s, 1), "b");
    EXPECT_EQ(kaGetFieldNameByNumber(s, 2), nullptr);
    Mm* d = kaDuplicateArray(c);
    *d->addr(1) = 5;
    EXPECT_EQ(*c->addr(1), 0) << "a duplicate is a deep copy";
    for (Mm* v : {c, u, full_value, s, d})
        kaDestroyArray(v);
}

TEST(PluginApi, ReadingValues)
{
    Mm three_d = test::counting({2, 3, 4});
    EXPECT_EQ(kaGetN(&three_d), 12);
    Mm empty_rows(0, 0, 0, 0, 5, qv_double);
    EXPECT_EQ(kaGetN(&empty_rows), 0);
    Mm m34 = test::counting({3, 4});
    const int subs[2] = {2, 1};
    EXPECT_EQ(kaCalcSingleSubscript(&m34, 2, subs), 5);
    Mm cells = test::cell_row({Mm(1.0), Mm(2.0)});
    EXPECT_EQ(kaGetCell(&cells, -1), nullptr);
    EXPECT_EQ(kaGetCell(&cells, 2), nullptr);
    EXPECT_EQ(test::at(*kaGetCell(&cells, 1), 0), 2);
    EXPECT_EQ(kaGetFieldByNumber(&m34, 0, 0), nullptr);
    EXPECT_EQ(kaGetScalar(&empty_rows), 0.0);
    struct Case {
        const char* what;
        Mm value;
        int id;
        int size;
    };
    const std::vector<Case> cases = {
        {"sparse", sparse(test::row({1, 0})), 5, 8}, {"text", test::text("ab"), 6, 8},
        {"cell", cells, 1, static_cast<int>(sizeof(Mm))}, {"uint8", test::bytes(1, 1, {3}), 9, 1},
        {"struct", mstruct((CL("f"), 1.0)), 2, static_cast<int>(sizeof(Mm))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kaGetClassID(&c.value), c.id);
        EXPECT_EQ(kaGetElementSize(&c.value), c.size);
    }
    Mm t = test::text("a long text");
    char small[5];
    EXPECT_EQ(kaGetString(&t, small, sizeof small), 1) << "cut";
    char big[32];
    EXPECT_EQ(kaGetString(&t, big, sizeof big), 0);
    EXPECT_STREQ(big, "a long text");
    EXPECT_EQ(kaIsInt32(&t), 0);
    EXPECT_EQ(kaIsNaN(kaGetNaN()), 1);
}

TEST(PluginApi, ReportsAndRefusals)
{
    EXPECT_ERROR(pluErrMsgTxt("50% done"), "50% done");
    EXPECT_ERROR(pluGetArray("base", "x"), "pluGetArray is not available");
    EXPECT_ERROR(kaSetPr(nullptr, nullptr), "kaSetPr is not available");
    EXPECT_ERROR(pluAtExit(nullptr), "pluAtExit called outside of PLU file");
    EXPECT_ERROR(kaAssert(0, "bad 100%"), "bad 100%");
    EXPECT_EQ(kaAssert(3, "fine"), 3);
    test::clear_printed();
    pluPrintAssertion("x>0", "f.c", 3, "m");
    EXPECT_EQ(test::printed(), "f.c:3 - test 'x>0' failed - m\n");
    test::clear_printed();
    const std::string long_text(100000, 'z');
    EXPECT_EQ(pluPrintf("%s!", long_text.c_str()), 100001);
    EXPECT_EQ(test::printed(), long_text + "!");
}

TEST(PluginApi, CallingLanguageFunctions)
{
    feval_func_t saved = feval_func;
    feval_func = module_host;
    std::vector<Mm*> out(8, reinterpret_cast<Mm*>(0x1));
    Mm a(1.0), b(2.0);
    Mm* in[2] = {&a, &b};
    pluCallVORLAN(8, out.data(), 2, in, "anything");
    for (int k = 0; k < 6; ++k) {
        ASSERT_NE(out[k], nullptr);
        EXPECT_EQ(test::at(*out[k], 0), k + 1 + 2);
        kaDestroyArray(out[k]);
    }
    EXPECT_EQ(out[6], reinterpret_cast<Mm*>(0x1));
    EXPECT_EQ(out[7], reinterpret_cast<Mm*>(0x1));
    feval_func = saved;
    Mm* one[1] = {nullptr};
    pluCallVORLAN(1, one, 1, in, "version");
    EXPECT_EQ(test::text_of(*one[0]), "4.51 VORSEN");
    kaDestroyArray(one[0]);
    Mm bytes = test::bytes(1, 2, {7, 8});
    Mm* byte_in[1] = {&bytes};
    pluCallVORLAN(1, one, 1, byte_in, "double");
    EXPECT_EQ(one[0]->gettype(), qv_double);
    kaDestroyArray(one[0]);
    one[0] = nullptr;
    EXPECT_ERROR(pluCallVORLAN(1, one, 0, nullptr, "double"), "double does not accept 0 inputs");
    EXPECT_EQ(one[0], nullptr);
}

// ---- where modules are found ----

namespace fs = std::filesystem;

const fs::path plugin_dir = NUMRUN_TEST_PLUGIN_DIR;

// The lookup from a folder of its own (work) that holds modules of its own:
// twice_vorsen.so there is the tag module q (x gives x + 1), so an answer
// tells which of two same-named modules ran; the others there are copies
// of twice (x gives 2x). Beside it: a module under ph_vorsen.so in the
// parent, sub/pi_vorsen.so and abs/pj_vorsen.so. A module on the library
// path wins over the current folder's; one that is there but cannot load
// (a library it needs is missing, it is not a module) is reported, never
// passed over for the current folder's; the current folder serves what no
// other place holds; a name that holds '/' reaches no file at all.
TEST_F(Plugins, ModuleLookup)
{
    test::temp_dir root;
    const fs::path work = root.path() / "work";
    for (const char* dir : {"work/sub", "abs"})
        fs::create_directories(root.path() / dir);
    const fs::path twice = plugin_dir / "twice_vorsen.so";
    fs::copy_file(plugin_dir / "q_vorsen.so", work / "twice_vorsen.so");
    for (const char* copy : {"work/needsdep_vorsen.so", "work/notlib_vorsen.so", "work/here_vorsen.so",
                             "work/sub/pi_vorsen.so", "ph_vorsen.so", "abs/pj_vorsen.so"})
        fs::copy_file(twice, root.path() / copy);
    fs::current_path(work);

    struct Case {
        std::string name;
        double answer;      // of the call with 3; NaN: an error
        std::string start;  // the error begins with this
        std::string cause;  // and says this somewhere after it
    };
    const double error = std::nan("");
    const std::string slash = "call_plu: the function name ";
    const std::string by_path = " holds '/': modules are found by name, never by path.";
    const std::string abs_pj = (root.path() / "abs" / "pj").string();
    const std::vector<Case> cases = {
        {"twice", 6, "", ""},
        {"here", 6, "", ""},
        {"nope", error, "Could not load nope_vorsen.so GetLastError is 2: ", "No such file or directory"},
        {"needsdep", error, "Could not load needsdep_vorsen.so GetLastError is 8: ",
         "libvorsen_gone.so: cannot open shared object file"},
        {"notlib", error, "Could not load notlib_vorsen.so GetLastError is 8: ", "invalid ELF header"},
        {"../ph", error, slash + "../ph" + by_path, ""},
        {"sub/pi", error, slash + "sub/pi" + by_path, ""},
        {"./here", error, slash + "./here" + by_path, ""},
        {abs_pj, error, slash + abs_pj + by_path, ""},
        {"/", error, slash + "/" + by_path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mm*> out;
        const std::string said = test::error_of([&] { out = call(c.name.c_str(), 1, Mm(3.0)); });
        if (std::isnan(c.answer)) {
            EXPECT_EQ(said.rfind(c.start, 0), 0u) << said;
            EXPECT_NE(said.find(c.cause, c.start.size()), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
            ASSERT_NE(out[0], nullptr);
            EXPECT_EQ(test::at(*out[0], 0), c.answer);
            release(out);
        }
        clear_plu(c.name.c_str());
    }
    for (const char* name : {"needsdep", "here", "pi", "ph", "pj"})
        EXPECT_FALSE(module_loaded(name)) << name << " stayed in the process";

    // From elsewhere the current folder's module is not found, and the
    // error names the file.
    fs::current_path(root.path());
    EXPECT_ERROR(call("here", 1, Mm(3.0)), "Could not load here_vorsen.so GetLastError is 2: "
                                           "here_vorsen.so: cannot open shared object file: No such file or "
                                           "directory");
}

// A program whose run path names the folder it lies in ($ORIGIN) finds the
// modules beside it, started from any folder and without LD_LIBRARY_PATH;
// without the module there the error names its file.
TEST(ModuleLookup, AModuleBesideAProgramWhoseRunPathNamesItsFolder)
{
    test::temp_dir root;
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    fs::create_directories(root.path() / "elsewhere");
    fs::copy_file(NUMRUN_PLUGIN_PROBE, bin / "plugin_probe");
    fs::copy_file(plugin_dir / "twice_vorsen.so", bin / "beside_vorsen.so");
    test::program_launch launch;
    launch.args = {(bin / "plugin_probe").string(), "beside"};
    launch.environment = {{"LD_LIBRARY_PATH", std::nullopt}};
    launch.folder = (root.path() / "elsewhere").string();
    test::program_run run = test::run_program(launch);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "twice: loaded\nbeside(3) = 6\n") << "twice_vorsen.so under another name";

    fs::remove(bin / "beside_vorsen.so");
    run = test::run_program(launch);
    EXPECT_EQ(run.output, "beside: Could not load beside_vorsen.so GetLastError is 2: beside_vorsen.so: cannot open "
                          "shared object file: No such file or directory\n");
}

// The run paths of the libraries hold no empty entry: the loader reads one
// as the current folder, where any file of a library's name would be taken.
TEST(ModuleLookup, TheLibrariesRunPathsHoldNoEmptyEntry)
{
    struct found_path {
        std::string library;
        std::string run_path;
        bool seen = false;
    };
    std::vector<found_path> libraries = {{"libnumrun.so", "", false}, {"libvizmo4510.so", "", false}};
    auto read = [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto& wanted = *static_cast<std::vector<found_path>*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (found_path& f : wanted) {
            if (name.find("/" + f.library) == std::string::npos)
                continue;
            f.seen = true;
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                if (info->dlpi_phdr[k].p_type != PT_DYNAMIC)
                    continue;
                const auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[k].p_vaddr);
                const char* strings = nullptr;
                long at = -1;
                for (; d->d_tag != DT_NULL; ++d) {
                    if (d->d_tag == DT_STRTAB)
                        strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
                    if (d->d_tag == DT_RUNPATH || d->d_tag == DT_RPATH)
                        at = static_cast<long>(d->d_un.d_val);
                }
                if (strings && at >= 0)
                    f.run_path = strings + at;
            }
        }
        return 0;
    };
    dl_iterate_phdr(read, &libraries);
    for (const found_path& f : libraries) {
        SCOPED_TRACE(f.library);
        EXPECT_TRUE(f.seen);
        const std::string padded = ":" + f.run_path + ":";
        EXPECT_EQ(padded.find("::"), std::string::npos) << "run path '" << f.run_path << "'";
    }
}

} // namespace
