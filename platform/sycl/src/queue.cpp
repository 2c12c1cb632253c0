// Queues: construction, submission of command groups, waiting and asynchronous errors.
#include <cstdio>

#include <sycl/queue.hpp>

#include "buffer_impl.hpp"
#include "launch_log_impl.hpp"
#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

static void print_error(const std::exception_ptr& e, const char* what) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    std::fprintf(stderr, "quor sycl: %s: %s\n", what, x.what());
  } catch (...) {
    std::fprintf(stderr, "quor sycl: %s: an exception not derived from std::exception\n", what);
  }
}

static constexpr const char* undelivered = "asynchronous error never delivered (queue destroyed)";

void queue_impl::handles_gone() {
  std::vector<std::exception_ptr> errs;
  {
    std::lock_guard l(m);
    orphaned = true;
    errs.swap(errors);
  }
  for (auto& e : errs) print_error(e, undelivered);
}

void queue_impl::report(std::exception_ptr e) {
  {
    std::lock_guard l(m);
    if (!orphaned) return errors.push_back(std::move(e));
  }
  print_error(e, undelivered);
}

void queue_impl::command_done() {
  std::lock_guard l(m);
  if (--inflight == 0) cv.notify_all();
}

void queue_impl::wait() {
  std::unique_lock l(m);
  if (inflight == 0) return;
  l.unlock();
  blocking_region b;
  l.lock();
  cv.wait(l, [this] { return inflight == 0; });
}

void queue_impl::throw_asynchronous() {
  std::vector<std::exception_ptr> errs;
  {
    std::lock_guard l(m);
    errs.swap(errors);
  }
  if (errs.empty()) return;
  const async_handler& h = handler ? handler : ctx->handler;
  if (h) return h(exception_list(std::move(errs)));
  // No handler anywhere: the first error is thrown to the caller, the others go to stderr.
  for (std::size_t i = 1; i < errs.size(); ++i) print_error(errs[i], "asynchronous error (not rethrown)");
  std::rethrow_exception(errs.front());
}

// Builds and commits one command group on behalf of queue::submit.
struct handler_state {
  static event submit(const std::shared_ptr<queue_impl>& q, cgf_ref cgf, const code_location& loc) {
    handler h(q, loc);
    cgf.call(cgf.obj, h);
    return commit(h);
  }

  static event commit(handler& h) {
    auto c = std::make_shared<command>();
    const auto& q = h.queue_;
    c->task = std::move(h.task_);
    c->queue = q;
    c->owner = q;
    c->profiled = q->profiling;
    c->be = q->ctx->native.be;
    if (q->profiling) c->t_submit.store(now_ns(), std::memory_order_relaxed);
    {
      std::lock_guard l(submit_lock());
      for (auto& r : h.reqs_)
        for (auto& d : r.storage->add_access(r.lo, r.hi, r.write, c)) c->depend_on(d);
      for (auto& d : h.deps_) c->depend_on(d);
      if (q->in_order) {
        c->depend_on(q->last);
        q->last = c;
      }
    }
    if (log_active()) log_command(h.kind_, h.info_, impl_access::make<device>(q->dev), h.loc_);
    {
      std::lock_guard l(q->m);
      ++q->inflight;
    }
    release(c);
    return impl_access::make<event>(std::move(c));
  }

  static void* require(handler& h, const std::shared_ptr<buffer_storage>& s, std::size_t lo, std::size_t hi,
                       access_kind kind) {
    void* p = s->ensure(h.queue_->dev.get());
    h.reqs_.push_back({s, lo, hi, kind != access_kind::read});
    return p;
  }
};

void* require_storage(handler& cgh, const std::shared_ptr<buffer_storage>& s, std::size_t lo, std::size_t hi,
                      access_kind kind) {
  return handler_state::require(cgh, s, lo, hi, kind);
}

}  // namespace detail

queue::queue(const device& d, const async_handler& h, const property_list& props)
    : queue(detail::impl_access::make<context>(detail::impl_of(d)->platform->default_context()), d, h, props) {}

queue::queue(const context& c, const device& d, const async_handler& h, const property_list& props) {
  if (!detail::impl_of(c)->contains(detail::impl_of(d).get()))
    throw exception(make_error_code(errc::invalid), "The device is not in the queue's context.");
  impl_ = std::make_shared<detail::queue_impl>(detail::impl_of(c), detail::impl_of(d), h,
                                               props.has_property<property::queue::in_order>(),
                                               props.has_property<property::queue::enable_profiling>());
  handles_ = std::shared_ptr<void>(nullptr, [q = impl_](void*) { q->handles_gone(); });
}

context queue::get_context() const { return detail::impl_access::make<context>(impl_->ctx); }
device queue::get_device() const { return detail::impl_access::make<device>(impl_->dev); }
bool queue::is_in_order() const { return impl_->in_order; }
bool queue::has_profiling() const { return impl_->profiling; }
template <> context queue::get_info<info::queue::context>() const { return get_context(); }
template <> device queue::get_info<info::queue::device>() const { return get_device(); }

event queue::submit_ref(detail::cgf_ref cgf, const loc_t& loc) { return detail::handler_state::submit(impl_, cgf, loc); }

void queue::wait() { impl_->wait(); }
void queue::wait_and_throw() {
  impl_->wait();
  impl_->throw_asynchronous();
}
void queue::throw_asynchronous() { impl_->throw_asynchronous(); }

}  // namespace _V1
}  // namespace sycl
