// The interop queries of an OpenMP offload runtime, over the objects of quor/omptarget_test.h.
// Built three times: complete, and once without each of the two functions (QS_OMPT_NO_INT,
// QS_OMPT_NO_PROP) for callers that must cope with a runtime lacking one.
#include "quor/omptarget_test.h"

namespace {

enum class kind { none, integer, pointer };

kind kind_of(int property) {
  switch (property) {
    case quor_omp_interop_fr_id:
    case quor_omp_interop_immediate_list:
      return kind::integer;
    case quor_omp_interop_nowait:
    case quor_omp_interop_completion:
    case quor_omp_interop_native_queue:
    case quor_omp_interop_native_platform:
    case quor_omp_interop_native_device:
    case quor_omp_interop_backend:
    case quor_omp_interop_native_context:
      return kind::pointer;
    default:
      return kind::none;
  }
}

// The object behind `obj` if it carries `property` of kind `want`, else null with `rc` set.
const quor_omp_interop* find(omp_interop_t obj, int property, kind want, int& rc) {
  const auto* o = static_cast<const quor_omp_interop*>(obj);
  const kind k = kind_of(property);
  if (o == nullptr || o->magic != QUOR_OMP_INTEROP_MAGIC)
    rc = quor_omp_irc_empty;
  else if (k == kind::none)
    rc = quor_omp_irc_out_of_range;
  else if (k != want)
    rc = k == kind::integer ? quor_omp_irc_type_int : quor_omp_irc_type_ptr;
  else if ((o->present & QUOR_OMP_PROP_BIT(property)) == 0)
    rc = quor_omp_irc_no_value;
  else
    rc = quor_omp_irc_success;
  return rc == quor_omp_irc_success ? o : nullptr;
}

}  // namespace

extern "C" {

#ifndef QS_OMPT_NO_INT
__attribute__((visibility("default"))) intptr_t omp_get_interop_int(omp_interop_t obj, int property,
                                                                     int* ret_code) {
  int rc = 0;
  const quor_omp_interop* o = find(obj, property, kind::integer, rc);
  if (ret_code != nullptr) *ret_code = rc;
  if (o == nullptr) return 0;
  return property == quor_omp_interop_fr_id ? o->fr_id : o->immediate_list;
}
#endif

#ifndef QS_OMPT_NO_PROP
__attribute__((visibility("default"))) int32_t __tgt_get_interop_property(omp_interop_t obj,
                                                                          int32_t property,
                                                                          void** value) {
  int rc = 0;
  const quor_omp_interop* o = find(obj, property, kind::pointer, rc);
  if (o == nullptr) return rc;
  if (value == nullptr) return quor_omp_irc_bad_slot;
  switch (property) {
    case quor_omp_interop_nowait: *value = const_cast<unsigned char*>(&o->nowait); break;
    case quor_omp_interop_completion: *value = reinterpret_cast<void*>(o->completion); break;
    case quor_omp_interop_native_queue: *value = o->native_queue; break;
    case quor_omp_interop_native_platform: *value = o->native_platform; break;
    case quor_omp_interop_native_device: *value = o->native_device; break;
    case quor_omp_interop_backend: *value = const_cast<int32_t*>(&o->backend); break;
    case quor_omp_interop_native_context: *value = o->native_context; break;
  }
  return quor_omp_irc_success;
}
#endif

}  // extern "C"
