/* The rule-set updater of vorncore. It keeps one rules folder current: it asks an update server for
 * newer components, checks their signatures, installs them, and tells running scanners.
 *
 *   vorn_updater_initialize(NULL, "https://updates.example/zo", "stable", "/var/lib/rules",
 *                           VORN_UPDATE_MODE_SERVICE, NULL, NULL, "/etc/vorncore");
 *   vorn_updater_start_server(NULL, 0, NULL, NULL, on_progress, NULL);
 *   ...
 *   vorn_updater_stop_server(NULL);
 *   vorn_updater_uninitialize(NULL);
 *
 * Every function returns VORN_UPDATER_OK or a failure code, and fills `info` unless that is NULL.
 * All but the first fail with VORN_E_UPDATER_NOT_INITIALIZED while there is no updater. A function
 * that does not suit the mode fails with VORN_E_UNEXPECTED.
 *
 * A process has at most one updater. It does not need vorn_sdk_init, but shares the configuration
 * and the trace with the engine. It takes the calls of one thread at a time: a call while another
 * thread's runs is refused with VORN_E_UPDATER_RUNNING, and one from its own callbacks with
 * VORN_E_UNEXPECTED (a start on the service's thread with VORN_E_UPDATER_RUNNING). Such a call
 * changes nothing. Whether there is an updater is checked first.
 *
 * One updater at a time writes a rules folder. Each run holds it, by a lock of its process on the
 * file ".updater.lock" in the folder, from before it reads the index to the end of its clean-up,
 * but not while it waits for the server. A second updater, in another process or in a child, waits
 * up to 5 seconds, then fails with VORN_E_UPDATER_RUNNING and changes nothing. A run that finds the
 * folder changed by another since it read it reads the index again, and asks the server again
 * rather than install an answer made for what the folder held before; vorn_updater_apply applies
 * the host's answer to the folder as it is.
 *
 * A child forked inside a callback is inside that call, or that service, until the callback
 * returns, and the call then fails with VORN_E_FAIL. Until then the calls of its other threads are
 * refused with VORN_E_UPDATER_RUNNING; where the callback is the service's, a stop or uninitialize
 * waits for it instead. In a child forked while another thread was inside the updater, uninitialize
 * drops the inherited updater without destroying it, and initialize makes one of the child's own.
 * Where that thread was taking in or installing an answer, an update, start or apply of the child's
 * fails with VORN_E_UPDATER_RUNNING, as the inherited updater may be half changed.
 *
 * It reads these settings of "zazedovo.cfg":
 *
 *   updateKeyFile       the publisher's public key, a record of 140 bytes
 *   obfuscationKeyFile  the file from which the key of packages and hidden files is derived
 *   sharedcounterkey    an existing path that scanners and their updater agree on; default "/tmp".
 *                       An updater of another folder, a forked child's own too, needs a path of its
 *                       own: with the same one, scanners keep their set while the counter names
 *                       the other updater's revision
 *   sockConnTimeout     the limit for one request, in seconds; default 600, and 0 is no limit
 *
 * No key is built in, so without the first two every package is refused. */
#ifndef VORNCORE_UPDATER_H
#define VORNCORE_UPDATER_H

#include <stddef.h>
#include <stdint.h>

#include "vorncore/result.h"

#ifdef __cplusplus
#define VORN_ANY_INT : int /* As in C, the enumeration can hold every int. */
extern "C" {
#else
#define VORN_ANY_INT
#endif

/* In the first four modes the updater publishes the rule set: scanners in all processes switch to a
 * new one at their next scan, on the word of a shared counter. In the last two it only maintains
 * the folder; it checks the installed files when it is initialised, names the client to the server
 * in its first request, and keeps to the update period that the server asks for.
 *
 * Any other number gives single updates without either of these. */
typedef enum vorn_update_mode VORN_ANY_INT {
  VORN_UPDATE_MODE_SERVICE = 0,         /* a thread that asks again and again */
  VORN_UPDATE_MODE_SINGLE = 1,          /* vorn_updater_update */
  VORN_UPDATE_MODE_SERVICE_RELAY = 2,   /* the same thread, which also hands each answer over */
  VORN_UPDATE_MODE_SINGLE_RELAYED = 3,  /* vorn_updater_update and vorn_updater_apply */
  VORN_UPDATE_MODE_PERIODIC_SINGLE = 4, /* vorn_updater_update */
  VORN_UPDATE_MODE_PERIODIC_SERVICE = 5 /* a thread that asks once for each start */
} vorn_update_mode;

/* Bits other than the one below are ignored. */
typedef uint32_t vorn_update_flags;
#define VORN_UPDATE_FULL 1u /* ask for every component whole, whatever is installed */

/* A value that equals the previous one is not reported, except VORN_UPDATE_CHECKING, and
 * VORN_UPDATE_UP_TO_DATE from a start that finds no update due. */
typedef enum vorn_update_progress VORN_ANY_INT {
  VORN_UPDATE_FAILED = -1,   /* the request, the answer or a component; comes with a record */
  VORN_UPDATE_CHECKING = 1,  /* a request is about to be sent */
  VORN_UPDATE_RECEIVING = 2, /* the answer is arriving or being verified */
  VORN_UPDATE_APPLYING = 3,  /* components are being installed */
  VORN_UPDATE_RELOADING = 4, /* a new rule set is being published */
  VORN_UPDATE_UP_TO_DATE = 5 /* comes with a record */
} vorn_update_progress;

typedef struct vorn_update_info {
  vorn_result result;   /* the failure's code; 0 with VORN_UPDATE_UP_TO_DATE */
  const char* versions; /* what is installed, as in "core:12:rules:40"; NULL with a failure */
  int32_t coreVersion;  /* the version of "core"; 0 with a failure or without "core" */
} vorn_update_info;

/* Callbacks run on the service's thread while there is one, else inside the call that was given
 * them. What they are handed is valid until they return. `info` is NULL unless stated above.
 *
 * A callback may end its thread with pthread_exit or a cancellation. The update stops there as if
 * it had failed, and the updater takes the next call, or a new start of the service. The one
 * exception is VORN_UPDATE_RECEIVING while the answer arrives: libcurl is then left inside the
 * transfer, and every later request fails. */
typedef void (*vorn_update_progress_callback)(vorn_update_progress progress,
                                              const vorn_update_info* info, void* context);

/* A whole answer after it was applied, with its status line and any rejected parts, in the form
 * that vorn_updater_apply takes. It does not end in a zero byte. */
typedef void (*vorn_update_data_callback)(const char* data, size_t size, void* context);

/* Loads the configuration, sets the process locale from the environment and makes the updater.
 *
 *   baseUri           the server's update resource; the query is appended to it
 *   namedChannel      the channel to follow
 *   rulesFolderPath   the folder to keep current; it gets an empty index if it has none
 *   proxy             NULL leaves the choice to libcurl's environment variables
 *   proxyCredentials  "user:password" for the proxy, or NULL
 *   configFolder      holds "zazedovo.cfg"; NULL means $OKT_CONFIG_PATH, else "/config"
 *
 * Fails with VORN_E_POINTER when one of the first three is NULL, and with
 * VORN_E_UPDATER_ALREADY_INITIALIZED when there is an updater. */
VORN_API vorn_result vorn_updater_initialize(vorn_result_info* info, const char* baseUri,
                                             const char* namedChannel, const char* rulesFolderPath,
                                             vorn_update_mode mode, const char* proxy,
                                             const char* proxyCredentials,
                                             const char* configFolder);

/* Makes one request on the calling thread and applies the answer. While no update is due it
 * succeeds at once, whatever the flags. The callback may be NULL.
 *
 * When components fail, the others are installed and the call fails with the code of the first in
 * name order. An answer of more than 1,000 MIME parts, counted at every level together, is refused
 * whole with VORN_E_UPDATE_APPLY. A failure that would end a service gives VORN_E_FAIL, and only
 * the callback learns its own code. */
VORN_API vorn_result vorn_updater_update(vorn_result_info* info, vorn_update_flags flags,
                                         vorn_update_progress_callback progress, void* context);

/* Starts the service's thread; VORN_E_UPDATER_RUNNING while it runs. Either callback may be NULL,
 * and the data callback is used in VORN_UPDATE_MODE_SERVICE_RELAY only.
 *
 * The thread asks again as soon as it has applied an answer: the server paces it by holding the
 * request. Its failures go to the progress callback. After one it waits a minute or more, and
 * longer with each repetition. It ends by itself when asking again cannot help, as with a malformed
 * URI or VORN_E_UPDATE_RELOAD, and can then be started anew. */
VORN_API vorn_result vorn_updater_start_server(vorn_result_info* info, vorn_update_flags flags,
                                               vorn_update_data_callback data, void* dataContext,
                                               vorn_update_progress_callback progress,
                                               void* progressContext);

/* Breaks off a transfer or a wait, lets an installation finish, and waits for the thread to end; no
 * callback runs afterwards. Fails with VORN_E_UPDATER_NOT_STARTED unless it follows a start. */
VORN_API vorn_result vorn_updater_stop_server(vorn_result_info* info);

/* Verifies and applies an answer that the host has fetched, or got from another updater's data
 * callback. Components fail, and an answer of too many parts is refused, as with
 * vorn_updater_update. */
VORN_API vorn_result vorn_updater_apply(vorn_result_info* info, const char* data, size_t size);

/* Stops a running service and ends the updater. The same happens when the process exits. */
VORN_API vorn_result vorn_updater_uninitialize(vorn_result_info* info);

#ifdef __cplusplus
}
#endif

#undef VORN_ANY_INT

#endif
