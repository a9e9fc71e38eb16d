/* The older interface of vorncore, for hosts that were written against it; new hosts use
 * vorncore.h.
 *
 * Each function does what the vorn_ function of the same name does, and shares its handles. Unless
 * it says otherwise, one that returns an int gives 1 for success and 0 for failure, and one that
 * returns a handle gives NULL for failure. A vorn_result is compared with VORN_OK. The delete
 * functions leave the host's variable pointing at the freed handle. */
#ifndef VORNCORE_SA_H
#define VORNCORE_SA_H

#include "vorncore/vorncore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up and shut-down. The configuration is in $OKT_CONFIG_PATH, or else in "/config". */
VORN_API int sa_sdk_init(void);
VORN_API int sa_sdk_uninit(void);

/* The version of this interface: always 1, 2 and 0. */
VORN_API int sa_get_major_version(void);
VORN_API int sa_get_minor_version(void);
VORN_API int sa_get_micro_version(void);

/* Policies */
VORN_API vorn_Policy* sa_policy_new(const char* name);
VORN_API vorn_result sa_policy_delete(vorn_Policy* policy);
VORN_API int sa_policy_set_spamd_endpoint(vorn_Policy* policy, const vorn_endpoint_t* endpoint);
VORN_API int sa_policy_remove_policy(vorn_Policy* policy, const char* name);
VORN_API int sa_policy_list_policies(vorn_Policy* policy,
                                     int (*callback)(vorn_Policy*, const char*));

/* Preferences and queries */
VORN_API vorn_Prefs* sa_prefs_new(vorn_Policy* policy);
VORN_API vorn_result sa_prefs_delete(vorn_Prefs* prefs);
VORN_API int sa_prefs_get_rules_version(vorn_Prefs* prefs, vorn_version_info_t* version);
VORN_API int sa_prefs_get_engine_version(vorn_Prefs* prefs, vorn_version_info_t* version);
VORN_API int sa_prefs_get_pref_as_string_wide(vorn_Prefs* prefs, const char* name, wchar_t* buffer,
                                              size_t size);

/* These two return the text's length, whether it fitted or not; after any other failure, `size`. */
VORN_API size_t sa_prefs_get_rules_as_xml_string(vorn_Prefs* prefs, unsigned char* buffer,
                                                 size_t size);
VORN_API size_t sa_prefs_get_rules_as_string_wide(vorn_Prefs* prefs, wchar_t* buffer, size_t size);

/* Preference sets */
VORN_API vorn_PrefsSet* sa_prefs_set_new(const wchar_t* text);
VORN_API vorn_result sa_prefs_set_delete(vorn_PrefsSet* prefs_set);

/* Scanners */
VORN_API vorn_Scanner* sa_scanner_new(vorn_Policy* policy);
VORN_API vorn_result sa_scanner_delete(vorn_Scanner* scanner);
VORN_API int sa_scanner_set_prefs_set(vorn_Scanner* scanner, vorn_PrefsSet* prefs_set);
VORN_API vorn_result sa_scanner_set_scan_data(vorn_Scanner* scanner, size_t size, const char* data);
VORN_API vorn_result sa_scanner_set_helo(vorn_Scanner* scanner, const char* name);
VORN_API vorn_result sa_scanner_set_envelope_from(vorn_Scanner* scanner, const char* address);
VORN_API vorn_result sa_scanner_set_envelope_to(vorn_Scanner* scanner, const char* address);
VORN_API vorn_result sa_scanner_set_sender_ip(vorn_Scanner* scanner, const char* address,
                                              unsigned int length);
VORN_API vorn_result sa_scanner_set_geo_loc(vorn_Scanner* scanner, const char* location,
                                            unsigned int length);
VORN_API vorn_result sa_scanner_set_smtp_raw(vorn_Scanner* scanner, const char* commands,
                                             unsigned int length);
VORN_API vorn_result sa_scanner_set_ip_rep_score(vorn_Scanner* scanner, int score);
VORN_API vorn_result sa_scanner_set_msg_rep_score(vorn_Scanner* scanner, int score);
VORN_API int sa_scanner_scan_data(vorn_Scanner* scanner, vorn_overall_callback on_result,
                                  vorn_rule_callback on_rule);
VORN_API int sa_scanner_scan_data_wide(vorn_Scanner* scanner, vorn_overall_callback on_result,
                                       vorn_rule_callback_wide on_rule);

/* These have no effect and read no argument; the first returns 1. */
VORN_API int sa_scanner_set_storage_name(vorn_Scanner* scanner, const char* name);
VORN_API void sa_scanner_set_timeout(vorn_Scanner* scanner, int timeout);
VORN_API void sa_policy_set_timeout(vorn_Policy* policy, int timeout);
VORN_API void sa_policy_set_connection_timeout(vorn_Policy* policy, int timeout);
VORN_API void sa_policy_set_connection_retries(vorn_Policy* policy, int retries);

/* The engine does not learn: these read no argument, and return NULL or 0. */
VORN_API void* sa_learner_new(vorn_Policy* policy);
VORN_API void sa_learner_delete(void* learner);
VORN_API void sa_learner_set_learn_data(void* learner, size_t size, const char* data);
VORN_API int sa_learner_learn_data(void* learner, int is_spam);
VORN_API int sa_learner_forget_data(void* learner);

#ifdef __cplusplus
}
#endif

#endif
