#pragma once
// Kinds of commands, as the launch log reports them.

namespace sycl {
inline namespace _V1 {
namespace ext::tessal {
enum class command_kind { empty, kernel, host_task, copy, fill, memset, update_host, prefetch, mem_advise, barrier };
}  // namespace ext::tessal
namespace detail {
using ext::tessal::command_kind;
}
}  // namespace _V1
}  // namespace sycl
