// The functions of sa.h.

#include "vorncore/sa.h"

namespace {

// Boils a result code down to 1 or 0. Which error it was is lost, since the callers also pass null
// for the vorn_result_info.
int ToFlag(vorn_result result) { return result == VORN_OK ? 1 : 0; }

template <class Argument, class Handle>
Handle* NewHandle(vorn_result (*create)(vorn_result_info*, Argument, Handle**), Argument argument) {
  // Starts as null in case `create` fails without setting it. The result of `create` is dropped,
  // so a null handle is the only sign of failure.
  Handle* handle = nullptr;
  create(nullptr, argument, &handle);
  return handle;
}

}  // namespace

int sa_sdk_init() { return ToFlag(vorn_sdk_init(nullptr, nullptr)); }
int sa_sdk_uninit() { return ToFlag(vorn_sdk_uninit(nullptr)); }

// Together 1.2.0, as constants: unlike sa_prefs_get_engine_version, they do not ask the engine.
int sa_get_major_version() { return 1; }
int sa_get_minor_version() { return 2; }
int sa_get_micro_version() { return 0; }

vorn_Policy* sa_policy_new(const char* name) { return NewHandle(vorn_policy_new, name); }
// The address passed on is that of this function's own copy, so the caller's pointer never changes
// and must not be used after a successful delete. The code comes back unconverted, to be compared
// with VORN_OK and not with 1.
vorn_result sa_policy_delete(vorn_Policy* policy) { return vorn_policy_delete(nullptr, &policy); }

int sa_policy_set_spamd_endpoint(vorn_Policy* policy, const vorn_endpoint_t* endpoint) {
  return ToFlag(vorn_policy_set_spamd_endpoint(nullptr, policy, endpoint));
}

int sa_policy_remove_policy(vorn_Policy* policy, const char* name) {
  return ToFlag(vorn_policy_remove_policy(nullptr, policy, name));
}

int sa_policy_list_policies(vorn_Policy* policy, int (*callback)(vorn_Policy*, const char*)) {
  return ToFlag(vorn_policy_list_policies(nullptr, policy, callback));
}

vorn_Prefs* sa_prefs_new(vorn_Policy* policy) { return NewHandle(vorn_prefs_new, policy); }
vorn_result sa_prefs_delete(vorn_Prefs* prefs) { return vorn_prefs_delete(nullptr, &prefs); }

// The handle is ignored, because the vorn call takes none. sa_prefs_get_engine_version works the
// same way.
int sa_prefs_get_rules_version(vorn_Prefs*, vorn_version_info_t* version) {
  return ToFlag(vorn_prefs_get_rules_version(nullptr, version));
}

int sa_prefs_get_engine_version(vorn_Prefs*, vorn_version_info_t* version) {
  return ToFlag(vorn_prefs_get_engine_version(nullptr, version));
}

int sa_prefs_get_pref_as_string_wide(vorn_Prefs* prefs, const char* name, wchar_t* buffer,
                                     size_t size) {
  // Whatever the call stores in `size` stays in this local copy: the caller learns 1 or 0, but no
  // length.
  return ToFlag(vorn_prefs_get_pref_as_string_wide(nullptr, prefs, name, buffer, &size));
}

size_t sa_prefs_get_rules_as_xml_string(vorn_Prefs* prefs, unsigned char* buffer, size_t size) {
  // Here `size` goes both ways: in as the caller's number, and out as the call leaves it. The
  // result code is not passed on.
  vorn_prefs_get_rules_as_xml_string(nullptr, prefs, buffer, &size);
  return size;
}

size_t sa_prefs_get_rules_as_string_wide(vorn_Prefs* prefs, wchar_t* buffer, size_t size) {
  vorn_prefs_get_rules_as_string_wide(nullptr, prefs, buffer, &size);
  return size;
}

vorn_PrefsSet* sa_prefs_set_new(const wchar_t* text) { return NewHandle(vorn_prefs_set_new, text); }

vorn_result sa_prefs_set_delete(vorn_PrefsSet* prefsSet) {
  return vorn_prefs_set_delete(nullptr, &prefsSet);
}

vorn_Scanner* sa_scanner_new(vorn_Policy* policy) { return NewHandle(vorn_scanner_new, policy); }

vorn_result sa_scanner_delete(vorn_Scanner* scanner) {
  return vorn_scanner_delete(nullptr, &scanner);
}

int sa_scanner_set_prefs_set(vorn_Scanner* scanner, vorn_PrefsSet* prefsSet) {
  return ToFlag(vorn_scanner_set_prefs_set(nullptr, scanner, prefsSet));
}

vorn_result sa_scanner_set_scan_data(vorn_Scanner* scanner, size_t size, const char* data) {
  return vorn_scanner_set_scan_data(nullptr, scanner, size, data);
}

vorn_result sa_scanner_set_helo(vorn_Scanner* scanner, const char* name) {
  return vorn_scanner_set_helo(nullptr, scanner, name);
}

vorn_result sa_scanner_set_envelope_from(vorn_Scanner* scanner, const char* address) {
  return vorn_scanner_set_envelope_from(nullptr, scanner, address);
}

vorn_result sa_scanner_set_envelope_to(vorn_Scanner* scanner, const char* address) {
  return vorn_scanner_set_envelope_to(nullptr, scanner, address);
}

vorn_result sa_scanner_set_sender_ip(vorn_Scanner* scanner, const char* address,
                                     unsigned int length) {
  // The length goes on as given; nothing here looks for a terminating zero. The next two setters
  // do likewise.
  return vorn_scanner_set_sender_ip(nullptr, scanner, address, length);
}

vorn_result sa_scanner_set_geo_loc(vorn_Scanner* scanner, const char* location,
                                   unsigned int length) {
  return vorn_scanner_set_geo_loc(nullptr, scanner, location, length);
}

vorn_result sa_scanner_set_smtp_raw(vorn_Scanner* scanner, const char* commands,
                                    unsigned int length) {
  return vorn_scanner_set_smtp_raw(nullptr, scanner, commands, length);
}

vorn_result sa_scanner_set_ip_rep_score(vorn_Scanner* scanner, int score) {
  return vorn_scanner_set_ip_rep_score(nullptr, scanner, score);
}

vorn_result sa_scanner_set_msg_rep_score(vorn_Scanner* scanner, int score) {
  return vorn_scanner_set_msg_rep_score(nullptr, scanner, score);
}

int sa_scanner_scan_data(vorn_Scanner* scanner, vorn_overall_callback onResult,
                         vorn_rule_callback onRule) {
  // 1 says that the call returned VORN_OK, not what the scan found; findings can reach the caller
  // only through the two callbacks.
  return ToFlag(vorn_scanner_scan_data(nullptr, scanner, onResult, onRule));
}

int sa_scanner_scan_data_wide(vorn_Scanner* scanner, vorn_overall_callback onResult,
                              vorn_rule_callback_wide onRule) {
  return ToFlag(vorn_scanner_scan_data_wide(nullptr, scanner, onResult, onRule));
}

// Reports success but keeps nothing, so a caller that checks the result goes on.
int sa_scanner_set_storage_name(vorn_Scanner*, const char*) { return 1; }
// The four setters from here on accept a value and drop it: no time-out or retry count reaches the
// engine.
void sa_scanner_set_timeout(vorn_Scanner*, int) {}
void sa_policy_set_timeout(vorn_Policy*, int) {}
void sa_policy_set_connection_timeout(vorn_Policy*, int) {}
void sa_policy_set_connection_retries(vorn_Policy*, int) {}

// The learner functions ignore their handle, so the null returned here may be passed to each of
// them. Learning and forgetting return 0, the value ToFlag gives for a failure.
void* sa_learner_new(vorn_Policy*) { return nullptr; }
void sa_learner_delete(void*) {}
void sa_learner_set_learn_data(void*, size_t, const char*) {}
int sa_learner_learn_data(void*, int) { return 0; }
int sa_learner_forget_data(void*) { return 0; }
