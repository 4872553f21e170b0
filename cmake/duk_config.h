/* Duktape configuration of the build tree: the packaged configuration, plus the interrupt counter
 * and the execution time-out check through which the script host counts each call's instruction
 * budget (Duktape calls the check about every 256 K bytecode instructions and throws a RangeError
 * through every catch point once it answers 1). Bytecode dumping and loading are left out: track
 * scripts arrive as source text only. */
#if !defined(ZV_DUK_CONFIG_H_INCLUDED)
#define ZV_DUK_CONFIG_H_INCLUDED

#include "duk_config_packaged.h"

#undef DUK_USE_BYTECODE_DUMP_SUPPORT
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) zv_script_timeout_check(udata)

#if defined(__cplusplus)
extern "C" {
#endif
/* udata is the heap's user data the host passed to duk_create_heap; 1 stops the running code. */
duk_bool_t zv_script_timeout_check(void *udata);
#if defined(__cplusplus)
}
#endif

#endif
