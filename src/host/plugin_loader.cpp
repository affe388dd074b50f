// The plug-in module loader: modules <function>_vorsen.so found in a table
// of 31 buckets or loaded on first use, their entry called with the input
// and output value arrays, the outputs checked. A module is never unloaded
// while one of its calls is running: clear_plu then only unlinks it, and
// the last call to return finishes the job. No error unwinds through the
// system loader: one raised by a module's constructors is kept while the
// loader runs and raised once it has returned.
//
// Any thread may load, call and clear (in multi-thread mode). The table and
// the records' counts are read and changed under table_lock only, which is
// never held while other code runs. Loading and unloading take
// loading_lock around the system loader, so a module is loaded by one
// thread while the others wait for its record, and a name cleared by one
// thread is unloaded before another loads it afresh. A module's entry runs
// under neither lock. The calling module is each thread's own.
#include "host/plugins.hpp"

#include "host/console.hpp"
#include "platform/locks.hpp"
#include "platform/modules.hpp"
#include "value/report.hpp"
#include "velkor/report.h"
#include "velkor/value.h"

#include <plu.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

using plu_entry = void (*)(int, Mm**, int, Mm**);

struct module_record {
    std::unique_ptr<module_record> next;
    std::string name;
    void* module = nullptr;
    plu_entry entry = nullptr;
    void (*at_exit)() = nullptr;
    // Why the module could not start (its constructors raised an error):
    // every call raises it again until the name is cleared, since a module
    // the loader keeps would not run its constructors a second time.
    std::string failure;
    int active = 0;         // calls of the entry still running
    bool unlinked = false;  // cleared while active: unload when the last returns
};

constexpr int bucket_count = 31;
constexpr int max_outputs = 64;

std::unique_ptr<module_record> module_table[bucket_count];
// Records cleared during their own calls, kept until those calls return.
std::unique_ptr<module_record> retired;
constinit std::mutex table_lock;
constinit reentrant_mutex loading_lock;  // a module's constructors may call modules

[[gnu::constructor]] void keep_loader_locks_free_across_fork()
{
    keep_free_across_fork(loading_lock, fork_rank::plugin_loading);
    keep_free_across_fork(table_lock, fork_rank::plugin_table);
}

// The function this thread is calling, and its record.
thread_local std::string calling;
thread_local module_record* calling_record = nullptr;

// Under table_lock.
module_record* find_record(const char* name, module_record** before)
{
    module_record* prev = nullptr;
    for (module_record* r = module_table[module_bucket(name)].get(); r; prev = r, r = r->next.get()) {
        if (ascii_stricmp(r->name.c_str(), name) == 0) {
            if (before)
                *before = prev;
            return r;
        }
    }
    return nullptr;
}

// Under loading_lock, outside table_lock: runs the module's at-exit
// function and its destructors. The module leaves the process even when
// its at-exit function raises an error.
void unload(std::unique_ptr<module_record> r)
{
    void* module = std::exchange(r->module, nullptr);
    if (auto fn = std::exchange(r->at_exit, nullptr)) {
        try {
            fn();
        } catch (...) {
            // Closed in the handler, not while unwinding: what the
            // module's destructors raise replaces the at-exit error.
            platform::close_module(module);
            throw;
        }
    }
    platform::close_module(module);
}

// Under table_lock: takes a record out of the retired list.
std::unique_ptr<module_record> take_retired(module_record* r)
{
    for (std::unique_ptr<module_record>* p = &retired; *p; p = &(*p)->next) {
        if (p->get() == r) {
            std::unique_ptr<module_record> owned = std::move(*p);
            *p = std::move(owned->next);
            return owned;
        }
    }
    return nullptr;
}

int saturated_count(double v)
{
    if (std::isnan(v) || v <= 0)
        return 0;
    return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v);
}

// Under table_lock: the record of a name, counted as called, so that it
// outlives the call; null when the name has none.
module_record* enter(const char* name)
{
    module_record* r = find_record(name, nullptr);
    if (r)
        ++r->active;
    return r;
}

// Under table_lock.
void push_record(std::unique_ptr<module_record>& r)
{
    std::unique_ptr<module_record>& head = module_table[module_bucket(r->name.c_str())];
    r->next = std::move(head);
    head = std::move(r);
}

// Under loading_lock, with the name found in no record: loads the module
// and records it, counted as called; null with the reason when it cannot
// be loaded. A module whose constructors raised an error is recorded with
// it.
module_record* load_module(const char* name, std::string& failure)
{
    const std::string file = std::string(name) + "_vorsen.so";
    unsigned code = 0;
    std::string reason;
    void* module = nullptr;
    std::string raised;
    {
        held_errors held;
        module = platform::open_module(file, code, reason);
        if (held.any()) {
            raised = held.text();
            code = ENOEXEC;
        }
    }
    if (!module) {
        failure = "Could not load " + file + " GetLastError is " + std::to_string(code) + ": " + reason;
        return nullptr;
    }
    auto r = std::make_unique<module_record>();
    r->name = name;
    if (!raised.empty()) {
        // The module's own destructors run here, outside the hold: what
        // they raise reaches the caller as any error does.
        platform::close_module(module);
        r->failure = "Could not load " + file + " GetLastError is " + std::to_string(code) + ": " + raised;
    } else {
        r->entry = reinterpret_cast<plu_entry>(platform::module_entry(module, "pluFunction"));
        if (!r->entry) {
            platform::close_module(module);
            failure = "Could not find pluFunction in " + file;
            return nullptr;
        }
        r->module = module;
    }
    module_record* made = r.get();
    std::lock_guard<std::mutex> guard(table_lock);
    ++made->active;
    push_record(r);
    return made;
}

// The record of a name, loaded when it has none, counted as called; null
// with the reason when the module cannot be loaded.
module_record* find_or_load(const char* name, std::string& failure)
{
    {
        std::lock_guard<std::mutex> guard(table_lock);
        if (module_record* r = enter(name))
            return r;
    }
    std::lock_guard<reentrant_mutex> loading(loading_lock);
    {
        // Another thread may have loaded it meanwhile.
        std::lock_guard<std::mutex> guard(table_lock);
        if (module_record* r = enter(name))
            return r;
    }
    return load_module(name, failure);
}

// A record counted as called, released on every exit: the last call of a
// record cleared meanwhile unloads it. While the entry runs, the record is
// this thread's calling module.
class entry_call {
public:
    explicit entry_call(module_record* counted) : record_(counted) {}
    ~entry_call()
    {
        if (running_) {
            calling = std::move(saved_);
            calling_record = saved_record_;
        }
        if (!record_)
            return;
        std::unique_ptr<module_record> done;
        {
            std::lock_guard<std::mutex> guard(table_lock);
            if (--record_->active == 0 && record_->unlinked)
                done = take_retired(record_);
        }
        if (done) {
            std::lock_guard<reentrant_mutex> loading(loading_lock);
            unload(std::move(done));
        }
    }
    entry_call(const entry_call&) = delete;
    entry_call& operator=(const entry_call&) = delete;

    module_record* record() const { return record_; }

    void run(const char* name, int nlhs, Mm** plhs, int nrhs, Mm** prhs)
    {
        saved_ = calling;
        saved_record_ = calling_record;
        running_ = true;
        calling = name;
        calling_record = record_;
        record_->entry(nlhs, plhs, nrhs, prhs);
    }

private:
    module_record* record_;
    bool running_ = false;
    std::string saved_;
    module_record* saved_record_ = nullptr;
};

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

// Folds only A to Z, as the names' comparison does, whatever the locale.
int module_bucket(const char* name)
{
    const int c0 = name && name[0] ? static_cast<signed char>(ascii_lower(name[0])) : 0;
    const int c1 = c0 ? static_cast<signed char>(ascii_lower(name[1])) : 0;
    return ((c0 + 256 * c1) % bucket_count + bucket_count) % bucket_count;
}

const std::string& current_module_name() { return calling; }

bool set_module_at_exit(void (*fn)())
{
    if (!calling_record)
        return false;
    std::lock_guard<std::mutex> guard(table_lock);
    calling_record->at_exit = fn;
    return true;
}

void call_plu(const char* name, double nlhs_value, Mm** plhs, double nrhs_value, Mm** prhs)
{
    // The slots are cleared before anything can fail: a caller whose error
    // hook returns reads no stale pointer from them afterwards.
    if (plhs)
        for (int k = 0; k < max_outputs; ++k)
            plhs[k] = nullptr;
    const char* n = name ? name : "";
    const int nlhs = saturated_count(nlhs_value);
    const int nrhs = saturated_count(nrhs_value);
    if (nlhs > max_outputs) {
        error("call_plu: too many output arguments when calling %s.", n);
        return;
    }
    // A function name is no path: a module is found by name alone.
    if (std::strchr(n, '/')) {
        error("call_plu: the function name %s holds '/': modules are found by name, never by path.", n);
        return;
    }
    {
        std::string failure;
        entry_call call(find_or_load(n, failure));
        if (!call.record()) {
            error("%s", failure.c_str());
            return;
        }
        // Set once, before the record joins the table.
        if (!call.record()->failure.empty()) {
            error("%s", call.record()->failure.c_str());
            return;
        }
        call.run(n, nlhs, plhs, nrhs, prhs);
    }
    if (nlhs == 1) {
        if (!plhs[0])
            plhs[0] = new Mm(x_M);
        return;
    }
    for (int k = 0; k < nlhs; ++k) {
        if (!plhs[k]) {
            error("call_plu: not all output arguments were assigned when calling %s.", n);
            plhs[k] = new Mm();
        }
    }
}

void call_plu_prhs(Mm*& slot, const Mm& value) { slot = const_cast<Mm*>(&value); }

void call_plu_plhs(Mm& target, Mm* out)
{
    if (!out)
        return;
    target = *out;
    delete out;
}

void clear_plu(const char* name)
{
    std::lock_guard<reentrant_mutex> loading(loading_lock);
    std::unique_ptr<module_record> owned;
    {
        std::lock_guard<std::mutex> guard(table_lock);
        module_record* before = nullptr;
        module_record* r = find_record(name ? name : "", &before);
        if (!r)
            return;
        std::unique_ptr<module_record>& link = before ? before->next : module_table[module_bucket(r->name.c_str())];
        owned = std::move(link);
        link = std::move(owned->next);
        if (owned->active > 0) {
            // Still running: the last call to return unloads it.
            owned->unlinked = true;
            owned->next = std::move(retired);
            retired = std::move(owned);
            return;
        }
    }
    unload(std::move(owned));
}
