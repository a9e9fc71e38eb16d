// The functions of vorncore.h. Hosts can see the order of each one's checks, which is not uniform.

#include <initializer_list>
#include <limits>
#include <utility>

#include "common/auxiliary.h"
#include "common/exportframe.h"
#include "common/unicodetransform.h"
#include "engineinterface/endpointoptions.h"
#include "engineinterface/interface.h"
#include "engineinterface/sdkinternal.h"
#include "scanner/engineversion.h"
#include "vorncore/vorncore.h"

using namespace ZazeDovo::Engine;
using namespace ZazeDovo::Engine::EngineInterface;
using Common::Util::Auxiliary;
using Scanner::kEngineVersion;

// Hosts of the 32-bit library are compiled against these sizes.
static_assert(sizeof(void*) != 4 ||
              (sizeof(vorn_result_info) == 16 && sizeof(vorn_version_info_t) == 8 &&
               sizeof(vorn_Maxmailsizeinfo) == 8));

namespace {

// Part of the version, like the build number: not the time of this compilation.
constexpr std::time_t kEngineBuildDate = 1'320'929'801;  // 2011-11-10 12:56:41 UTC

// PCRE takes a subject's length as an int.
constexpr std::size_t kLargestMessage = std::numeric_limits<int>::max();

// An argument that must not be null.
struct Required {
  // Not explicit, so that pointers of unrelated types, functions included, can stand in one braced
  // list such as {scanner, onResult}. Only the outcome of the null test is kept.
  template <class T>
  Required(T* pointer) : present(pointer != nullptr) {}

  bool present;
};

// The usual frame: checks the engine, then the pointers, and hands the engine to `body`.
template <class Body>
vorn_result WithEngine(vorn_result_info* info, std::initializer_list<Required> pointers, Body body,
                       const DebugInfo& site = DebugInfo::Here()) {
  const auto checkedBody = [&](const DebugInfo&) {
    Interface& engine = Interface::GetInstance(site);
    // Each null pointer raises the same error with the same site, so the order within the list
    // does not matter to the host.
    for (const Required& pointer : pointers) {
      if (!pointer.present) RaiseNullPointer(site);
    }
    // Reached only when the checks have passed, so a body may dereference the listed pointers
    // without a test. Pointers left out of the list are the body's own concern.
    body(engine);
  };
  return RunExport(info, VORN_OK, checkedBody, site);
}

// For functions that are accepted without effect. They still need the engine, but look at none of
// their other arguments, so even a null scanner passes.
vorn_result DoNothing(vorn_result_info* info, const DebugInfo& site = DebugInfo::Here()) {
  return WithEngine(
      info, {}, [](Interface&) {}, site);
}

// Deletes the object and sets the host's variable to null, so a second call with the same variable
// deletes null, which does nothing. The address of the variable must not be null, but the handle
// in it may be.
template <class Handle>
vorn_result DeleteHandle(vorn_result_info* info, Handle** handle,
                         const DebugInfo& site = DebugInfo::Here()) {
  const auto body = [&](Interface&) { delete std::exchange(*handle, nullptr); };
  return WithEngine(info, {handle}, body, site);
}

// Converts the text and leaves the outcome, with its record, to the narrow function.
template <class Target>
vorn_result CallNarrow(vorn_result (*narrow)(vorn_result_info*, const char*, Target),
                       vorn_result_info* info, const wchar_t* text, Target target,
                       const DebugInfo& site = DebugInfo::Here()) {
  // Declared outside the lambda because the narrow function reads its characters after the first
  // frame has ended.
  std::string utf8;
  // No engine is asked for here, so a null text is reported before a missing engine. The narrow
  // functions make their own checks afterwards.
  const auto convert = [&](const DebugInfo&) {
    utf8 = UnicodeTransform::Utf32ToUtf8(VerifyPointer(text, site));
  };
  const vorn_result result = RunExport(info, VORN_OK, convert, site);
  // After a failed conversion the narrow function is not called, and the caller gets the error of
  // the conversion.
  return result == VORN_OK ? narrow(info, utf8.c_str(), target) : result;
}

// Gives the build date and one part of the version. The pointer is checked before the engine, the
// reverse of WithEngine, and without CHECK_ENGINE a host can ask before vorn_sdk_init.
template <unsigned int VERS, bool CHECK_ENGINE>
vorn_result get_version(vorn_result_info* info, vorn_version_info_t* version) {
  return RunExport(info, VORN_OK, [&](const DebugInfo& site) {
    VerifyPointer(version, site);
    if (CHECK_ENGINE) Interface::GetInstance(site);
    *version = {kEngineBuildDate, VERS};
  });
}

}  // namespace

// Goes without WithEngine, whose check would demand the engine that is only being created here.
// The folder is handed on as it came, null included.
vorn_result vorn_sdk_init(vorn_result_info* info, const char* configFolder) {
  return RunExport(info, VORN_OK, [&](const DebugInfo&) { Interface::Create(configFolder); });
}

vorn_result vorn_sdk_uninit(vorn_result_info* info) {
  return RunExport(info, VORN_OK, [](const DebugInfo&) { Interface::Destroy(); });
}

vorn_result vorn_scanner_reload_ruleset(vorn_result_info* info) {
  return WithEngine(info, {}, [](Interface& engine) { engine.ReloadRuleSet(); });
}

// The text argument is ignored. vorn_Policy has no members, so the allocation serves to give the
// host a distinct handle, which it owns until vorn_policy_delete.
vorn_result vorn_policy_new(vorn_result_info* info, const char*, vorn_Policy** policy) {
  return WithEngine(info, {policy}, [&](Interface&) { *policy = new vorn_Policy; });
}

vorn_result vorn_policy_delete(vorn_result_info* info, vorn_Policy** policy) {
  return DeleteHandle(info, policy);
}

// The policy is ignored: the ruleset is loaded into the engine itself, not into the handle.
vorn_result vorn_policy_set_spamd_endpoint(vorn_result_info* info, vorn_Policy*,
                                           const vorn_endpoint_t* endpoint) {
  return WithEngine(info, {endpoint}, [&](Interface& engine) {
    // Null options count as empty text. Without a "configpath" among them the call leaves a trace,
    // loads nothing and still succeeds.
    const auto options = ParseEndpointOptions(endpoint->options ? endpoint->options : "");
    if (const auto folder = options.find("configpath"); folder != options.end()) {
      engine.LoadRuleSet(folder->second);
    } else {
      VORN_TRACE("No ruleset path specified in call to vorn_policy_set_spamd_endpoint");
    }
  });
}

vorn_result vorn_policy_remove_policy(vorn_result_info* info, vorn_Policy*, const char*) {
  return DoNothing(info);
}

// The callback is never called, so to the host the list looks empty.
vorn_result vorn_policy_list_policies(vorn_result_info* info, vorn_Policy*,
                                      int (*)(vorn_Policy*, const char*)) {
  return DoNothing(info);
}

vorn_result vorn_prefs_new(vorn_result_info* info, vorn_Policy*, vorn_Prefs** prefs) {
  return WithEngine(info, {prefs}, [&](Interface&) { *prefs = new vorn_Prefs; });
}

vorn_result vorn_prefs_delete(vorn_result_info* info, vorn_Prefs** prefs) {
  return DeleteHandle(info, prefs);
}

vorn_result vorn_get_major_version(vorn_result_info* info, vorn_version_info_t* version) {
  return get_version<kEngineVersion[0], false>(info, version);
}

vorn_result vorn_get_minor_version(vorn_result_info* info, vorn_version_info_t* version) {
  return get_version<kEngineVersion[1], false>(info, version);
}

vorn_result vorn_get_revision_version(vorn_result_info* info, vorn_version_info_t* version) {
  return get_version<kEngineVersion[2], false>(info, version);
}

// Unlike the functions for the first three parts of the version, this one requires the engine.
vorn_result vorn_prefs_get_engine_version(vorn_result_info* info, vorn_version_info_t* version) {
  return get_version<kEngineVersion[3], true>(info, version);
}

vorn_result vorn_prefs_get_rules_version(vorn_result_info* info, vorn_version_info_t* version) {
  return RunExport(info, VORN_OK, [&](const DebugInfo& site) {
    VerifyPointer(version, site);
    // Fetched once, so that version and date come from the same manifest.
    const auto core = Interface::GetInstance(site).GetCoreManifestFile();
    version->version = core->GetVersion();
    version->date = Auxiliary::ConvertStringToDateTime(core->GetDate());
  });
}

// Copies the XML without a terminator. On entry `size` holds the room in the buffer, on return the
// bytes of the text.
vorn_result vorn_prefs_get_rules_as_xml_string(vorn_result_info* info, vorn_Prefs*,
                                               unsigned char* buffer, size_t* size) {
  return RunExport(info, VORN_OK, [&](const DebugInfo& site) {
    VerifyPointer(size, site);
    const std::string xml = Interface::GetInstance(site).GetRulesAsXml();
    // The needed size is stored before the check, so that a failed call tells the host how much to
    // allocate. With room for 100 and a text of 250 bytes, *size becomes 250 and the call fails;
    // repeated with 250 it copies the text.
    const size_t capacity = std::exchange(*size, xml.size());
    if (capacity < xml.size()) Raise(VORN_E_BUFFER_TOO_SMALL, site);
    // A null buffer with a sufficient size is no error: the host then learns the size alone.
    if (buffer) std::ranges::copy(xml, buffer);
  });
}

// Whatever preference is asked for, the answer is the empty string. Its size of 1 counts the
// terminator, so a size of 0 is too small.
vorn_result vorn_prefs_get_pref_as_string_wide(vorn_result_info* info, vorn_Prefs*, const char*,
                                               wchar_t* buffer, size_t* size) {
  // The body receives the engine but no site, so the site for its own errors is captured here.
  return WithEngine(info, {size}, [&, site = DebugInfo::Here()](Interface&) {
    if (*size == 0) Raise(VORN_E_BUFFER_TOO_SMALL, site);
    *size = 1;
    *VerifyPointer(buffer, site) = L'\0';
  });
}

// Reports a size of 0 and leaves the buffer untouched, without even a terminator.
vorn_result vorn_prefs_get_rules_as_string_wide(vorn_result_info* info, vorn_Prefs*, wchar_t*,
                                                size_t* size) {
  return WithEngine(info, {size}, [&](Interface&) { *size = 0; });
}

vorn_result vorn_mailsizescan_info(vorn_result_info* info, vorn_Maxmailsizeinfo* sizeInfo,
                                   void (*onChange)()) {
  return WithEngine(info, {sizeInfo}, [&](Interface& engine) {
    // The literal lives as long as the library, so the host may go on reading the name from its
    // structure after the call.
    if (!sizeInfo->name) sizeInfo->name = "default";
    sizeInfo->size = engine.GetCoreManifestFile()->GetMaxMailScanSize(sizeInfo->name);
    // A size of -1 leaves the callback unregistered. A null onChange is not passed on either, so
    // it does not clear a callback set earlier.
    if (onChange && sizeInfo->size != -1) engine.SetMailSizeCallback(onChange);
  });
}

// The set is constructed before the assignment, so if the text is refused the host's variable
// keeps its old value.
vorn_result vorn_prefs_set_new_narrow(vorn_result_info* info, const char* text,
                                      vorn_PrefsSet** prefsSet) {
  return WithEngine(info, {prefsSet, text},
                    [&](Interface&) { *prefsSet = new vorn_PrefsSet{PrefsSet(text)}; });
}

vorn_result vorn_prefs_set_new(vorn_result_info* info, const wchar_t* text,
                               vorn_PrefsSet** prefsSet) {
  return CallNarrow(vorn_prefs_set_new_narrow, info, text, prefsSet);
}

// Does not ask for the engine, and neither does the wide variant, so a filter can be assigned
// without one.
vorn_result vorn_prefs_set_assign_filter_narrow(vorn_result_info* info, const char* filter,
                                                vorn_PrefsSet* prefsSet) {
  return RunExport(info, VORN_OK, [&](const DebugInfo& site) {
    VerifyPointer(filter, site);
    VerifyPointer(prefsSet, site)->set.AssignFilter(filter);
  });
}

vorn_result vorn_prefs_set_assign_filter(vorn_result_info* info, const wchar_t* filter,
                                         vorn_PrefsSet* prefsSet) {
  return CallNarrow(vorn_prefs_set_assign_filter_narrow, info, filter, prefsSet);
}

vorn_result vorn_prefs_set_delete(vorn_result_info* info, vorn_PrefsSet** prefsSet) {
  return DeleteHandle(info, prefsSet);
}

// Only the policy is given; the other members take their defaults, which are the default
// preferences, an empty message and a fresh metadata map. The policy is not checked, and its
// pointer is what the callbacks later receive.
vorn_result vorn_scanner_new(vorn_result_info* info, vorn_Policy* policy, vorn_Scanner** scanner) {
  return WithEngine(info, {scanner}, [&](Interface&) { *scanner = new vorn_Scanner{policy}; });
}

vorn_result vorn_scanner_delete(vorn_result_info* info, vorn_Scanner** scanner) {
  return DeleteHandle(info, scanner);
}

// The scanner keeps the pointer and no copy. The set must therefore outlive the scans that use it,
// and a filter assigned to it later counts from the next scan on. Null brings back the default
// set.
vorn_result vorn_scanner_set_prefs_set(vorn_result_info* info, vorn_Scanner* scanner,
                                       vorn_PrefsSet* prefsSet) {
  return WithEngine(info, {scanner}, [&](Interface&) { scanner->prefsSet = prefsSet; });
}

vorn_result vorn_scanner_set_scan_data(vorn_result_info* info, vorn_Scanner* scanner, size_t size,
                                       const char* data) {
  return WithEngine(info, {scanner}, [&, site = DebugInfo::Here()](Interface&) {
    // With a size of 0 the data is not looked at and may be null. Otherwise null is reported
    // before a size that is too large.
    const char* bytes = size == 0 ? "" : VerifyPointer(data, site);
    // With an int of 32 bits, 2147483647 bytes are accepted and 2147483648 are not.
    if (size > kLargestMessage) Raise(VORN_E_INVALID_ARGUMENT, site);
    // This is a view, not a copy: the host must keep the bytes alive and unchanged until the scan
    // is over. A call that fails leaves the previous message in place.
    scanner->message = {bytes, size};
  });
}

// The name is not in the list of pointers because the overload for terminated text checks it. The
// two envelope functions rely on the same check.
vorn_result vorn_scanner_set_helo(vorn_result_info* info, vorn_Scanner* scanner, const char* name) {
  return WithEngine(info, {scanner}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "X-HELO", name);
  });
}

vorn_result vorn_scanner_set_envelope_from(vorn_result_info* info, vorn_Scanner* scanner,
                                           const char* address) {
  return WithEngine(info, {scanner}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "X-Envelope-From", address);
  });
}

vorn_result vorn_scanner_set_envelope_to(vorn_result_info* info, vorn_Scanner* scanner,
                                         const char* address) {
  return WithEngine(info, {scanner}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "X-Envelope-To", address);
  });
}

vorn_result vorn_scanner_set_sender_ip(vorn_result_info* info, vorn_Scanner* scanner,
                                       const char* address, unsigned int length) {
  // The overload that takes a length does not check the text, so the address has to be listed
  // here. It must not be null even when the length is 0.
  return WithEngine(info, {scanner, address}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "Sender-IP", address, length);
  });
}

vorn_result vorn_scanner_set_geo_loc(vorn_result_info* info, vorn_Scanner* scanner,
                                     const char* location, unsigned int length) {
  return WithEngine(info, {scanner, location}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "RV-GEO-LOC", location, length);
  });
}

vorn_result vorn_scanner_set_smtp_raw(vorn_result_info* info, vorn_Scanner* scanner,
                                      const char* commands, unsigned int length) {
  return WithEngine(info, {scanner, commands}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "smtpraw", commands, length);
  });
}

// Stored as an int, not as text, and without a check of its range. The message score is treated
// alike.
vorn_result vorn_scanner_set_ip_rep_score(vorn_result_info* info, vorn_Scanner* scanner,
                                          int score) {
  return WithEngine(info, {scanner}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "RV-IP-REP", score);
  });
}

vorn_result vorn_scanner_set_msg_rep_score(vorn_result_info* info, vorn_Scanner* scanner,
                                           int score) {
  return WithEngine(info, {scanner}, [&](Interface&) {
    vorn_scanner_set_metadata_internal(*scanner, "RV-MSG-REP", score);
  });
}

vorn_result vorn_scanner_set_lang(vorn_result_info* info, vorn_Scanner*, const char*) {
  return DoNothing(info);
}

vorn_result vorn_scanner_set_cnxpnt_data(vorn_result_info* info, vorn_Scanner*,
                                         vorn_cnxpnt_handle) {
  return DoNothing(info);
}

// The per-rule callback may be null, and then the host hears only the overall result.
vorn_result vorn_scanner_scan_data(vorn_result_info* info, vorn_Scanner* scanner,
                                   vorn_overall_callback onResult, vorn_rule_callback onRule) {
  return WithEngine(info, {scanner, onResult}, [&](Interface& engine) {
    vorn_scanner_scan_data_internal(engine, *scanner, {onResult, onRule, nullptr});
  });
}

vorn_result vorn_scanner_scan_data_wide(vorn_result_info* info, vorn_Scanner* scanner,
                                        vorn_overall_callback onResult,
                                        vorn_rule_callback_wide onRule) {
  // Here the per-rule callback is required, unlike in the narrow variant.
  return WithEngine(info, {scanner, onResult, onRule}, [&](Interface& engine) {
    // The narrow slot has to stay null, since vorn_perrulecallback tries it first and would not
    // reach the wide one.
    vorn_scanner_scan_data_internal(engine, *scanner, {onResult, nullptr, onRule});
  });
}
