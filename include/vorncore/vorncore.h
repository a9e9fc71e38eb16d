/* The C interface of vorncore, the anti-spam scanning engine. examples/scan.c is a complete host.
 *
 * Results. Every function returns a code of result.h and, unless `info` is NULL, also writes it
 * there with the place that raised a failure. VORN_OK has its top bit set, so test for success with
 * `== VORN_OK`, never by sign or for zero. Unless a function says otherwise, it fails with
 * VORN_E_NOT_INITIALIZED before vorn_sdk_init, and with VORN_E_POINTER for a NULL that it needs.
 *
 * Threads. A scanner is used by one thread at a time. All other calls may overlap, scans and
 * reloads too, with two exceptions: nothing may run during the last vorn_sdk_uninit, and a
 * preference set must not be given a filter or deleted while a scan uses it.
 *
 * Stack. A scan takes up to 58 KiB of the scanning thread's stack, 1.7 KiB more for each level of
 * scripts that call scripts, and more for each call that its scripts nest through C (string.gsub
 * callbacks, pcall, coroutines, sort comparators, metamethods): up to 9 KiB a level. Lua refuses
 * the 200th such level, counted over all the scripts that call one another on the thread, so a
 * thread made with 2 MiB scans with any rule set. A smaller one crashes when scripts nest deeper
 * than it holds. A script's call to another fails with VORN_E_LUA_RUNTIME unless 55 KiB remain, and
 * beyond 16 levels on a stack that the host made itself (makecontext), whose end the engine cannot
 * see; 64 KiB hold those. Such a stack must lie outside the thread's stack, mapped or on the heap:
 * the engine takes one carved from it (an array in a frame, alloca, a sigaltstack buffer on the
 * stack) for the thread's own, and allows it the depth of the whole thread. No stack holds every
 * Lua pattern: Lua 5.1 sets them no depth limit, and one of 200,000 "a?" items, matched against
 * as many "a", crashes a thread of 8 MiB. docs/embedding.md gives the figures of each build.
 *
 * Ending a thread. A callback may end its thread with pthread_exit or a cancellation: the call
 * releases what it holds and the engine goes on serving the other threads. The per-rule callbacks
 * are the exception: they run inside the rule scripts, whose Lua catches the unwinding, and that
 * aborts the process. So may a cancellation that acts elsewhere in a call, for example while a
 * script reads a file; keep cancellation disabled during calls (pthread_setcancelstate).
 *
 * Handles. The host owns each handle until it deletes it, which sets its variable to NULL; deleting
 * NULL succeeds. Delete all handles before the last vorn_sdk_uninit, or they are never freed. */
#ifndef VORNCORE_VORNCORE_H
#define VORNCORE_VORNCORE_H

#include <stddef.h>
#include <time.h>

#include "vorncore/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up and shut-down */

/* Calls are counted, up to 255 (then VORN_E_UNEXPECTED). Only the first builds the engine: it sets
 * the process locale from the environment, reads "zazedovo.cfg", if there is one, and loads the
 * rule set that its key "configpath" names. A NULL folder means $OKT_CONFIG_PATH, or else
 * "/config". A rule set with hidden files also needs the key "obfuscationKeyFile": the file from
 * which the key of those files is derived. No key is built in. A rule set that fails to load fails
 * the call with the load's own code, and the count stays; but a published revision that cannot be
 * mapped, or is not whole, leaves the engine started without a rule set (docs/embedding.md). */
VORN_API vorn_result vorn_sdk_init(vorn_result_info* info, const char* config_folder);

/* The last call destroys the engine. From its start no callback of the host's runs, and a load on
 * the engine's loading thread stops at its next file. One too many gives VORN_E_UNEXPECTED, and so
 * do this call and vorn_sdk_init from a callback of the engine's, which may not start or end it. */
VORN_API vorn_result vorn_sdk_uninit(vorn_result_info* info);

/* Loads the rule set again, on the calling thread, after a load in progress; scans go on meanwhile,
 * and running ones finish with the set they began with. A revision that an updater has published
 * replaces the set in force only once it is whole: every component listed, every file loaded,
 * every rules file run without error, every script and module compiled, and "core" present. When
 * it is not, the set in force stays and the call fails with the code of what failed
 * (docs/embedding.md). */
VORN_API vorn_result vorn_scanner_reload_ruleset(vorn_result_info* info);

/* Policies and preferences: tokens that the engine never reads. NULL will do for either. */

typedef struct vorn_Policy vorn_Policy;
typedef struct vorn_Prefs vorn_Prefs;

typedef struct vorn_endpoint_t {
  /* Words such as -configpath=/opt/rules; put a whole word in double quotes to keep its blanks. */
  const char* options;
} vorn_endpoint_t;

/* The name is not read. */
VORN_API vorn_result vorn_policy_new(vorn_result_info* info, const char* name,
                                     vorn_Policy** policy);
VORN_API vorn_result vorn_policy_delete(vorn_result_info* info, vorn_Policy** policy);

/* Loads, for the whole process, the rule set in the folder that the option "configpath" names.
 * Succeeds without effect when the option is missing or the configuration file named a rule set. */
VORN_API vorn_result vorn_policy_set_spamd_endpoint(vorn_result_info* info, vorn_Policy* policy,
                                                    const vorn_endpoint_t* endpoint);

/* These two have no effect. */
VORN_API vorn_result vorn_policy_remove_policy(vorn_result_info* info, vorn_Policy* policy,
                                               const char* name);
VORN_API vorn_result vorn_policy_list_policies(vorn_result_info* info, vorn_Policy* policy,
                                               int (*callback)(vorn_Policy*, const char*));

/* The handle that the queries below take. */
VORN_API vorn_result vorn_prefs_new(vorn_result_info* info, vorn_Policy* policy,
                                    vorn_Prefs** prefs);
VORN_API vorn_result vorn_prefs_delete(vorn_result_info* info, vorn_Prefs** prefs);

/* Queries. Those about the rule set give VORN_E_NO_RULE_SET while none is loaded. */

typedef struct vorn_version_info_t {
  time_t date; /* of the engine's build or of the rule set; 32 bits wide in the 32-bit library */
  unsigned int version;
} vorn_version_info_t;

typedef struct vorn_Maxmailsizeinfo {
  const char* name; /* in: the product; NULL is replaced by "default" */
  int size;         /* out: the largest mail that the rule set wants scanned, or -1 */
} vorn_Maxmailsizeinfo;

/* The first three numbers of the engine's version. They need no vorn_sdk_init. */
VORN_API vorn_result vorn_get_major_version(vorn_result_info* info, vorn_version_info_t* version);
VORN_API vorn_result vorn_get_minor_version(vorn_result_info* info, vorn_version_info_t* version);
VORN_API vorn_result vorn_get_revision_version(vorn_result_info* info,
                                               vorn_version_info_t* version);

/* The fourth: the build number. */
VORN_API vorn_result vorn_prefs_get_engine_version(vorn_result_info* info,
                                                   vorn_version_info_t* version);

/* The version and date of the rule set's component "core". */
VORN_API vorn_result vorn_prefs_get_rules_version(vorn_result_info* info,
                                                  vorn_version_info_t* version);

/* The rules as XML, without a terminating NUL. `*size` is the buffer's capacity and becomes the
 * text's length, also when VORN_E_BUFFER_TOO_SMALL says that nothing was copied. The buffer may be
 * NULL. */
VORN_API vorn_result vorn_prefs_get_rules_as_xml_string(vorn_result_info* info, vorn_Prefs* prefs,
                                                        unsigned char* buffer, size_t* size);

/* Always the empty text and the size 1; a capacity of 0 gives VORN_E_BUFFER_TOO_SMALL. */
VORN_API vorn_result vorn_prefs_get_pref_as_string_wide(vorn_result_info* info, vorn_Prefs* prefs,
                                                        const char* name, wchar_t* buffer,
                                                        size_t* size);

/* Always the size 0; the buffer is not touched. */
VORN_API vorn_result vorn_prefs_get_rules_as_string_wide(vorn_result_info* info, vorn_Prefs* prefs,
                                                         wchar_t* buffer, size_t* size);

/* Looks up the size. If there is one, `on_change`, unless NULL, becomes the one function that is
 * called whenever another version of "core" is loaded, on the thread that loads it: a reload's, a
 * scan's without a set in force, or the engine's loading thread. It may ask for the size again, but
 * not start or end the engine. Loading a rule set through an endpoint forgets it. */
VORN_API vorn_result vorn_mailsizescan_info(vorn_result_info* info, vorn_Maxmailsizeinfo* size_info,
                                            void (*on_change)(void));

/* Preference sets. Any number of scanners and scans may share one. */

typedef struct vorn_PrefsSet vorn_PrefsSet;

/* Reads lines of these forms from a UTF-8 or a wide text; "#" begins a comment, other lines are
 * skipped, and a value that is no number gives VORN_E_STD_EXCEPTION.
 *
 *   stop_at_threshold_value NUMBER
 *   score RULE NUMBER
 *   whitelist_from ADDRESS...   also unwhitelist_from and whitelist_to; "*" and "?" are wildcards
 *   blacklist_from ADDRESS...   also unblacklist_from and blacklist_to */
VORN_API vorn_result vorn_prefs_set_new_narrow(vorn_result_info* info, const char* text,
                                               vorn_PrefsSet** prefs_set);
VORN_API vorn_result vorn_prefs_set_new(vorn_result_info* info, const wchar_t* text,
                                        vorn_PrefsSet** prefs_set);

/* The filter is Lua source that defines filtertest(context); when that returns true, the rule set's
 * main script is skipped. An empty text leaves the set without a filter, and so does one that does
 * not compile (VORN_E_LUA_SYNTAX). These two need no vorn_sdk_init. */
VORN_API vorn_result vorn_prefs_set_assign_filter_narrow(vorn_result_info* info, const char* filter,
                                                         vorn_PrefsSet* prefs_set);
VORN_API vorn_result vorn_prefs_set_assign_filter(vorn_result_info* info, const wchar_t* filter,
                                                  vorn_PrefsSet* prefs_set);

/* A scanner that has this set must be given another, or NULL, before it scans again. */
VORN_API vorn_result vorn_prefs_set_delete(vorn_result_info* info, vorn_PrefsSet** prefs_set);

/* Scanners. Whatever is set on one stays from scan to scan. */

typedef struct vorn_Scanner vorn_Scanner;
typedef void* vorn_cnxpnt_handle;

/* The policy is only handed back to the callbacks. */
VORN_API vorn_result vorn_scanner_new(vorn_result_info* info, vorn_Policy* policy,
                                      vorn_Scanner** scanner);
VORN_API vorn_result vorn_scanner_delete(vorn_result_info* info, vorn_Scanner** scanner);

/* The set is not copied: keep it alive while the scanner scans. NULL stands for an empty text's. */
VORN_API vorn_result vorn_scanner_set_prefs_set(vorn_result_info* info, vorn_Scanner* scanner,
                                                vorn_PrefsSet* prefs_set);

/* The message is not copied: keep it alive until the scan has returned. NULL with size 0 is an
 * empty one; more than 2^31 - 1 bytes give VORN_E_INVALID_ARGUMENT. A failure keeps the earlier
 * message. */
VORN_API vorn_result vorn_scanner_set_scan_data(vorn_result_info* info, vorn_Scanner* scanner,
                                                size_t size, const char* data);

/* What the mail transport knows, for the rules to read. Each value is copied and replaces the
 * earlier one, so only the last recipient counts. A text with a length needs no terminator. */
VORN_API vorn_result vorn_scanner_set_helo(vorn_result_info* info, vorn_Scanner* scanner,
                                           const char* name);
VORN_API vorn_result vorn_scanner_set_envelope_from(vorn_result_info* info, vorn_Scanner* scanner,
                                                    const char* address);
VORN_API vorn_result vorn_scanner_set_envelope_to(vorn_result_info* info, vorn_Scanner* scanner,
                                                  const char* address);
VORN_API vorn_result vorn_scanner_set_sender_ip(vorn_result_info* info, vorn_Scanner* scanner,
                                                const char* address, unsigned int length);
VORN_API vorn_result vorn_scanner_set_geo_loc(vorn_result_info* info, vorn_Scanner* scanner,
                                              const char* location, unsigned int length);
VORN_API vorn_result vorn_scanner_set_smtp_raw(vorn_result_info* info, vorn_Scanner* scanner,
                                               const char* commands, unsigned int length);
VORN_API vorn_result vorn_scanner_set_ip_rep_score(vorn_result_info* info, vorn_Scanner* scanner,
                                                   int score);
VORN_API vorn_result vorn_scanner_set_msg_rep_score(vorn_result_info* info, vorn_Scanner* scanner,
                                                    int score);

/* These two have no effect. */
VORN_API vorn_result vorn_scanner_set_lang(vorn_result_info* info, vorn_Scanner* scanner,
                                           const char* language);
VORN_API vorn_result vorn_scanner_set_cnxpnt_data(vorn_result_info* info, vorn_Scanner* scanner,
                                                  vorn_cnxpnt_handle data);

/* Scanning. The callbacks run on the scanning thread before the scan returns. Their texts are valid
 * only during the call, and what they return is ignored. */

/* Called once, at the end of a successful scan. `versions` names the engine and the components. */
typedef int (*vorn_overall_callback)(vorn_Scanner* scanner, vorn_Policy* policy,
                                     const char* versions, double score, double phish_score,
                                     int is_phish);

/* Called for each fired rule that scores, or for all with the setting "reportAllRules". The
 * description is UTF-8; its wide form ends before the first malformed sequence. */
typedef int (*vorn_rule_callback)(vorn_Scanner* scanner, vorn_Policy* policy, double score,
                                  const char* name, const unsigned char* description);
typedef int (*vorn_rule_callback_wide)(vorn_Scanner* scanner, vorn_Policy* policy, double score,
                                       const char* name, const wchar_t* description);

/* Scans the scanner's message. Only the narrow form accepts NULL for `on_rule`. */
VORN_API vorn_result vorn_scanner_scan_data(vorn_result_info* info, vorn_Scanner* scanner,
                                            vorn_overall_callback on_result,
                                            vorn_rule_callback on_rule);
VORN_API vorn_result vorn_scanner_scan_data_wide(vorn_result_info* info, vorn_Scanner* scanner,
                                                 vorn_overall_callback on_result,
                                                 vorn_rule_callback_wide on_rule);

#ifdef __cplusplus
}
#endif

#endif
