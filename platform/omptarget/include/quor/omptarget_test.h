#ifndef QUOR_OMPTARGET_TEST_H
#define QUOR_OMPTARGET_TEST_H
/* OpenMP interop objects for tests, and the layout that the build tree's libomptarget.so reads.
 *
 * libomptarget.so answers two queries on an interop object that describes a foreign runtime:
 *   intptr_t omp_get_interop_int(omp_interop_t, int property, int* ret_code);
 *   int32_t  __tgt_get_interop_property(omp_interop_t, int32_t property, void** value);
 * Integer properties (fr_id, immediate_list) are read with the first, pointer properties with
 * the second. A property asked through the other function, an unknown property, a property the
 * object does not carry or a null object fails with a non-zero code.
 *
 * The helpers below are inline so that a test never links libomptarget.so itself: the library
 * under test must find it (or a variant lacking a symbol) through the search path. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* omp_interop_t;
typedef void (*quor_omp_completion_fn)(omp_interop_t);

/* Property numbers. */
enum {
  quor_omp_interop_fr_id = -1,           /* int: foreign runtime, quor_omp_fr_* */
  quor_omp_interop_nowait = 2,           /* pointer to a byte, non-zero for an asynchronous call */
  quor_omp_interop_completion = 4,       /* quor_omp_completion_fn */
  quor_omp_interop_native_queue = 5,     /* cl_command_queue, sycl::queue* or plinth queue/list */
  quor_omp_interop_native_platform = 6,  /* plinth driver, or the cl_context */
  quor_omp_interop_native_device = 7,    /* plinth device */
  quor_omp_interop_backend = 8,          /* pointer to an int32_t, quor_omp_backend_* */
  quor_omp_interop_native_context = 9,   /* plinth context */
  quor_omp_interop_immediate_list = 10   /* int: non-zero when the plinth queue is an immediate list */
};

/* Foreign runtime identifiers (property -1) and backend kinds (property 8). */
enum { quor_omp_fr_opencl = 3, quor_omp_fr_sycl = 4, quor_omp_fr_plinth = 6 };
enum { quor_omp_backend_opencl = 1, quor_omp_backend_plinth = 2 };

/* Return codes (those of the OpenMP interop API). */
enum {
  quor_omp_irc_success = 0,
  quor_omp_irc_no_value = 1,      /* a known property this object does not carry */
  quor_omp_irc_empty = -1,        /* null object */
  quor_omp_irc_out_of_range = -2, /* unknown property */
  quor_omp_irc_type_int = -3,     /* an integer property asked for a pointer */
  quor_omp_irc_type_ptr = -4,     /* a pointer property asked for an integer */
  quor_omp_irc_bad_slot = -6      /* null value slot */
};

#define QUOR_OMP_INTEROP_MAGIC 0x6f6d70696e746f70ull

/* Bit of property `id` in quor_omp_interop::present. */
#define QUOR_OMP_PROP_BIT(id) (1u << ((id) + 1))

/* An interop object. `present` tells which properties it answers. */
typedef struct quor_omp_interop {
  uint64_t magic;
  uint32_t present;
  int32_t backend;
  intptr_t fr_id;
  intptr_t immediate_list;
  unsigned char nowait;
  quor_omp_completion_fn completion;
  void* native_queue;
  void* native_platform;
  void* native_device;
  void* native_context;
} quor_omp_interop;

/* Descriptions of the three foreign runtimes with the properties each answers. */
static inline quor_omp_interop quor_omp_describe_opencl(void* cl_queue, void* cl_context) {
  quor_omp_interop d;
  memset(&d, 0, sizeof d);
  d.present = QUOR_OMP_PROP_BIT(quor_omp_interop_fr_id) | QUOR_OMP_PROP_BIT(quor_omp_interop_nowait) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_completion) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_queue) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_platform) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_backend);
  d.fr_id = quor_omp_fr_opencl;
  d.backend = quor_omp_backend_opencl;
  d.native_queue = cl_queue;
  d.native_platform = cl_context;
  return d;
}

/* `sycl_queue` is a sycl::queue*. */
static inline quor_omp_interop quor_omp_describe_sycl(void* sycl_queue) {
  quor_omp_interop d;
  memset(&d, 0, sizeof d);
  d.present = QUOR_OMP_PROP_BIT(quor_omp_interop_fr_id) | QUOR_OMP_PROP_BIT(quor_omp_interop_nowait) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_completion) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_queue);
  d.fr_id = quor_omp_fr_sycl;
  d.native_queue = sycl_queue;
  return d;
}

/* `queue` is a plinth command queue, or an immediate command list when `immediate` is non-zero. */
static inline quor_omp_interop quor_omp_describe_plinth(void* driver, void* device, void* context,
                                                        void* queue, int immediate) {
  quor_omp_interop d;
  memset(&d, 0, sizeof d);
  d.present = QUOR_OMP_PROP_BIT(quor_omp_interop_fr_id) | QUOR_OMP_PROP_BIT(quor_omp_interop_nowait) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_completion) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_queue) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_platform) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_device) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_backend) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_native_context) |
              QUOR_OMP_PROP_BIT(quor_omp_interop_immediate_list);
  d.fr_id = quor_omp_fr_plinth;
  d.backend = quor_omp_backend_plinth;
  d.native_platform = driver;
  d.native_device = device;
  d.native_context = context;
  d.native_queue = queue;
  d.immediate_list = immediate != 0;
  return d;
}

/* Makes a description stop answering `property` (to reach a caller's failure paths). */
static inline void quor_omp_drop(quor_omp_interop* d, int property) {
  d->present &= ~QUOR_OMP_PROP_BIT(property);
}

/* A new interop object carrying a copy of `d`; null when out of memory. */
static inline omp_interop_t quor_omp_interop_create(const quor_omp_interop* d) {
  quor_omp_interop* o = (quor_omp_interop*)malloc(sizeof *o);
  if (o == NULL) return NULL;
  *o = *d;
  o->magic = QUOR_OMP_INTEROP_MAGIC;
  return o;
}

static inline void quor_omp_interop_destroy(omp_interop_t obj) {
  quor_omp_interop* o = (quor_omp_interop*)obj;
  if (o == NULL) return;
  o->magic = 0;
  free(o);
}

/* Exported names, for run-time lookup. */
#define QUOR_OMPTARGET_LIBRARY "libomptarget.so"
#define QUOR_OMP_GET_INTEROP_INT "omp_get_interop_int"
#define QUOR_TGT_GET_INTEROP_PROPERTY "__tgt_get_interop_property"
typedef intptr_t (*quor_omp_get_interop_int_fn)(omp_interop_t, int, int*);
typedef int32_t (*quor_tgt_get_interop_property_fn)(omp_interop_t, int32_t, void**);

#ifdef __cplusplus
}
#endif

#endif /* QUOR_OMPTARGET_TEST_H */
